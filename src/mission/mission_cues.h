#pragma once
// Sounds that tell the player how the fight stands: an alien's cry where it first takes up the
// chase, a creature's snarl as it goes for someone, and a heartbeat that quickens as the player's
// hit points run low.
#include <vector>

#include "platform/audio.h"

namespace mf {

class NpcBrain;

class MissionCues : public Component {
  MF_CLASS(MissionCues)
 public:
  Ref<AudioClip> alert, attack, heartbeat;
  // The heartbeat starts below this many hit points; it beats from once a second up to twice.
  float lowHealth = 25;

  void update() override;

 private:
  std::vector<const NpcBrain*> engaged_;  // brains chasing or attacking at the last look
  std::vector<const NpcBrain*> now_;
  std::vector<const NpcBrain*> attacking_, attacking_now_;  // creatures in their attack
  double next_check_ = 0, next_beat_ = 0, last_alert_ = -1e9, last_attack_ = -1e9;
};

}  // namespace mf
