/*
 * Drives two contact attackers and a wall warning from physics callbacks. For the attackers,
 * entering and leaving the trigger sets and clears a flag, and update() drains the player's hit
 * points while the flag is set and no ceasefire holds. Both write to the same PlayerController, so
 * two attackers touching the player at once take 0.6 a frame together.
 */
#include "combat/melee.h"

#include "platform/kit/enemy_health.h"
#include "platform/kit/hooks.h"
#include "platform/kit/player_controller.h"
#include "platform/physics.h"

namespace mf {

namespace {

bool is_player(const Contact& c) { return c.object && c.object->compare_tag("Player"); }

// An id below zero means the parameter has not been resolved, so the call does nothing.
void set_param(const Ref<Animator>& anim, int id, bool on) {
  if (anim && id >= 0) anim->set_parameter(id, on ? 1.0f : 0.0f);
}

void show(const Ref<GameObject>& o, bool on) {
  if (o) o->set_active(on);
}

}  // namespace

// ---- DamageScript ----

void DamageScript::describe(ClassBuilder<DamageScript>& c) {
  c.field("anim", &DamageScript::anim)
      .field("triggered", &DamageScript::triggered)
      .static_field("instance", &DamageScript::instance);
}
MF_REGISTER(DamageScript)

void DamageScript::start() {
  instance = self<DamageScript>();
  health_ = get_component<EnemyHealth>();
  if (anim) {
    attack_id_ = anim->parameter_id("IsAttackState");
    death_id_ = anim->parameter_id("IsDeath");
  }
}

void DamageScript::set_attack(bool on) {
  // Contacts can come before start; names then resolve here.
  if (anim && attack_id_ < 0) attack_id_ = anim->parameter_id("IsAttackState");
  set_param(anim, attack_id_, on);
}

void DamageScript::on_trigger_enter(const Contact& other) {
  if (!is_player(other)) return;
  triggered = true;
  set_attack(true);
}

void DamageScript::on_trigger_exit(const Contact&) {
  triggered = false;
  if (auto pc = PlayerController::instance) show(pc->painOverlay, false);
  set_attack(false);
}

void DamageScript::update() {
  if (triggered && !kit::fighter_hooks().ceasefire())
    if (auto pc = PlayerController::instance) {
      // At 0.3 a frame, 100 hit points last 334 frames, about 5.6 seconds at 60 frames a second.
      // Changing the frame rate changes the difficulty.
      pc->hitPoints -= kMeleeDrainPerFrame;
      show(pc->painOverlay, true);
    }
  // Stands outside the triggered test so that the creature's death shows even when the player is
  // elsewhere. It repeats every frame, which also keeps the attack animation off if the player
  // walks into a dead creature.
  if (health_ && health_->hitPoints <= 0) {
    set_param(anim, death_id_, true);
    set_param(anim, attack_id_, false);
  }
}

// ---- EnemiesScript ----

void EnemiesScript::describe(ClassBuilder<EnemiesScript>& c) {
  c.field("painObj", &EnemiesScript::painObj)
      .field("anim", &EnemiesScript::anim)
      .field("triggered", &EnemiesScript::triggered)
      .field("damage", &EnemiesScript::damage)
      .field("target", &EnemiesScript::target)
      .static_field("instance", &EnemiesScript::instance);
}
MF_REGISTER(EnemiesScript)

void EnemiesScript::start() {
  instance = self<EnemiesScript>();
  if (anim) attack_id_ = anim->parameter_id("IsAttackState");
}

void EnemiesScript::show_pain(bool on) {
  // Toggles the object that holds the image, not just the image component.
  if (painObj) painObj->object().set_active(on);
}

void EnemiesScript::on_trigger_enter(const Contact& other) {
  if (!is_player(other)) return;
  if (damage) damage->Play();
  triggered = true;
  if (anim && attack_id_ < 0) attack_id_ = anim->parameter_id("IsAttackState");
  set_param(anim, attack_id_, true);
}

void EnemiesScript::on_trigger_exit(const Contact&) {
  if (damage) damage->Stop();
  triggered = false;
  auto pc = PlayerController::instance;
  // The points can be spent without the death having been called, because DamageScript drains them
  // and leaves the death to others. The dead() test keeps it from being called twice.
  if (pc && pc->hitPoints <= 0) {
    show_pain(false);
    if (!pc->dead()) pc->Die();
  }
  show_pain(false);
  set_param(anim, attack_id_, false);
}

void EnemiesScript::update() {
  // A ceasefire stops the turning as well as the drain, but leaves triggered set, so the attack
  // resumes by itself afterwards if the player is still inside.
  if (!triggered || kit::fighter_hooks().ceasefire()) return;
  if (target) transform().look_at(target->transform().position());
  if (auto pc = PlayerController::instance) {
    pc->hitPoints -= kMeleeDrainPerFrame;
    if (pc->hitPoints <= 0) {
      // The controller may have noticed the death first; a second one would lose the mission twice.
      if (!pc->dead()) pc->Die();
      // Ends the drain after the death without waiting for the player's body to leave the trigger.
      triggered = false;
    }
  }
  show_pain(true);
}

// ---- BoundaryCollider ----

void BoundaryCollider::describe(ClassBuilder<BoundaryCollider>& c) {
  c.field("Boundary", &BoundaryCollider::Boundary);
}
MF_REGISTER(BoundaryCollider)

void BoundaryCollider::on_collision_enter(const Contact& other) {
  if (is_player(other)) show(Boundary, true);
}

void BoundaryCollider::on_collision_exit(const Contact&) { show(Boundary, false); }

}  // namespace mf
