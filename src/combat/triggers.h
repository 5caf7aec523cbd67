#pragma once
// Objective triggers: door triggers, the climbing trigger, the cannon's range and the mounted gun.
#include "platform/physics.h"

namespace mf {

class SlidingDoor;

// Opens its horizontal doors for the player; on the levels that hold the doors until every enemy
// is dead, for any body once the kill count is complete, with a message before that.
class HoriDoorManager : public Component {
  MF_CLASS(HoriDoorManager)
 public:
  Ref<SlidingDoor> door1, door2;
  Ref<GameObject> TextPanel;

  // Level indexes whose doors wait for the last kill.

  void on_trigger_enter(const Contact& other) override;
  void on_trigger_exit(const Contact& other) override;
};

// Opens its vertical door for any body.
class VertDoorManager : public Component {
  MF_CLASS(VertDoorManager)
 public:
  Ref<SlidingDoor> door1;

  void on_trigger_enter(const Contact& other) override;
};

class EdgeClimbTriggerActivate : public Component {
  MF_CLASS(EdgeClimbTriggerActivate)
 public:
  Ref<BoxCollider> triggerToActivate;

  void on_trigger_enter(const Contact& other) override;
};

// Whether the player stands in the cannon's range; never once the mission is won or lost.
class CannonScript : public Component {
  MF_CLASS(CannonScript)
 public:
  static inline Ref<CannonScript> instance;
  bool ShootingState = false;
  Ref<GameObject> target;

  void start() override;
  void on_trigger_enter(const Contact& other) override;
  void on_trigger_exit(const Contact& other) override;
};

// The mounted gun of the wave level: whatever enters takes it, once.
class MachineGunScript : public Component {
  MF_CLASS(MachineGunScript)
 public:
  static inline Ref<MachineGunScript> instance;

  void start() override;
  void on_trigger_enter(const Contact& other) override;
};

}  // namespace mf
