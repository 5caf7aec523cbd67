#pragma once
// Starts a wave when play begins: runs its calls once, on the first frame its panel (the
// objectives) is hidden. It lives under the wave level's root, so other levels never see it.
#include "platform/object.h"

namespace mf {

class WaveCue : public Component {
  MF_CLASS(WaveCue)
 public:
  Ref<GameObject> panel;
  Event onClosed;

  void update() override;

 private:
  bool fired_ = false;
};

}  // namespace mf
