/*
 * Covers a one-round flare gun from pickup to burnt-out flare. FlaregunPickup moves the gun under
 * the weapon holder, switches its components on and selects its slot; Flaregun then reads the
 * controls, and a playing animation blocks both firing and reloading. flareround adds to
 * spareRounds, Reload moves one from there to currentRound, and Shoot takes it out and launches
 * the flareBullet prefab. flarebullet times its own burning, fading and removal.
 */
#include "combat/special/flare_gun.h"

#include <algorithm>

#include "platform/config_error.h"
#include "platform/kit/camera_rig.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/time.h"

namespace mf {

void Flaregun::describe(ClassBuilder<Flaregun>& c) {
  c.field("flareBullet", &Flaregun::flareBullet)
      .field("barrelEnd", &Flaregun::barrelEnd)
      .field("muzzleParticles", &Flaregun::muzzleParticles)
      .field("flareShotSound", &Flaregun::flareShotSound)
      .field("noAmmoSound", &Flaregun::noAmmoSound)
      .field("reloadSound", &Flaregun::reloadSound)
      .field("bulletSpeed", &Flaregun::bulletSpeed)
      .field("maxSpareRounds", &Flaregun::maxSpareRounds)
      .field("spareRounds", &Flaregun::spareRounds)
      .field("currentRound", &Flaregun::currentRound)
      .op("Shoot", &Flaregun::Shoot)
      .op("Reload", &Flaregun::Reload);
}
MF_REGISTER(Flaregun)

void flarebullet::describe(ClassBuilder<flarebullet>& c) {
  c.field("flarelight", &flarebullet::flarelight)
      .field("flaresound", &flarebullet::flaresound)
      .field("smokepParSystem", &flarebullet::smokepParSystem)
      .field("burning", &flarebullet::burning)
      .field("smooth", &flarebullet::smooth)
      .field("flareTimer", &flarebullet::flareTimer)
      .field("flareBurningSound", &flarebullet::flareBurningSound)
      .routine("flareLightoff", &flarebullet::flareLightoff);
}
MF_REGISTER(flarebullet)

void flareround::describe(ClassBuilder<flareround>& c) {
  c.field("flaregun", &flareround::flaregun)
      .field("flare", &flareround::flare)
      .field("pickupSound", &flareround::pickupSound);
}
MF_REGISTER(flareround)

void FlaregunPickup::describe(ClassBuilder<FlaregunPickup>& c) {
  c.field("gun", &FlaregunPickup::gun)
      .field("slot", &FlaregunPickup::slot)
      .field("heldPosition", &FlaregunPickup::heldPosition)
      .field("pickupSound", &FlaregunPickup::pickupSound);
}
MF_REGISTER(FlaregunPickup)

namespace {

// A missing clip is silent. Without a source the clip plays at a point in the world, so it does
// not depend on an object that carries one.
void play_clip(const Ref<AudioSource>& source, const Ref<AudioClip>& clip, vec3 where) {
  if (!clip) return;
  if (source)
    source->PlayOneShot(clip);
  else
    audio::play_at(clip, where);
}

// A layer belongs to a single object, so the change is carried down through all descendants;
// otherwise parts of the gun would stay on their old layer.
void set_layer_below(GameObject& o, int layer) {
  o.set_layer(layer);
  for (const auto& child : o.children()) set_layer_below(*child, layer);
}

}  // namespace

// ---- Flaregun ----

void Flaregun::awake() {
  anim_ = get_component<Animation>();
  source_ = get_component<AudioSource>();
  fire_ = input::id("Fire1");
  reload_ = input::id("Reload");
}

// A gun with no Animation never counts as animating, so its controls are not held back.
bool Flaregun::animating() const { return anim_ && anim_->isPlaying(); }

void Flaregun::play(const Ref<AudioClip>& clip) { play_clip(source_, clip, transform().position()); }

void Flaregun::update() {
  if (input::pressed(fire_) && !animating()) {
    // currentRound is 0 by default, so a new gun plays its empty sound until a flare is loaded.
    if (currentRound <= 0) {
      if (anim_) anim_->Play("noAmmo");
      play(noAmmoSound);
    } else {
      Shoot();
    }
  }
  // Asks about the animation again, because the firing branch above may just have started one.
  if (input::pressed(reload_) && !animating()) Reload();
}

// The count stops at 0 but a flare is launched regardless, so callers test currentRound first, as
// update does.
void Flaregun::Shoot() {
  currentRound = std::max(currentRound - 1, 0);
  if (anim_) anim_->CrossFade("Shoot");
  play(flareShotSound);
  require(barrelEnd.alive(), str(object().path(), ": Flaregun.barrelEnd is not set"));
  require(flareBullet.is_set(), str(object().path(), ": Flaregun.flareBullet is not set"));
  const Transform& muzzle = barrelEnd->transform();
  auto flare = instantiate(flareBullet, muzzle.position(), muzzle.rotation());
  // bulletSpeed is a force, so the speed the flare reaches also depends on its mass.
  if (auto body = flare ? flare->get_component<Rigidbody>() : Ref<Rigidbody>{})
    body->add_force(muzzle.forward() * static_cast<float>(bulletSpeed));
  else
    log::error(
        str(object().path(), ": Flaregun.flareBullet has no rigid body; the flare stays at the muzzle"));
  if (muzzleParticles) {
    // The effect's copy goes once its particles are done, so a long fight leaves no litter.
    if (auto fx = instantiate(muzzleParticles, muzzle.position(), muzzle.rotation())) destroy(fx, 2);
  }
}

void Flaregun::Reload() {
  // Just one flare fits, so a loaded gun refuses. Three spares and an empty barrel become two
  // spares and one round. The counts change at once, and the reload animation then holds back the
  // next shot.
  if (spareRounds <= 0 || currentRound != 0) return;
  play(reloadSound);
  --spareRounds;
  ++currentRound;
  if (anim_) anim_->CrossFade("Reload");
}

// ---- flarebullet ----

void flarebullet::start() {
  // Started by name, so the string must match the routine registered in describe.
  start_routine("flareLightoff");
  if (!flaresound) flaresound = get_component<AudioSource>();
  if (flaresound && flareBurningSound) flaresound->PlayOneShot(flareBurningSound);
  if (!flarelight) flarelight = object().get_component_in_children<Light>(true);
  if (!smokepParSystem) smokepParSystem = object().get_component_in_children<ParticleSystem>(true);
  // With flareTimer 9 the flare is removed after 10 s, which leaves 1 s for the fade in update.
  destroy(object_ref(), flareTimer + 1);
}

Routine flarebullet::flareLightoff() {
  burning = true;
  co_await seconds(flareTimer);
  burning = false;
}

void flarebullet::update() {
  if (burning) {
    if (flarelight) flarelight->intensity = random::range(2.0f, 6.0f);
    return;
  }
  const float dt = time::delta();
  // The clamp keeps a long frame from overshooting below zero. With smooth 2.4 and frames of 1/60
  // s, t is 0.04, so 0.96 of the light is left after one frame and about 0.09 after a second.
  const float t = std::clamp(dt * smooth, 0.0f, 1.0f);
  if (flarelight) {
    flarelight->intensity += (0 - flarelight->intensity) * t;
    flarelight->range += (0 - flarelight->range) * t;
  }
  if (flaresound) flaresound->set_volume(flaresound->volume + (0 - flaresound->volume) * t);
  if (smokepParSystem) {
    // Smoke shrinks at its own fixed rate of 5 per second, about twice as fast as the default fade
    // of light and sound.
    const float s = std::clamp(dt * 5, 0.0f, 1.0f);
    smokepParSystem->maxParticleSize += (0 - smokepParSystem->maxParticleSize) * s;
  }
}

// ---- flareround ----

void flareround::start() {
  flaregun = GameObject::find("flaregun");
  if (flaregun) flare = flaregun->get_component<Flaregun>();
  // A missing gun is reported here at the start; later touches then find flare not alive and leave
  // the round lying.
  if (!flare) log::error(str(object().path(), ": flareround: no object \"flaregun\" with a Flaregun"));
}

void flareround::on_trigger_enter(const Contact& other) {
  if (taken_ || !other.object || !other.object->compare_tag("Player")) return;
  if (!flare.alive()) return;
  // At 5 of 5 the round stays in the level and can be taken once a reload has made room.
  if (flare->spareRounds >= flare->maxSpareRounds) return;
  play_clip(get_component<AudioSource>(), pickupSound, transform().position());
  ++flare->spareRounds;
  taken_ = true;
  // The clip may be playing from this object's own source, so removal waits for its length; with
  // no clip it goes without delay.
  destroy(object_ref(), pickupSound ? pickupSound->length() : 0.0f);
}

// ---- FlaregunPickup ----

void FlaregunPickup::on_trigger_enter(const Contact& other) {
  if (!other.object || !other.object->compare_tag("Player")) return;
  // The checks come before the gun is moved, so a bad setup does not leave it half attached. The
  // default slot 15 needs a list of at least 16 weapons.
  require(gun.alive(), str(object().path(), ": FlaregunPickup.gun is not set"));
  auto inventory = WeaponInventory::instance;
  require(inventory.alive(), str(object().path(), ": FlaregunPickup needs the player's WeaponInventory"));
  require(slot >= 0 && static_cast<std::size_t>(slot) < inventory->weapons.size(),
          str(object().path(), ": FlaregunPickup.slot ", slot, " is outside the weapon list"));
  const Ref<GameObject> holder = inventory->weaponHolder ? inventory->weaponHolder : inventory->object_ref();
  // The local pose is set right afterwards, so the gun sits the same in the hand wherever it lay
  // in the level.
  gun->set_parent(holder, false);
  gun->transform().set_local_position(heldPosition);
  gun->transform().set_local_rotation(quat(1, 0, 0, 0));
  auto rig = CameraRig::find();
  set_layer_below(*gun, rig ? rig->weaponLayer : 8);
  // The gun's controls and sway wait, switched off, until it is in the hand.
  for (const auto& part : gun->components())
    if (part && !part->enabled()) part->set_enabled(true);
  // The slot has to hold the gun before SelectWeapon is asked for it.
  inventory->weapons[static_cast<std::size_t>(slot)] = gun;
  // Played without a source, since this object is switched off below.
  play_clip({}, pickupSound, transform().position());
  inventory->SelectWeapon(slot);
  // The gun is under the holder by now, so it stays active even if it used to lie beneath this
  // object.
  object().set_active(false);
}

}  // namespace mf
