/*
 * Turns an order to fire into bursts of hitscan shots and hands the damage to what they strike.
 * Fire begins a burst and update keeps calling it until the shot count is reached or the target
 * stops being valid, with shooting and shootStartTime setting the pace. In FireOneShot, aim picks
 * a point and direction, a ray looks for an object outside this fighter, and damage_by_layer picks
 * the receiver. The shot that brings bulletsLeft to 0 starts Reload, whose reloading flag holds
 * Fire back. late_update shows the muzzle flash from the state a shot leaves behind.
 */
#include "combat/npc_attack.h"

#include "combat/location_damage.h"
#include "platform/config_error.h"
#include "platform/kit/camera_rig.h"
#include "platform/kit/combat_fx.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/impact_effects.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/one_shot.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/player_walker.h"
#include "platform/kit/props.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/time.h"

namespace mf {

void NPCAttack::describe(ClassBuilder<NPCAttack>& c) {
  // hits is not registered: it is scratch space that FireOneShot hands to raycast_all.
  c.field("brain", &NPCAttack::brain)
      .field("impactFx", &NPCAttack::impactFx)
      .field("playerMovement", &NPCAttack::playerMovement)
      .field("playerObj", &NPCAttack::playerObj)
      .field("myTransform", &NPCAttack::myTransform)
      .field("targetPos", &NPCAttack::targetPos)
      .field("inaccuracy", &NPCAttack::inaccuracy)
      .field("fireRate", &NPCAttack::fireRate)
      .field("burstShots", &NPCAttack::burstShots)
      .field("randomShots", &NPCAttack::randomShots)
      .field("force", &NPCAttack::force)
      .field("damage", &NPCAttack::damage)
      .field("isMeleeAttack", &NPCAttack::isMeleeAttack)
      .field("damageAmt", &NPCAttack::damageAmt)
      .field("bulletsPerClip", &NPCAttack::bulletsPerClip)
      .field("ammo", &NPCAttack::ammo)
      .field("reloadTime", &NPCAttack::reloadTime)
      .field("doneShooting", &NPCAttack::doneShooting)
      .field("shotsFired", &NPCAttack::shotsFired)
      .field("randBurstState", &NPCAttack::randBurstState)
      .field("randShotsAmt", &NPCAttack::randShotsAmt)
      .field("shooting", &NPCAttack::shooting)
      .field("reloading", &NPCAttack::reloading)
      .field("mFlashState", &NPCAttack::mFlashState)
      .field("rayOrigin", &NPCAttack::rayOrigin)
      .field("targetDir", &NPCAttack::targetDir)
      .field("hitObject", &NPCAttack::hitObject)
      .field("muzzleFlash", &NPCAttack::muzzleFlash)
      .field("muzzleFlashTransform", &NPCAttack::muzzleFlashTransform)
      .field("firesnd", &NPCAttack::firesnd)
      .field("fireFxRandPitch", &NPCAttack::fireFxRandPitch)
      .field("aSource", &NPCAttack::aSource)
      .field("reloadsnd", &NPCAttack::reloadsnd)
      .field("bulletsLeft", &NPCAttack::bulletsLeft)
      .field("shootStartTime", &NPCAttack::shootStartTime)
      .op("Fire", &NPCAttack::Fire)
      .op("FireOneShot", &NPCAttack::FireOneShot)
      .routine("Reload", &NPCAttack::Reload);
}
MF_REGISTER(NPCAttack)

namespace {

// Narrowed to float to match shootStartTime and fireRate, which it is compared with.
float now() { return static_cast<float>(time::now()); }

// Climbs from o through its parents until it meets self or runs out. Shots start at the fighter's
// own eyes, so its own colliders can turn up among the hits and must be told apart from real
// targets. A null o gives false.
bool is_self_or_below(const GameObject* o, const GameObject& self) {
  for (; o; o = o->parent_ptr()) {
    if (o == &self) return true;
  }
  return false;
}

}  // namespace

// Looks up its partners afresh and refills the magazine on every enable, not just the first.
void NPCAttack::on_enable() {
  myTransform = object_ref();
  if (muzzleFlash) muzzleFlashTransform = muzzleFlash->object_ref();
  brain = get_component<NpcBrain>();
  impactFx = {};
  find_effects();
  playerObj = {};
  if (auto rig = CameraRig::find()) playerObj = rig->playerObject;
  // Without a player object from the camera rig, the shared PlayerWalker stands in, so aim can
  // still read the player's stance.
  playerMovement = playerObj ? playerObj->get_component<PlayerWalker>() : PlayerWalker::instance;
  aSource = get_component<AudioSource>();
  bulletsLeft = bulletsPerClip;
  // Puts the last shot far enough back for the first one to pass the timing test even at time 0:
  // with fireRate 0.097 this is -0.194, and 0 > -0.194 + 0.097.
  shootStartTime = -2 * fireRate;
}

// The brain may learn its player object only when it starts, after this gunner was enabled.
void NPCAttack::find_effects() {
  // on_enable clears impactFx. After that a successful search is kept, and until there is one each
  // shot tries again.
  if (impactFx) return;
  if (brain && brain->playerObject)
    if (auto pc = brain->playerObject->get_component<PlayerController>(); pc && pc->weaponObject)
      impactFx = pc->weaponObject->get_component<ImpactEffects>();
}

// Accepts the player under three objects: the brain's, the camera rig's and the lean collider's.
// Another target needs a brain that is still enabled, so a burst at a fighter stops once that
// brain is switched off.
bool NPCAttack::target_valid() const {
  if (!brain || !brain->target) return false;
  const GameObject* t = brain->target.get();
  if (brain->playerObject && t == brain->playerObject.get()) return true;
  if (playerObj && t == playerObj.get()) return true;
  if (playerMovement && playerMovement->leanObject && t == playerMovement->leanObject.get()) return true;
  return brain->targetBrain && brain->targetBrain->enabled();
}

// A call that finds the interval over merely clears shooting and returns; the shot comes with the
// next call. update clears the flag before it calls, so a running burst loses no frame to this.
void NPCAttack::Fire() {
  if (reloading) {
    // The burst stays open through a reload: doneShooting and shotsFired are left alone, so update
    // carries on with it afterwards if the target still holds.
    shooting = false;
    return;
  }
  if (shooting) {
    if (now() > shootStartTime + fireRate) shooting = false;
    return;
  }
  FireOneShot();
  // Stamped here and not in FireOneShot, so a shot fired directly does not restart the interval.
  shootStartTime = now();
  shooting = true;
  doneShooting = false;
}

// The shot Fire makes for the brain already counts, so burstShots 3 means two more from here. With
// burstShots and randShotsAmt both 0, the test 1 < 0 fails and the burst ends after that single
// shot.
void NPCAttack::update() {
  if (now() > shootStartTime + fireRate) shooting = false;
  if (!doneShooting && shotsFired < burstShots + randShotsAmt && target_valid()) {
    Fire();
    if (!randBurstState) {
      // Drawn once per burst, since randBurstState stays set until the burst ends. With
      // randomShots 4 the extra is 0 to 3, as the top is excluded.
      randShotsAmt = randomShots > 0 ? random::range(0, randomShots, random::Top::Excluded) : 0;
      randBurstState = true;
    }
  } else {
    // Ends the burst. doneShooting then keeps update from firing until Fire is called from outside
    // again.
    shotsFired = 0;
    doneShooting = true;
    randBurstState = false;
  }
  if (aSource) aSource->set_volume(kit::sound_fx_volume());
}

// The flash lasts about a third of the fire interval, 0.032 s at fireRate 0.097. A shot raises
// mFlashState and showing the flash lowers it, so the renderer is switched on at most once per
// shot and off when the window has passed.
void NPCAttack::late_update() {
  if (!muzzleFlash) return;
  if (now() - shootStartTime < 0.33f * fireRate) {
    if (mFlashState) {
      muzzleFlash->set_enabled(true);
      mFlashState = false;
    }
  } else if (!mFlashState) {
    muzzleFlash->set_enabled(false);
  }
}

void NPCAttack::aim() {
  const vec3 me = transform().position();
  const vec3 seen = brain->lastSeenPosition;
  // Within 2.5 units the shot goes to the exact spot, with no scatter and no eye-height lift.
  if (glm::distance(me, seen) <= 2.5f) {
    targetPos = seen;
  } else {
    const float x = random::range(-inaccuracy, inaccuracy);
    const float y = random::range(-inaccuracy, inaccuracy);
    const float z = random::range(-inaccuracy, inaccuracy);
    targetPos = seen + vec3(x, y, z);
    const bool at_player = !brain->targetBrain;
    // The lift to eye height suits a standing player; for a crouched or prone one it would send
    // the shot overhead.
    const bool low = playerMovement && (playerMovement->crouched || playerMovement->prone);
    if (at_player && !low && playerObj) targetPos += playerObj->transform().up() * brain->targetEyeHeight;
  }
  rayOrigin = me + vec3(0, brain->eyeHeight, 0);
  const vec3 way = targetPos - rayOrigin;
  // A target at the eyes themselves leaves no direction; shoot ahead rather than along NaN.
  targetDir = glm::length(way) > 1e-6f ? glm::normalize(way) : transform().forward();
}

void NPCAttack::FireOneShot() {
  // aim reads the brain without a null test, so this check has to come first.
  require(brain.alive(), str("NPCAttack on ", object().path(), ": no NpcBrain on the fighter"));
  aim();
  find_effects();
  if (muzzleFlashTransform && impactFx)
    impactFx->Tracer(targetDir, muzzleFlashTransform->transform().position(), -3, 0, false);
  if (muzzleFlashTransform && !isMeleeAttack)
    CombatFx::get().muzzle_flash(muzzleFlashTransform->transform().position(), targetDir, false,
                                 muzzleFlash.is_set());

  hitObject = false;
  // The ray ends at the aim point, so what lies beyond it is not reported.
  physics::raycast_all(rayOrigin, targetDir, hits, glm::distance(rayOrigin, targetPos),
                       static_cast<uint32_t>(brain->sightMask), physics::Triggers::Ignore);
  const physics::RaycastHit* hit = nullptr;
  // Takes the first entry with an object outside this fighter, so the choice follows the order in
  // which raycast_all lists its hits.
  for (const auto& h : hits) {
    const GameObject* o =
        h.transform ? &h.transform->object() : (h.collider ? &h.collider->object() : nullptr);
    if (o && !is_self_or_below(o, object())) {
      hit = &h;
      break;
    }
  }
  if (hit) {
    hitObject = true;
    // With force 20 and a fixed step of 0.02 s the push is 20 / 2 = 10 along the shot; a shorter
    // step gives a larger force.
    if (hit->rigidbody)
      hit->rigidbody->add_force_at_position(targetDir * force / (time::fixed_delta * 100), hit->point);
    if (hit->collider) {
      const int layer = hit->collider->object().layer();
      if (layer != kit::layers::kPlayerLean && layer != kit::layers::kPlayer && impactFx)
        impactFx->Impact(hit->collider, hit->point, true, isMeleeAttack, hit->normal);
      // Rolled anew for a hit, so damage 10 gives 10 to 20. damage_by_layer reads the result from
      // the field, so the roll must come before the call.
      damageAmt = random::range(damage, 2 * damage);
      damage_by_layer(*hit);
    }
  }

  gunshot();
  brain->cue(NpcBrain::Cue::Shoot);
  --bulletsLeft;
  ++shotsFired;
  mFlashState = true;
  // Lets update and late_update run after the shot, to close the burst and hide the flash, even if
  // FireOneShot was called on a switched-off gunner.
  set_enabled(true);
  if (bulletsLeft == 0) start_routine("Reload", Reload());
}

// hit.collider must be set, which FireOneShot checks. On the player and fighter layers the two
// receivers are tried separately, so an object carrying both passes the damage to both.
void NPCAttack::damage_by_layer(const physics::RaycastHit& hit) {
  GameObject& struck = hit.collider->object();
  switch (struck.layer()) {
    case kit::layers::kPlayer:
    case kit::layers::kPlayerLean:
      if (auto pc = struck.get_component<PlayerController>())
        pc->ApplyDamage(damageAmt, myTransform, isMeleeAttack);
      if (auto lean = struck.get_component<LeanColliderDamage>()) {
        // The same damage, with the gunner named so the player is shown where it came from.
        DamageInfo info;
        info.amount = damageAmt;
        info.attacker = myTransform;
        info.attacker_position = transform().position();
        info.melee = isMeleeAttack;
        lean->ReceiveDamage(info);
      }
      break;
    case kit::layers::kFighters: {
      const vec3 me = transform().position();
      if (auto health = struck.get_component<EnemyHealth>()) {
        DamageInfo info;
        info.amount = damageAmt;
        info.attacker_position = me;
        info.attacker = myTransform;
        health->ApplyDamage(info);
      }
      if (auto zone = struck.get_component<LocationDamage>())
        zone->ApplyDamage(damageAmt, vec3(0), me, myTransform, false, false);
      break;
    }
    case kit::layers::kProps:
      if (auto prop = struck.get_component<DamageableProp>()) prop->ApplyDamage(damageAmt);
      // At most one of these three is told, in this order of preference.
      if (auto breakable = struck.get_component<BreakableProp>()) {
        breakable->ApplyDamage(damageAmt);
      } else if (auto explosive = struck.get_component<ExplosiveProp>()) {
        explosive->ApplyDamage(damageAmt);
      } else if (auto mine = struck.get_component<Mine>()) {
        // A mine is passed 0 in place of the rolled amount.
        mine->ApplyDamage(0);
      }
      break;
    default:
      break;
  }
}

void NPCAttack::gunshot() {
  if (!aSource) return;
  aSource->clip = firesnd;
  aSource->pitch = random::range(fireFxRandPitch, 1.0f);
  // The volume test keeps the division away from zero. The scale rises as the source gets quieter:
  // at volume 0.5 it is 1.6.
  if (aSource->volume > 0) aSource->PlayOneShot(aSource->clip, 0.8f / aSource->volume);
}

// With no spare ammo the routine ends before it gives a cue, a sound or a wait.
Routine NPCAttack::Reload() {
  if (ammo <= 0) co_return;
  if (brain) brain->cue(NpcBrain::Cue::Reload);
  if (aSource) {
    // Full volume lasts until the next update, which puts the effects volume back.
    aSource->set_volume(1);
    aSource->pitch = 1;
    aSource->PlayOneShot(reloadsnd, 1 / aSource->volume);
  }
  reloading = true;
  co_await seconds(reloadTime);
  reloading = false;
  // Rounds still in the magazine return to the stock: ammo 150 with 20 of 50 left becomes 120 and
  // 50. With less than a clip in stock, all of it goes in: ammo 30 and an empty magazine become 0
  // and 30.
  if (ammo >= bulletsPerClip) {
    ammo = ammo - bulletsPerClip + bulletsLeft;
    bulletsLeft = bulletsPerClip;
  } else {
    bulletsLeft += ammo;
    ammo = 0;
  }
}

}  // namespace mf
