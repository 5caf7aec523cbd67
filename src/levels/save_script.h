#pragma once
// The exit zone of a mission: once every "Robot" is gone the player walks in, progress is stored,
// and 3 s later the level-complete panel freezes the game, with adverts and the win event.
#include "platform/component.h"

namespace mf {

class SaveScript : public Component {
  MF_CLASS(SaveScript)
 public:
  // The second half, 3 s after the contact: panel, frozen time, adverts, win event.
  void delayadditionf();

  void on_trigger_enter(const Contact& contact) override;
};

}  // namespace mf
