#pragma once
// A door that slides open: sideways (horizontal) or up (vertical), over openTime seconds of game
// time. Open may be called again while it moves or once it is open; it changes nothing then.
#include "platform/audio.h"
#include "platform/object.h"

namespace mf {

class SlidingDoor : public Component {
  MF_CLASS(SlidingDoor)
 public:
  bool vertical = false;    // false: slides along its own x axis; true: rises along y
  float distance = 2.2f;    // how far it slides
  float openTime = 1.2f;    // seconds
  bool isOpen = false;      // fully open
  bool opening = false;     // on its way
  Ref<AudioSource> source;  // plays openSound; unset: a positional one-shot
  Ref<AudioClip> openSound;

  // Plays openSound at the stored sound-effect volume; on an inactive object the door is open at once.
  void Open();
  // Back to the closed pose at once (a scene reload does the same).
  void Close();
  // 0 shut .. 1 open.
  float amount() const { return amount_; }

  // Takes the pose at awake as the closed one.
  void awake() override;

 private:
  Routine slide();
  vec3 way() const;
  vec3 closed_{0};
  float amount_ = 0;
};

}  // namespace mf
