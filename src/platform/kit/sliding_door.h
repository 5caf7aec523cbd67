#pragma once
// A door that slides open along a local offset when told to, and stays open.
#include "platform/object.h"

namespace mf {

class SlidingDoor : public Component {
  MF_CLASS(SlidingDoor)
 public:
  vec3 openOffset{0, 0, 2.5f};  // local movement from shut to open
  float speed = 2.5f;           // units per second
  bool isOpen = false;
  Ref<GameObject> panel;  // the moving part; unset: this object

  void Open();
  // Fraction of the way open, 0..1.
  float opened() const { return travelled_; }

  void awake() override;
  void update() override;

 private:
  vec3 shut_{0};
  float travelled_ = 0;
};

}  // namespace mf
