#pragma once
// A night level's sky light: the directional Light on the same object (a dim moon) stands in for
// the scene's sun, which is off while this is enabled and back on when it is disabled. Lives
// under the night level's root, so only that level is dark.
#include <vector>

#include "platform/object.h"
#include "platform/render.h"

namespace mf {

class NightLight : public Component {
  MF_CLASS(NightLight)
 public:
  void on_enable() override;
  void on_disable() override;

 private:
  std::vector<Ref<Light>> suns_;  // the lights this turned off
};

}  // namespace mf
