/*
 * Takes hits off a fighter's hit points and runs its death. ApplyDamage filters the hit and
 * subtracts it; a survivor's brain is told, while a killing hit goes on to die. That stops the
 * fighter, picks how the body falls and schedules its removal, and then death_step does the
 * counting, the kill marker and the hook.
 */
#include "platform/kit/enemy_health.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/hooks.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/npc_weapon.h"
#include "platform/kit/player_controller.h"
#include "platform/log.h"
#include "platform/nav.h"
#include "platform/physics.h"
#include "platform/time.h"

namespace mf {

namespace {

constexpr float kLongestRemoval = 2.0f;  // tag queries must stop seeing a corpse by then
constexpr float kFallTime = 0.45f;

vec3 flat(vec3 v) { return vec3(v.x, 0, v.z); }

// The way the body falls: along the hit, else away from the attacker, else backwards.
vec3 fall_direction(const GameObject& self, const DamageInfo& hit) {
  vec3 d = flat(hit.direction);
  // A position at the exact origin counts as unknown unless an attacker is set.
  const bool attacker_known = hit.attacker.is_set() || hit.attacker_position != vec3(0);
  if (glm::length(d) < 1e-4f && attacker_known) d = flat(self.transform().position() - hit.attacker_position);
  if (glm::length(d) < 1e-4f) d = -flat(self.transform().forward());
  // A forward pointing straight up or down flattens to nothing; this fixed direction keeps
  // normalize from dividing by zero.
  if (glm::length(d) < 1e-4f) d = vec3(0, 0, -1);
  return glm::normalize(d);
}

}  // namespace

void EnemyHealth::describe(ClassBuilder<EnemyHealth>& c) {
  c.field("hitPoints", &EnemyHealth::hitPoints)
      .field("maxHitPoints", &EnemyHealth::maxHitPoints)
      .field("slowMotionTime", &EnemyHealth::slowMotionTime)
      .field("removeDelay", &EnemyHealth::removeDelay)
      .field("dead", &EnemyHealth::dead)
      .field("fallWithPhysics", &EnemyHealth::fallWithPhysics)
      .field("deathaudiosf", &EnemyHealth::deathaudiosf)
      .static_field("enemyCount", &EnemyHealth::enemyCount)
      .static_field("playerKills", &EnemyHealth::playerKills)
      .op("ApplyDamage", static_cast<void (EnemyHealth::*)(float)>(&EnemyHealth::ApplyDamage));
}
MF_REGISTER(EnemyHealth)

void EnemyHealth::ApplyDamage(float amount) {
  DamageInfo hit;
  hit.amount = amount;
  ApplyDamage(hit);
}

void EnemyHealth::ApplyDamage(const DamageInfo& hit) {
  if (object().compare_tag("Friend")) return;
  if (is_dead() || kit::fighter_hooks().ceasefire()) return;
  // A NaN would fail the hitPoints > 0 test below and kill at once, and a negative amount would
  // heal.
  if (!std::isfinite(hit.amount) || hit.amount <= 0) return;
  hitPoints -= hit.amount;
  last_hit_ = hit;
  if (hitPoints > 0) {
    if (auto brain = get_component<NpcBrain>(); brain && brain->enabled()) {
      brain->cue(NpcBrain::Cue::Hit);
      brain->OnDamaged(hit);
    }
    return;
  }
  die(hit);
}

void EnemyHealth::die(const DamageInfo& hit) {
  dead = true;
  GameObject& self = object();
  auto brain = get_component<NpcBrain>();
  if (brain) brain->Die();
  if (auto agent = get_component<NavAgent>()) {
    agent->Stop();
    agent->set_enabled(false);
  }
  if (auto* weapon = kit::find_weapon(self)) {
    if (auto* c = dynamic_cast<Component*>(weapon)) c->set_enabled(false);
  }

  const vec3 away = fall_direction(self, hit);
  // The struck part also gets a lift of 0.3 of the push: a push of 10 adds 3 upwards.
  if (hit.body_part)
    hit.body_part->add_force(away * hit.push_force + vec3(0, 0.3f * hit.push_force, 0), ForceMode::Impulse);
  auto body = get_component<Rigidbody>();
  if (fallWithPhysics && body) {
    // A drone or a loose thing drops and tumbles; a walker's kinematic body follows the tip-over.
    body->isKinematic = false;
    body->useGravity = true;
    body->add_force(away * std::max(hit.push_force, 1.0f), ForceMode::Impulse);
  } else if (brain && brain->play_death()) {
    lie_down_with_the_bones();
  } else if (self.active_in_hierarchy()) {
    start_routine("fall", fall_routine(away));
  }
  // Clamped, so a removeDelay of 10 still removes the object after 2 seconds.
  destroy(object_ref(), std::clamp(removeDelay, 0.0f, kLongestRemoval));

  // Comes last, so that a configuration error in it is logged with the fall and the removal
  // already under way.
  try {
    death_step(hit);
  } catch (const ConfigError& e) {
    log::error(str("EnemyHealth on ", self.path(), ": death step: ", e.what()));
  }
}

// The death clip lays the skeleton down but leaves the object standing: a collider of the object
// itself cannot follow the bones, so it goes rather than stand where the body was.
void EnemyHealth::lie_down_with_the_bones() {
  for (const auto& c : object().get_components<Collider>())
    if (c && !c->isTrigger) c->set_enabled(false);
}

// Tips the body over about its feet, away from the shot.
Routine EnemyHealth::fall_routine(vec3 away) {
  Transform& t = transform();
  const quat from = t.rotation();
  // Up crossed with away gives a level axis about which a positive turn tips the top towards away.
  // Since away is level and of unit length, the cross product is not zero.
  const vec3 axis = glm::normalize(glm::cross(vec3(0, 1, 0), away));
  const quat to = glm::angleAxis(glm::radians(88.0f), axis) * from;
  float elapsed = 0;
  while (elapsed < kFallTime) {
    co_await next_frame();
    elapsed += time::delta();
    // Capped at 1 so that the last frame lands exactly on the final pose. Squaring means that half
    // the time covers a quarter of the arc, 22 of the 88 degrees.
    const float k = std::min(elapsed / kFallTime, 1.0f);
    t.set_rotation(glm::slerp(from, to, k * k));  // accelerates like a fall
  }
}

void EnemyHealth::death_step(const DamageInfo& hit) {
  const bool creature = object().compare_tag("Creature");
  if (creature) {
    if (auto agent = object().get_component<NavAgent>()) agent->Stop();
    if (auto pc = PlayerController::instance; pc && pc->painOverlay) pc->painOverlay->set_active(false);
    destroy(object_ref(), 3);
  }
  if (creature || object().compare_tag("Robot")) {
    // Goes up with each death of a tagged fighter, so it counts the fallen, not those still
    // standing. Only the object's own tag matters here, whereas the kill marker below also accepts
    // a tag on a parent.
    ++enemyCount;
    if (hit.from_player) ++playerKills;
  }
  if (hit.from_player && kit::is_enemy(object()))
    if (auto pc = PlayerController::instance) pc->ShowKillMarker();
  kit::fighter_hooks().died(*this, hit);
}

}  // namespace mf
