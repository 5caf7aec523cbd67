#pragma once
// The drone kit: a flying drone (DroneRig), its spinning propellers (DroneRigPropellers) and the
// camera that follows the controlled drone (DroneRigCamera). A drone hovers and circles its home
// point, or flies from the player's inputs while it is the controlled one. Drones can be shot down:
// with an EnemyHealth whose fallWithPhysics is set, the dead drone drops and its propellers stop.
//
// The propeller and camera components name their steps so that an adapter can run them on the
// engine's notifications; a drone with driveParts set runs its propellers' steps itself.
#include <vector>

#include "platform/object.h"
#include "platform/render.h"

namespace mf {

class EnemyHealth;
class DroneRigPropellers;

// Flies in fixed_update by moving its transform, easing towards the speed its inputs ask for.
class DroneRig : public Component {
  MF_CLASS(DroneRig)
 public:
  float hoverHeight = 4;   // above its start point
  float patrolRadius = 8;  // circle round the start point (0 hovers in place)
  // Units per second: round the patrol circle, at full pitch or roll input, and up or down at
  // full throttle.
  float patrolSpeed = 3;
  float maxSpeed = 9;
  float climbRate = 3;
  float turnRate = 90;  // degrees per second at full yaw input
  float tilt = 16;      // degrees of lean at full speed
  // Flown by the player: "Vertical" pitch, "Horizontal" roll, "Mouse X" yaw, E / Q climb and sink.
  bool playerControlled = false;
  bool driveParts = true;
  // Inputs, -1..1: set by the player's keys while controlled, by the autopilot otherwise.
  float throttleInput = 0, yawInput = 0, pitchInput = 0, rollInput = 0;
  // Shot down (its EnemyHealth died): it no longer flies itself.
  bool downed = false;

  // Every enabled drone, in no set order.
  static const std::vector<DroneRig*>& all();
  // World units per second.
  vec3 velocity() const { return velocity_; }

  void awake() override;
  void start() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;
  void fixed_update() override;
  void update() override;

 private:
  void autopilot();
  void read_player_input();
  Ref<EnemyHealth> health_;
  Ref<DroneRigPropellers> props_;
  vec3 home_{0};
  vec3 velocity_{0};
  float yaw_ = 0, angle_ = 0;
  int32_t slot_ = -1;
};

// Base of the propeller adapter: spins each propeller, alternate ones the other way, faster with
// throttle, and unevenly while the drone turns.
class DroneRigPropellers : public Component {
  MF_CLASS(DroneRigPropellers)
 public:
  std::vector<Ref<GameObject>> propellers;
  Ref<DroneRig> drone;   // unset: the one on this object or a parent
  float idleSpin = 900;  // degrees per second
  // At full throttle; a downed drone's propellers wind down to 0.
  float maxSpin = 2600;
  float spin = 0;  // now

  // Finds the drone, and the children named "...Propeller..." when the list is empty.
  void SetupPropellers();
  // Eases spin towards what the throttle asks for.
  void PropellerStep();
  // Turns each propeller by spin, alternate ones the other way, one pair faster while yawing.
  void DifferentialRotationStep();
};

// Base of the drone camera adapter, on a camera: follows the controlled drone from behind (third
// person) or from its nose (first person), zooms while "Fire2" is held, and changes drone on "Tab".
class DroneRigCamera : public Component {
  MF_CLASS(DroneRigCamera)
 public:
  std::vector<Ref<DroneRig>> drones;  // empty: every drone of the scene, found at set-up
  int current = 0;                    // index of the controlled drone in drones
  bool firstPerson = false;
  // Third person: this far behind and above the drone, closing the gap at this rate per second.
  float followDistance = 6;
  float followHeight = 2.2f;
  float followSharpness = 6;
  // Fields of view, degrees, and how fast the zoom eases between them.
  float normalFov = 60;
  float zoomFov = 30;
  float zoomSpeed = 4;

  // Finds the camera and the drones, and hands control to drones[current] alone.
  void SetupDroneSelection();
  // One step of following (fixed-step rates).
  void CameraFollowStep();
  void ZoomStep();
  // On "Tab": control passes to the next drone still flying.
  void PickControlledDrone();
  // drones[current], or unset when current is out of range.
  Ref<DroneRig> controlled() const;

 private:
  Ref<Camera> camera_;
  bool has_zoom_key_ = false, has_next_key_ = false;
  uint16_t zoom_key_ = 0, next_key_ = 0;
};

}  // namespace mf
