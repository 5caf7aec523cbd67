#pragma once
// The flare gun: one flare at a time, loaded by hand from a small stock of spares that flare
// pickups refill. The flare burns and flickers, then fades and goes. The gun lies somewhere in a
// level until the player walks over it (FlaregunPickup), and then is carried in a spare weapon slot.
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/render.h"

namespace mf {

class Flaregun : public Component {
  MF_CLASS(Flaregun)
 public:
  Ref<Prefab> flareBullet;
  Ref<GameObject> barrelEnd;  // muzzle point and direction
  Ref<Prefab> muzzleParticles;
  Ref<AudioClip> flareShotSound, noAmmoSound, reloadSound;
  int bulletSpeed = 2000;  // force along the barrel
  int maxSpareRounds = 5;
  int spareRounds = 3;
  int currentRound = 0;  // 0 or 1

  // Fires the loaded flare (the round count never goes below 0).
  void Shoot();
  // Loads one spare when the gun is empty and a spare is left; otherwise nothing.
  void Reload();

  void awake() override;
  void update() override;

 private:
  bool animating() const;
  void play(const Ref<AudioClip>& clip);
  Ref<Animation> anim_;
  Ref<AudioSource> source_;
  input::Id fire_ = 0, reload_ = 0;
};

// A fired flare: burns flareTimer seconds with a flickering light, then fades; removed a second
// after the burning ends.
class flarebullet : public Component {
  MF_CLASS(flarebullet)
 public:
  Ref<Light> flarelight;
  Ref<AudioSource> flaresound;
  Ref<ParticleSystem> smokepParSystem;
  bool burning = false;
  float smooth = 2.4f;   // fade rate
  float flareTimer = 9;  // seconds of burning
  Ref<AudioClip> flareBurningSound;

  Routine flareLightoff();

  void start() override;
  void update() override;
};

// A spare flare lying in the level; the player takes it while the stock is below the maximum.
class flareround : public Component {
  MF_CLASS(flareround)
 public:
  Ref<GameObject> flaregun;  // found at start by the name "flaregun"
  Ref<Flaregun> flare;
  Ref<AudioClip> pickupSound;

  void start() override;
  void on_trigger_enter(const Contact& other) override;

 private:
  bool taken_ = false;  // removal pending: a second touch before it goes brings nothing
};

// A special gun lying in a level (the flare gun, the ray gun): when the player walks in, the gun
// goes into the player's hands in weapon slot `slot`, and its switched-off parts come on.
class FlaregunPickup : public Component {
  MF_CLASS(FlaregunPickup)
 public:
  Ref<GameObject> gun;  // carries Flaregun or RayGunTrigger (disabled until taken)
  int slot = 15;
  vec3 heldPosition{0.02f, -0.02f, 0.05f};  // in the weapon holder
  Ref<AudioClip> pickupSound;

  void on_trigger_enter(const Contact& other) override;
};

}  // namespace mf
