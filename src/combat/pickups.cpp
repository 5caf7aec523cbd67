/*
 * Reacts to the player touching mission objects: a briefcase to take, a voice clip, a radar to
 * plant a bomb on, a health kit. The trigger handlers that act compare the object's name, while
 * the radar's collision handler compares a tag. Planting goes from the button shown on contact
 * through StartPlanting to the PlantingTime routine, which leaves its result in Planted and
 * BombPlanted. Components with a static instance set it in start, so the last one started is the
 * one others see.
 */
#include "combat/pickups.h"

#include "platform/kit/player_controller.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "store/keys.h"

namespace mf {

namespace {

bool named_player(const Contact& c) { return c.object && c.object->name() == kPlayerObjectName; }

void show(const Ref<GameObject>& o, bool on) {
  if (o) o->set_active(on);
}
void show(const Ref<Image>& image, bool on) {
  if (image) image->object().set_active(on);
}

}  // namespace

// ---- BreifcaseScript ----

void BreifcaseScript::describe(ClassBuilder<BreifcaseScript>& c) {
  c.field("HaveBriefcase", &BreifcaseScript::HaveBriefcase)
      .static_field("instance", &BreifcaseScript::instance);
}
MF_REGISTER(BreifcaseScript)

void BreifcaseScript::start() { instance = self<BreifcaseScript>(); }

void BreifcaseScript::on_trigger_enter(const Contact& other) {
  if (!named_player(other)) return;
  // The flag below is set on a component already marked for removal and is read later through
  // instance.
  destroy(object_ref());
  HaveBriefcase = true;
}

// ---- HostageSpotted ----

void HostageSpotted::describe(ClassBuilder<HostageSpotted>& c) {
  c.field("source", &HostageSpotted::source).field("hostages", &HostageSpotted::hostages);
}
MF_REGISTER(HostageSpotted)

void HostageSpotted::on_trigger_enter(const Contact& other) {
  if (named_player(other) && source) source->PlayOneShot(hostages, 1);
}

// ---- RadarScript ----

void RadarScript::describe(ClassBuilder<RadarScript>& c) {
  c.field("PlantBombBtn", &RadarScript::PlantBombBtn)
      .field("RightFireBtn", &RadarScript::RightFireBtn)
      .field("LeftFireBtn", &RadarScript::LeftFireBtn)
      .field("Isplanting", &RadarScript::Isplanting)
      .field("plantingImg", &RadarScript::plantingImg)
      .field("TimerImage", &RadarScript::TimerImage)
      .field("BombPlanted", &RadarScript::BombPlanted)
      .field("Planted", &RadarScript::Planted)
      .static_field("instance", &RadarScript::instance)
      .op("StartPlanting", &RadarScript::StartPlanting);
}
MF_REGISTER(RadarScript)

void RadarScript::start() { instance = self<RadarScript>(); }

void RadarScript::on_collision_enter(const Contact& other) {
  // Nothing here clears Planted, so a radar that has its bomb no longer offers the button.
  if (other.object && other.object->compare_tag("Player") && !Planted) show(PlantBombBtn, true);
}

// Leaving hides the button but does not stop planting that has already begun.
void RadarScript::on_collision_exit(const Contact&) { show(PlantBombBtn, false); }

void RadarScript::StartPlanting() {
  Isplanting = true;
  show(PlantBombBtn, false);
  show(plantingImg, true);
  show(TimerImage, true);
  if (plantingImg) plantingImg->fillAmount = 1;
  start_routine("PlantingTime", PlantingTime(kPlantingSeconds));
}

// The clock decides when planting ends, while the bar follows the summed frame times: after 1 s of
// 3 it shows 2/3. The fire buttons stay hidden meanwhile and come back before the result is
// recorded.
Routine RadarScript::PlantingTime(float duration) {
  const double began = time::now();
  float t = duration;
  show(RightFireBtn, false);
  show(LeftFireBtn, false);
  while (time::now() - began < duration) {
    t -= time::delta();
    if (plantingImg) plantingImg->fillAmount = t / duration;
    co_await next_frame();
  }
  Isplanting = false;
  show(TimerImage, false);
  show(plantingImg, false);
  show(RightFireBtn, true);
  show(LeftFireBtn, true);
  ++BombPlanted;
  Planted = true;
}

// ---- HealthKitScript ----

void HealthKitScript::describe(ClassBuilder<HealthKitScript>&) {}
MF_REGISTER(HealthKitScript)

void HealthKitScript::update() { transform().rotate(vec3(0, 0, time::delta() * kSpinDegreesPerSecond)); }

void HealthKitScript::on_trigger_enter(const Contact& other) {
  if (!named_player(other)) return;
  destroy(object_ref());
  auto pc = PlayerController::instance;
  // The kit is used up by now, even when there is no controller to heal.
  if (!pc) return;
  // A player at 320 goes to 500; one at 500 or more keeps those points and gains a stored kit.
  if (pc->hitPoints < kFullHealth) {
    pc->hitPoints = kFullHealth;
  } else {
    PrefsStore::SetInt(keys::HealthKit, PrefsStore::GetInt(keys::HealthKit) + 1);
  }
}

// ---- DroneScript ----

void DroneScript::describe(ClassBuilder<DroneScript>& c) {
  c.field("target", &DroneScript::target).static_field("instance", &DroneScript::instance);
}
MF_REGISTER(DroneScript)

void DroneScript::start() { instance = self<DroneScript>(); }

void DroneScript::on_trigger_enter(const Contact&) {}

}  // namespace mf
