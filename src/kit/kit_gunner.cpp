/*
 * Shoots for an NpcBrain in bursts, by ray rather than by projectile. Fire opens a burst and
 * shoots at once if the interval since the last shot is over; update spends the rest while the
 * brain still sees its target. Each shot takes its eye and aim point from the brain, finds the
 * nearest collider that is not the shooter's own, and sends tracer, marks, push and damage there.
 * The shot that empties the clip starts a reload, which blocks both entry points until it ends.
 */
#include <algorithm>

#include "platform/kit/combat_fx.h"
#include "platform/kit/impact_effects.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/npc_weapon.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/time.h"

namespace mf {

namespace {
constexpr float kNoSpreadWithin = 2.5f;  // point-blank shots go where they are aimed
}

// Returns the first live component that is an NpcWeapon, or null. The pointer owns nothing, so it
// is good only while that component lives.
kit::NpcWeapon* kit::find_weapon(GameObject& object) {
  for (const auto& c : object.components()) {
    if (!c.alive()) continue;
    if (auto* w = dynamic_cast<NpcWeapon*>(c.get())) return w;
  }
  return nullptr;
}

void KitGunner::describe(ClassBuilder<KitGunner>& c) {
  c.field("damage", &KitGunner::damage)
      .field("inaccuracy", &KitGunner::inaccuracy)
      .field("fireRate", &KitGunner::fireRate)
      .field("burstShots", &KitGunner::burstShots)
      .field("force", &KitGunner::force)
      .field("range", &KitGunner::range)
      .field("bulletsPerClip", &KitGunner::bulletsPerClip)
      .field("reloadTime", &KitGunner::reloadTime)
      .field("bulletsLeft", &KitGunner::bulletsLeft)
      .field("muzzle", &KitGunner::muzzle)
      .field("tracer", &KitGunner::tracer)
      .field("source", &KitGunner::source)
      .field("fireSound", &KitGunner::fireSound)
      .field("reloadSound", &KitGunner::reloadSound)
      .op("Fire", &KitGunner::Fire);
}
MF_REGISTER(KitGunner)

void KitGunner::awake() {
  hits_.reserve(16);
  bulletsLeft = std::min(bulletsLeft, bulletsPerClip);
}

// A reload cut short by deactivation is finished at once: the magazine is full again.
void KitGunner::on_enable() {
  burst_left_ = 0;
  if (reloading_ || bulletsLeft <= 0) bulletsLeft = bulletsPerClip;
  reloading_ = false;
}

void KitGunner::start() {
  brain_ = get_component<NpcBrain>();
  if (!source) source = get_component<AudioSource>();
  if (!tracer) {
    auto line = GameObject::create("Tracer", object_ref());
    tracer = line->add_component<LineTracer>();
    tracer->width = 0.025f;
    tracer->fadeTime = 0.08f;
    tracer->color = Color{1, 0.55f, 0.25f, 1};
  }
}

void KitGunner::Fire() {
  // A call during a burst or a reload is dropped, not queued, so calling often cannot lengthen a
  // burst.
  if (!enabled() || reloading_ || burst_left_ > 0) return;
  if (!brain_) {
    log::error(str("KitGunner on ", object().path(), ": no NpcBrain on the object to aim with"));
    return;
  }
  // Even a burstShots of zero gives one shot. If the interval is not over yet, update fires the
  // first one when it is.
  burst_left_ = std::max(burstShots, 1);
  if (time::now() >= next_shot_) shoot_once();
}

void KitGunner::update() {
  if (burst_left_ <= 0 || reloading_ || time::now() < next_shot_) return;
  // The burst goes on only while the brain still has its target in sight.
  if (!brain_ || !brain_->enabled() || !brain_->sees_target()) {
    burst_left_ = 0;
    return;
  }
  shoot_once();
}

void KitGunner::shoot_once() {
  const vec3 origin = brain_->eye();
  vec3 aim = brain_->aim_point();
  const float d = glm::distance(origin, aim);
  if (d > kNoSpreadWithin) {
    // Spread grows with distance but never falls below its value at 10 units: with inaccuracy 0.5
    // it is 0.5 at 6 units and 1.0 at 20, with 0.6 of that vertically.
    const float s = inaccuracy * std::max(d, 10.0f) / 10.0f;
    aim += vec3(random::range(-s, s), random::range(-s, s) * 0.6f, random::range(-s, s));
  }
  vec3 dir = aim - origin;
  if (glm::length(dir) < 1e-4f) dir = transform().forward();
  dir = glm::normalize(dir);

  physics::raycast_all(origin, dir, hits_, range, static_cast<uint32_t>(brain_->sightMask),
                       physics::Triggers::Ignore);
  const GameObject& self = object();
  const physics::RaycastHit* hit = nullptr;
  for (const auto& h : hits_) {
    if (!h.collider) continue;
    bool own = false;
    // Climbs the parents so that colliders on the shooter's limbs or held weapon do not stop its
    // own shot.
    for (const GameObject* o = &h.collider->object(); o && !own; o = o->parent_ptr()) own = o == &self;
    if (own) continue;
    if (!hit || h.distance < hit->distance) hit = &h;
  }

  const vec3 end = hit ? hit->point : origin + dir * range;
  // The ray starts at the eye, but the streak and flash are drawn from the muzzle when there is
  // one.
  const vec3 from = muzzle ? muzzle->transform().position() : origin + dir * 0.6f;
  if (tracer) tracer->Fire(from, end);
  CombatFx::get().muzzle_flash(from, dir, false, false);
  // The player's own body shows its hits on the HUD, not in the world in front of the camera.
  if (hit && hit->collider) {
    const int layer = hit->collider->object().layer();
    if (layer != kit::layers::kPlayer && layer != kit::layers::kPlayerLean)
      if (auto fx = ImpactEffects::instance) fx->Impact(hit->collider, hit->point, true, false, hit->normal);
  }
  if (hit) {
    if (hit->rigidbody)
      hit->rigidbody->add_force_at_position(dir * force * 0.05f, hit->point, ForceMode::Impulse);
    DamageInfo info;
    info.amount = random::range(damage, damage * 1.5f);
    info.direction = dir;
    info.attacker_position = transform().position();
    info.attacker = object_ref();
    info.push_force = force * 0.1f;
    // The collider's rigid body may be a fighter's limb: hand it on to be pushed on death.
    info.body_part = hit->rigidbody;
    kit::deliver(hit->collider->object(), info);
  }
  // The volume is divided by below, so a silent source has to be ruled out here.
  if (source && fireSound && source->volume > 0) {
    source->pitch = random::range(0.88f, 1.0f);
    source->PlayOneShot(fireSound, 0.8f / source->volume);
  }
  brain_->cue(NpcBrain::Cue::Shoot);
  ++shots_;
  --burst_left_;
  --bulletsLeft;
  next_shot_ = time::now() + fireRate;
  // An empty clip cuts the burst short: with 3 bullets left, a burst of 5 ends after 3.
  if (bulletsLeft <= 0) {
    burst_left_ = 0;
    start_routine("reload", reload_routine());
  }
}

// Deactivation can end this at the wait with reloading_ still true; on_enable then clears the flag
// and fills the clip, or the gun would stay blocked.
Routine KitGunner::reload_routine() {
  reloading_ = true;
  if (brain_) brain_->cue(NpcBrain::Cue::Reload);
  if (source && reloadSound) source->PlayOneShot(reloadSound, 1);
  co_await seconds(reloadTime);
  bulletsLeft = bulletsPerClip;
  reloading_ = false;
}

}  // namespace mf
