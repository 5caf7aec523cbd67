/*
 * Passes hits on one body part to the EnemyHealth found beside the fighter's brain, then gives the
 * player feedback for head hits. Both entry points, ReceiveDamage for game hits and apply_op for
 * data and scripts, end in ApplyDamage. The head-shot tally is shared by all zones through the
 * session, while headShotState belongs to the single zone.
 */
#include "combat/location_damage.h"

#include "platform/kit/enemy_health.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/one_shot.h"
#include "platform/kit/player_controller.h"
#include "platform/log.h"

namespace mf {

void LocationDamage::describe(ClassBuilder<LocationDamage>& c) {
  c.field("brain", &LocationDamage::brain)
      .field("damageMultiplier", &LocationDamage::damageMultiplier)
      .field("damageForce", &LocationDamage::damageForce)
      .field("headShot", &LocationDamage::headShot)
      .field("headShotState", &LocationDamage::headShotState)
      .field("myTransform", &LocationDamage::myTransform)
      .field("thisRigidBody", &LocationDamage::thisRigidBody)
      .static_field("headshotCount", &LocationDamage::headshotCount)
      .static_field("instance", &LocationDamage::instance)
      .op("ApplyDamage", &LocationDamage::apply_op);
}
MF_REGISTER(LocationDamage)

void LocationDamage::on_enable() {
  // Replaces whatever the data put in myTransform with the zone's own object.
  myTransform = object_ref();
  // Re-enabling the zone lets it count a head-shot again.
  headShotState = false;
  thisRigidBody = get_component<Rigidbody>();
}

void LocationDamage::start() { instance = self<LocationDamage>(); }

void LocationDamage::ApplyDamage(float damage, vec3 attackDir, vec3 attackerPos,
                                 const Ref<GameObject>& attacker, bool isPlayer, bool isExplosion) {
  Ref<EnemyHealth> health = brain ? brain->get_component<EnemyHealth>() : Ref<EnemyHealth>{};
  if (!health) {
    log::error(
        "<color=red>LocationDamage:</color> NPC body part hit without reference to its main AI script "
        "component, "
        "please set reference in inspector.");
    return;
  }
  DamageInfo hit;
  // Only the player's hits are scaled: 10 damage on a zone with multiplier 3 takes 30 from the
  // player, but 10 from another fighter.
  hit.amount = isPlayer ? damage * damageMultiplier : damage;
  hit.direction = attackDir;
  hit.attacker_position = attackerPos;
  hit.attacker = attacker;
  hit.from_player = isPlayer;
  hit.explosion = isExplosion;
  hit.body_part = thisRigidBody;
  hit.push_force = damageForce;
  // Read before the hit is applied, since the hit may bring the points to zero; the marker must
  // still show for the shot that kills.
  const bool alive = health->hitPoints > 0;
  health->ApplyDamage(hit);
  if (!isPlayer) return;
  // The head zone is the one with the headshot sound; a blast is no aimed shot.
  if (headShot && !isExplosion && alive)
    if (auto p = PlayerController::instance) p->ShowHitMarker(true);

  const vec3 here = (myTransform ? myTransform->transform() : transform()).position();
  // Runs after the damage, so hitPoints already includes this hit. headShotState keeps one zone
  // from counting twice, and the range test is strict: an attacker at 14.9 counts, one at exactly
  // 15 does not.
  if (headShot && !headShotState && health->hitPoints <= 0 &&
      glm::distance(here, attackerPos) < kHeadShotRange && !isExplosion) {
    kit::play_one_shot(headShot, here, kit::sound_fx_volume(), 0, 1, 1, 500);
    ++headshotCount;
    headShotState = true;
  }
}

void LocationDamage::ReceiveDamage(const DamageInfo& hit) {
  ApplyDamage(hit.amount, hit.direction, hit.attacker_position, hit.attacker, hit.from_player, hit.explosion);
}

// From data and scripts: a hit of the player from where the zone stands (close range).
void LocationDamage::apply_op(float damage) {
  const vec3 here = transform().position();
  // The zone's own position stands in for the attacker's, so the distance is 0 and the range test
  // for a head-shot passes.
  ApplyDamage(damage, vec3(0), here, {}, true, false);
}

// A living fighter's zones stop bumping into the zones of a corpse.
void LocationDamage::on_collision_enter(const Contact& other) {
  if (!brain || !brain->enabled() || !other.collider) return;
  auto theirs = other.collider->get_component<LocationDamage>();
  if (!theirs || !theirs->brain || theirs->brain->enabled()) return;
  // Switches off this one pair of colliders only; other zones of the two bodies are paired off as
  // they touch.
  if (auto mine = get_component<Collider>()) physics::ignore_collision(*other.collider, *mine);
}

}  // namespace mf
