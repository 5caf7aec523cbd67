#pragma once
// The objective typewriter on the objectives panel: types the level's objective into the manager's
// holder text, one character per frame plus letterPause seconds of game time. It starts after the
// GameManager (a start order), which must have registered itself by then.
#include <string>

#include "platform/audio.h"
#include "platform/object.h"

namespace mf {

class Autotype : public Component {
  MF_CLASS(Autotype)
 public:
  float letterPause = 0.1f;
  Ref<AudioClip> sound;  // no behaviour plays it
  std::string message;

  void start() override;

 private:
  Routine TypeText();
};

}  // namespace mf
