#pragma once
// Scenes by name (data/scenes/NAME.json), loaded at the end of the frame or in the background.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ref.h"

namespace mf {

class GameObject;

struct Scene {
  std::string name;
  bool persistent = false;  // the objects that survive scene loads
  std::vector<Ref<GameObject>> roots;
};

// A background load: progress runs 0 to 0.9 while the scene is built, then it is activated.
class SceneLoad {
 public:
  virtual ~SceneLoad() = default;
  virtual float progress() const = 0;
  virtual bool done() const = 0;
  virtual bool failed() const = 0;
};

namespace scene {
// Name of the scene shown now ("" before the first load).
const std::string& active_name();
bool exists(std::string_view name);
// Replaces the active scene at the end of this frame. An unknown name is logged and ignored.
void load(std::string_view name);
// Builds the scene over the next frames, then replaces the active scene with it.
Ref<SceneLoad> load_async(std::string_view name);
// Reloads the active scene at the end of this frame.
void reload();
}  // namespace scene

}  // namespace mf
