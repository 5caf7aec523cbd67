/*
 * Forwards the engine's creation, physics step and frame notifications to steps inherited from the
 * drone rig classes; no state is added here.
 */
#include "presentation/drone_adapters.h"

namespace mf {

// Registers the base's fields and adds none.
void DroneCamera::describe(ClassBuilder<DroneCamera>& c) { c.inherit<DroneRigCamera>(); }
MF_REGISTER(DroneCamera)

void DronePropelers::describe(ClassBuilder<DronePropelers>& c) { c.inherit<DroneRigPropellers>(); }
MF_REGISTER(DronePropelers)

void DroneCamera::awake() { SetupDroneSelection(); }
void DroneCamera::fixed_update() {
  CameraFollowStep();
  ZoomStep();
}
void DroneCamera::update() { PickControlledDrone(); }

void DronePropelers::awake() { SetupPropellers(); }
void DronePropelers::update() {
  PropellerStep();
  DifferentialRotationStep();
}

}  // namespace mf
