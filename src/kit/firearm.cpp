/*
 * Runs a gun or a melee weapon from trigger to damage. For a weapon under a WeaponInventory,
 * update reads the input and calls Fire or Reload; other weapons act only when those are called
 * from outside. Fire checks reload, pace and magazine, then single_shot spends one round and
 * either casts a ray per pellet or strikes once. What is hit gets its DamageInfo through
 * kit::deliver. Pacing is kept as points in game time.
 */
#include "platform/kit/firearm.h"

#include <algorithm>

#include "platform/input.h"
#include "platform/kit/camera_rig.h"
#include "platform/kit/combat_fx.h"
#include "platform/kit/hooks.h"
#include "platform/kit/impact_effects.h"
#include "platform/kit/one_shot.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/time.h"

namespace mf {

namespace {
struct Keys {
  input::Id fire, reload;
};
const Keys& bindings() {
  static const Keys k{input::id("Fire1"), input::id("Reload")};
  return k;
}
// Turns the weapon's force into a physics impulse: a force of 100 pushes with 5.
constexpr float kImpulsePerForce = 0.05f;
constexpr float kMuzzleFlashTime = 0.05f;
constexpr float kMeleeReach = 2.2f;
}  // namespace

void FirearmComponent::describe(ClassBuilder<FirearmComponent>& c) {
  c.field("bulletsLeft", &FirearmComponent::bulletsLeft)
      .field("ammo", &FirearmComponent::ammo)
      .field("bulletsPerClip", &FirearmComponent::bulletsPerClip)
      .field("damage", &FirearmComponent::damage)
      .field("force", &FirearmComponent::force)
      .field("fireRate", &FirearmComponent::fireRate)
      .field("spread", &FirearmComponent::spread)
      .field("range", &FirearmComponent::range)
      .field("reloadTime", &FirearmComponent::reloadTime)
      .field("pellets", &FirearmComponent::pellets)
      .field("automatic", &FirearmComponent::automatic)
      .field("melee", &FirearmComponent::melee)
      .field("recoil", &FirearmComponent::recoil)
      .field("hitMask", &FirearmComponent::hitMask)
      .field("muzzleFlash", &FirearmComponent::muzzleFlash)
      .field("fireSound", &FirearmComponent::fireSound)
      .field("reloadSound", &FirearmComponent::reloadSound)
      .field("emptySound", &FirearmComponent::emptySound)
      .field("source", &FirearmComponent::source)
      .field("animator", &FirearmComponent::animator)
      .field("icon", &FirearmComponent::icon)
      .static_field("lastStarted", &FirearmComponent::lastStarted)
      .op("Fire", &FirearmComponent::Fire)
      .op("Reload", &FirearmComponent::Reload)
      .op("StopFiring", &FirearmComponent::StopFiring)
      .op("Holster", &FirearmComponent::Holster);
}
MF_REGISTER(FirearmComponent)

void FirearmComponent::on_enable() {
  // Worked out at each enable, so a weapon moved under an inventory while enabled gets no input
  // until it is enabled again.
  player_weapon_ = static_cast<bool>(object().get_component_in_parent<WeaponInventory>());
  if (muzzleFlash) muzzleFlash->set_active(false);
  hits_.reserve(8);
  receivers_.reserve(4);
  // Drawn at the next update: the model's Animator below may wake after this weapon is enabled.
  draw_pending_ = true;
}

// Runs once, at the first cue. A parameter id of -1 marks a cue the animator lacks, or a weapon
// without an animator, and cue() then skips it.
void FirearmComponent::bind_cues() {
  if (!animator) animator = object().get_component_in_children<Animator>(true);
  static const char* const kCueNames[kCues] = {"Fire", "Reload", "Draw", "Holster"};
  for (int i = 0; i < kCues; ++i) cue_ids_[i] = animator ? animator->parameter_id(kCueNames[i]) : -1;
  cues_bound_ = true;
}

void FirearmComponent::cue(Cue c) {
  if (!cues_bound_) bind_cues();
  if (cue_ids_[c] >= 0 && animator.alive()) animator->set_parameter(cue_ids_[c], 1);
}

void FirearmComponent::Holster() { cue(kHolsterCue); }

void FirearmComponent::on_disable() {
  // Put away mid-reload: the reload starts over when the weapon comes out again.
  reloading_ = false;
  firing_ = false;
  if (muzzleFlash) muzzleFlash->set_active(false);
}

void FirearmComponent::start() { lastStarted = self<FirearmComponent>(); }

void FirearmComponent::update() {
  if (draw_pending_) {
    draw_pending_ = false;
    cue(kDrawCue);
  }
  // A flash_until_ of 0 means that no flash is waiting to be put out.
  if (muzzleFlash && flash_until_ > 0 && time::now() >= flash_until_) {
    muzzleFlash->set_active(false);
    flash_until_ = 0;
  }
  // The draw cue and the flash above are handled for any weapon; input is read just for the
  // player's, and not while game time stands still.
  if (!player_weapon_ || time::scale() <= 0) return;
  auto player = PlayerController::instance;
  if (player && (player->dead() || player->stopControls)) {
    // Cleared, so that a trigger still held when control comes back counts as a new pull.
    firing_ = false;
    return;
  }
  const Keys& k = bindings();
  if (input::pressed(k.reload)) Reload();
  const bool held = input::held(k.fire);
  // firing_ holds the trigger as it was last frame: a weapon that is not automatic fires only on a
  // fresh pull, while an automatic one asks every frame and leaves the pace to next_shot_.
  if (held && (automatic || !firing_)) Fire();
  firing_ = held;
  // An empty magazine reloads by itself once the trigger is let go.
  if (!held && !melee && bulletsLeft <= 0 && ammo > 0 && !reloading_) Reload();
}

void FirearmComponent::StopFiring() { firing_ = false; }

void FirearmComponent::Fire() {
  if (reloading_ || !is_active_and_enabled()) return;
  const double now = time::now();
  if (now < next_shot_) return;
  // An empty magazine does not move next_shot_, so the click has its own timer; without it a held
  // automatic would click every frame. Reload then does nothing if there is no spare ammo.
  if (!melee && bulletsLeft <= 0) {
    if (now >= next_empty_click_) {
      play(emptySound);
      next_empty_click_ = now + 0.3;
    }
    Reload();
    return;
  }
  // fireRate is the seconds between shots, so 0.1 allows ten a second. A call fires one shot at
  // most, even after a long frame.
  next_shot_ = now + fireRate;
  single_shot();
}

void FirearmComponent::single_shot() {
  ++shots_;
  cue(kFireCue);
  if (!melee) --bulletsLeft;
  play(fireSound, true);
  if (melee) {
    strike();
  } else {
    auto rig = CameraRig::find();
    // Aims from the view camera, else the main camera, else the weapon itself. Rays start there
    // rather than at the muzzle, so that shots land where the view points.
    Camera* cam = rig && rig->viewCamera ? rig->viewCamera.get() : Camera::main().get();
    const Transform& from = cam ? cam->transform() : transform();
    const vec3 origin = from.position();
    // All pellets share the one round already taken, and a count of 0 still fires one. Spread is a
    // sideways offset on a unit forward: 0.02 strays up to about 1.1 degrees along each axis.
    for (int p = 0; p < std::max(pellets, 1); ++p) {
      const vec3 dir = glm::normalize(from.forward() + from.right() * random::range(-spread, spread) +
                                      from.up() * random::range(-spread, spread));
      shoot_ray(origin, dir);
    }
    if (muzzleFlash) {
      muzzleFlash->set_active(true);
      flash_until_ = time::now() + kMuzzleFlashTime;
    }
    if (player_weapon_) {
      CombatFx& fx = CombatFx::get();
      const vec3 at = muzzleFlash ? muzzleFlash->transform().position() : transform().position();
      fx.muzzle_flash(at, from.forward(), true, muzzleFlash.is_set());
      // The case leaves the ejection port, behind the muzzle on the right.
      fx.casing(at - from.forward() * 0.22f + from.up() * 0.03f, from.right(), from.up(), from.forward());
    }
    if (rig) rig->Kick(recoil, random::range(-recoil, recoil) * 0.3f);
    input::rumble(0.3f, 0.06f);
  }
  // Told of every shot, melee blows and misses included.
  kit::weapon_hooks().shot_fired(*this);
}

void FirearmComponent::shoot_ray(vec3 origin, vec3 dir) {
  physics::RaycastHit hit;
  const bool any = physics::raycast(origin, dir, &hit, range, uint32_t(hitMask), physics::Triggers::Ignore);
  auto fx = ImpactEffects::instance;
  // The ray began at the camera, so the tracer's direction is worked out afresh from the muzzle to
  // the point hit, or on a miss to the end of the range.
  const vec3 muzzle = muzzleFlash ? muzzleFlash->transform().position() : transform().position();
  if (fx)
    fx->Tracer(glm::normalize((any ? hit.point : origin + dir * range) - muzzle), muzzle,
               any ? glm::distance(muzzle, hit.point) : range, 0, true);
  if (!any || !hit.collider) return;
  GameObject& struck = hit.collider->object();
  if (fx) fx->Impact(hit.collider, hit.point, false, false, hit.normal);
  // A kinematic body is not pushed here. The same impulse also travels in push_force, which
  // EnemyHealth::die applies to the body part and to a body it lets fall.
  if (hit.rigidbody && !hit.rigidbody->isKinematic)
    hit.rigidbody->add_force_at_position(dir * force * kImpulsePerForce, hit.point, ForceMode::Impulse);
  DamageInfo info;
  info.amount = damage;
  info.direction = dir;
  info.attacker_position = origin;
  if (auto p = PlayerController::instance) info.attacker = p->object_ref();
  info.from_player = true;
  info.body_part = hit.rigidbody;
  info.push_force = force * kImpulsePerForce;
  // The marker needs both a receiver that took the hit and an enemy tag on the object or a parent.
  // deliver stands first because the second test may be skipped, and the damage must not be.
  if (kit::deliver(struck, info) && kit::is_enemy(struck))
    if (auto p = PlayerController::instance) p->ShowHitMarker();
}

void FirearmComponent::strike() {
  auto rig = CameraRig::find();
  Camera* cam = rig && rig->viewCamera ? rig->viewCamera.get() : Camera::main().get();
  const Transform& from = cam ? cam->transform() : transform();
  physics::RaycastHit hit;
  const vec3 dir = from.forward();
  // The shorter reach wins: a range of 100 is cut to 2.2, while 1.5 stays.
  if (!physics::raycast(from.position(), dir, &hit, std::min(range, kMeleeReach), uint32_t(hitMask),
                        physics::Triggers::Ignore) ||
      !hit.collider)
    return;
  if (auto fx = ImpactEffects::instance) fx->Impact(hit.collider, hit.point, false, true, hit.normal);
  DamageInfo info;
  info.amount = damage;
  info.direction = dir;
  info.attacker_position = from.position();
  if (auto p = PlayerController::instance) info.attacker = p->object_ref();
  info.from_player = true;
  info.melee = true;
  info.body_part = hit.rigidbody;
  // A blow shows the marker for any receiver, without the enemy test that bullets have.
  if (kit::deliver(hit.collider->object(), info))
    if (auto p = PlayerController::instance) p->ShowHitMarker();
  if (rig) rig->Kick(-recoil, recoil);
}

void FirearmComponent::Reload() {
  // Turns down calls that make no sense, such as a full magazine or no spare ammo, so callers need
  // not check first.
  if (melee || reloading_ || bulletsLeft >= bulletsPerClip || ammo <= 0 || !is_active_and_enabled()) return;
  start_routine("reload", reload_routine());
}

float FirearmComponent::reload_progress() const {
  if (!reloading_) return 0;
  // Written so that a NaN also ends here, together with zero and negative times, before the
  // division. Otherwise 1.2 seconds into a reload of 2 gives 0.6.
  if (!(reloadTime > 0)) return 1;
  return std::clamp(static_cast<float>(time::now() - reload_started_) / reloadTime, 0.0f, 1.0f);
}

Routine FirearmComponent::reload_routine() {
  reloading_ = true;
  cue(kReloadCue);
  reload_started_ = time::now();
  play(reloadSound);
  co_await seconds(reloadTime);
  // Rounds move only after the wait, and the count is taken then, from what is left at that
  // moment. With 12 of 30 in the magazine and 10 spare, min(18, 10) moves 10, leaving 22 and 0.
  const int n = std::min(bulletsPerClip - bulletsLeft, ammo);
  bulletsLeft += n;
  ammo -= n;
  reloading_ = false;
}

// The player's own gun is never dropped for other sounds.
constexpr int kPlayerPriority = 255;

void FirearmComponent::play(const Ref<AudioClip>& clip, bool varied) {
  if (!clip) return;
  // Each shot a little different, so that fire does not sound like one recording played again.
  const audio::Variation d = varied ? audio::vary() : audio::Variation{};
  const float v = kit::sound_fx_volume() * d.volume;
  // The weapon's own source is preferred; without one the clip plays at the weapon's position,
  // with the player's priority.
  if (source) {
    source->PlayOneShot(clip, v, d.pitch);
  } else {
    kit::play_one_shot(clip, transform().position(), v, 0, d.pitch, 1, 500, kPlayerPriority);
  }
}

}  // namespace mf
