#pragma once
// Small movers for props and icons: spinners, a look-at, an orbit and a follower. Each acts on its
// own object from the engine's frame or physics step; angles are degrees.
#include "platform/object.h"

namespace mf {

// Turns about its own y axis at 20 degrees per second of scaled time.
class YRotation : public Component {
  MF_CLASS(YRotation)
 public:
  void update() override;
};

// Turns about its own z axis at 90 degrees per second of scaled time.
class RotationScript : public Component {
  MF_CLASS(RotationScript)
 public:
  void update() override;
};

// Turns about its own z axis at 500 degrees per second of scaled time.
class TouchRotation : public Component {
  MF_CLASS(TouchRotation)
 public:
  void update() override;
};

// Turns about its own z axis by -(time scale x speed) each frame: a step per frame, not per
// second, and none while time stands still.
class rotatecircle1 : public Component {
  MF_CLASS(rotatecircle1)
 public:
  float speed = 0;
  void update() override;
};

// Turns about its own z axis by 2 degrees every frame, whatever the frame time or time scale.
class fanrotateanim : public Component {
  MF_CLASS(fanrotateanim)
 public:
  void update() override;
};

// Turns toward the target each physics step: eased (smooth) or at once, back to the target.
class SmoothLookAt : public Component {
  MF_CLASS(SmoothLookAt)
 public:
  Ref<GameObject> target;
  float damping = 6;
  bool smooth = true;
  Ref<GameObject> _myTransform;  // this object, taken when created

  void awake() override;
  void fixed_update() override;
};

// Circles the target about the world up axis at `speed` degrees per second, facing it.
class OrbitAroundTarget : public Component {
  MF_CLASS(OrbitAroundTarget)
 public:
  Ref<GameObject> target;
  float speed = 20;
  void update() override;
};

// Follows the target at `speed` units per second and rests once closer than 1 unit.
class MoveTowardsScript : public Component {
  MF_CLASS(MoveTowardsScript)
 public:
  Ref<GameObject> target;
  float speed = 0;
  bool isReached = false;
  void update() override;
};

}  // namespace mf
