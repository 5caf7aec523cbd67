#pragma once
// The mission's score: the calm track while no alien is after anyone, the fight track while one
// chases or attacks (and a while after), cross-faded; a sting on the win (then the calm track again
// for the way out) or the loss.
#include "platform/audio.h"

namespace mf {

class MissionMusic : public Component {
  MF_CLASS(MissionMusic)
 public:
  Ref<AudioClip> calm, fight, winSting, loseSting;
  float fadeSeconds = 2.5f;
  // The fight track holds this long after the last alien gave up the chase.
  float calmAfter = 8;
  // What plays: the fight track (else the calm one); ended: the fight is over, a sting played.
  bool fighting = false;
  bool ended = false;

  void start() override;
  void update() override;

 private:
  Ref<AudioSource> source_;
  double last_engaged_ = -1e9;
  double next_check_ = 0;
  bool won_ = false;
};

}  // namespace mf
