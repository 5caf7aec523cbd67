#pragma once
// The loader on a loading panel: whenever the panel is enabled it counts a percentage from the last
// number shown up to a random 96..99 at the pace of the active scene, then loads the next scene of
// the chain "Splash" -> "Main" -> "Industry" ("Industry" reloads itself). It never shows 100%.
#include <string_view>

#include "platform/component.h"
#include "platform/ui.h"

namespace mf {

class Splash : public Component {
  MF_CLASS(Splash)
 public:
  Ref<Text> number;  // the percentage display
  int num = 0;       // last number shown; kept when the panel is enabled again
  int load = 0;      // target of the count, drawn at each enabling
  Ref<Slider> bar;   // optional: a bar that follows the count

  // One count step, run by name on the repeating schedule.
  void loadingnum();
  // Loads the next scene of the chain for the active scene; nothing for a scene not in it.
  void loadscene();

  void on_enable() override;
  // Counting stops while the panel is hidden.
  void on_disable() override;

  struct Link {
    std::string_view scene;
    float interval;  // seconds of game time per count step
    std::string_view next;
  };
  // The chain entry of a scene, or nullptr.
  static const Link* link_of(std::string_view scene);
};

}  // namespace mf
