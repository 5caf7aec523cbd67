#pragma once
// The objective typewriter on the objectives panel: types the level's objective into the manager's
// holder text, one character per frame plus letterPause seconds of game time. It starts after the
// GameManager (a start order), which must have registered itself by then. The level's read-out is
// spoken over the radio as the typing starts.
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"

namespace mf {

class Autotype : public Component {
  MF_CLASS(Autotype)
 public:
  float letterPause = 0.1f;
  Ref<AudioClip> sound;  // no behaviour plays it
  std::string message;
  Ref<AudioSource> voice;
  std::vector<Ref<AudioClip>> readOuts;  // one per level; none: nothing is spoken

  void start() override;

 private:
  Routine TypeText();
};

}  // namespace mf
