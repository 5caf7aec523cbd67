#pragma once
// The drone kit's camera and propellers driven from the engine's notifications.
#include "platform/kit/drone_rig.h"

namespace mf {

// Creation: drone selection; physics step: follow, then zoom; frame: pick the controlled drone.
class DroneCamera : public DroneRigCamera {
  MF_CLASS(DroneCamera)
 public:
  void awake() override;
  void fixed_update() override;
  void update() override;
};

// Creation: propeller set-up; frame: propeller step from the inputs, then differential rotation.
class DronePropelers : public DroneRigPropellers {
  MF_CLASS(DronePropelers)
 public:
  void awake() override;
  void update() override;
};

}  // namespace mf
