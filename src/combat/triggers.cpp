/*
 * Turns physics contacts into game events: doors open, a climbing volume switches on, a firing
 * flag follows the player and a mounted weapon is handed over. Nothing here runs per frame.
 * Handlers act when a body enters or leaves and read the session's level, mission and kill count
 * at that moment, so a door that stayed shut needs a new entry once the count is right. Both door
 * managers first discard contacts from their own panels.
 */
#include "combat/triggers.h"

#include "platform/kit/enemy_health.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/sliding_door.h"
#include "platform/log.h"
#include "store/level_traits.h"
#include "store/session.h"

namespace mf {

namespace {

bool tagged_player(const Contact& c) { return c.object && c.object->compare_tag("Player"); }

void open(const Ref<SlidingDoor>& door) {
  if (door) door->Open();
}

// A door panel is a moving body standing in its own trigger from the start: it is not someone
// coming to the door.
bool is_door(const Contact& c, const Ref<SlidingDoor>& a, const Ref<SlidingDoor>& b = {}) {
  // Walks up from the touching object, so a collider on a child of a panel counts as the door too.
  // An unset door matches nothing.
  for (const GameObject* o = c.object.get(); o; o = o->parent_ptr()) {
    if ((a && o == &a->object()) || (b && o == &b->object())) return true;
  }
  return false;
}

}  // namespace

// ---- HoriDoorManager ----

void HoriDoorManager::describe(ClassBuilder<HoriDoorManager>& c) {
  c.field("door1", &HoriDoorManager::door1)
      .field("door2", &HoriDoorManager::door2)
      .field("TextPanel", &HoriDoorManager::TextPanel);
}
MF_REGISTER(HoriDoorManager)

void HoriDoorManager::on_trigger_enter(const Contact& other) {
  if (is_door(other, door1, door2)) return;
  const int level = session::levelCount;
  if (!level_traits(level).doors) {
    if (tagged_player(other)) {
      open(door1);
      open(door2);
    }
    return;
  }
  // The match is exact: with 10 kills needed, an entry at 9 shows the panel and an entry at 10
  // opens the doors.
  if (session::need_mission("HoriDoorManager").enemies_to_win(level) != EnemyHealth::enemyCount) {
    if (TextPanel) TextPanel->set_active(true);
  } else {
    open(door1);
    open(door2);
  }
}

void HoriDoorManager::on_trigger_exit(const Contact& other) {
  if (is_door(other, door1, door2)) return;
  if (TextPanel) TextPanel->set_active(false);
}

// ---- VertDoorManager ----

void VertDoorManager::describe(ClassBuilder<VertDoorManager>& c) {
  c.field("door1", &VertDoorManager::door1);
}
MF_REGISTER(VertDoorManager)

void VertDoorManager::on_trigger_enter(const Contact& other) {
  if (!is_door(other, door1)) open(door1);
}

// ---- EdgeClimbTriggerActivate ----

void EdgeClimbTriggerActivate::describe(ClassBuilder<EdgeClimbTriggerActivate>& c) {
  c.field("triggerToActivate", &EdgeClimbTriggerActivate::triggerToActivate);
}
MF_REGISTER(EdgeClimbTriggerActivate)

void EdgeClimbTriggerActivate::on_trigger_enter(const Contact&) {
  if (triggerToActivate) triggerToActivate->set_enabled(true);
}

// ---- CannonScript ----

void CannonScript::describe(ClassBuilder<CannonScript>& c) {
  c.field("ShootingState", &CannonScript::ShootingState)
      .field("target", &CannonScript::target)
      .static_field("instance", &CannonScript::instance);
}
MF_REGISTER(CannonScript)

void CannonScript::start() { instance = self<CannonScript>(); }

void CannonScript::on_trigger_enter(const Contact& other) {
  const session::Mission* mission = session::mission();
  // Without a mission nothing is won, and without a player controller nothing is stopped, so the
  // flag can still be raised.
  const bool won = mission && mission->won();
  auto pc = PlayerController::instance;
  const bool stopped = pc && pc->stopControls;
  if (tagged_player(other) && !(won && stopped)) ShootingState = true;
  // Runs for whatever body entered and has the last word: with the mission won but the controls
  // still live, the line above raises the flag and this one clears it again.
  if (won || stopped) ShootingState = false;
}

void CannonScript::on_trigger_exit(const Contact& other) {
  if (tagged_player(other)) ShootingState = false;
}

// ---- MachineGunScript ----

void MachineGunScript::describe(ClassBuilder<MachineGunScript>& c) {
  c.static_field("instance", &MachineGunScript::instance);
}
MF_REGISTER(MachineGunScript)

void MachineGunScript::start() { instance = self<MachineGunScript>(); }

void MachineGunScript::on_trigger_enter(const Contact&) {
  // The box goes off before the weapon is handed over, so the volume is already shut while that
  // happens.
  if (auto box = get_component<BoxCollider>()) box->set_enabled(false);
  const std::string who = str(class_name(), " on ", object().path());
  session::need_mission(who.c_str()).equip_wave_gun(who.c_str());
  destroy(object_ref());
}

}  // namespace mf
