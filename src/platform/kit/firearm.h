#pragma once
// One weapon's ammunition and fire: magazine, reserve, fire rate, damage, force, spread. The player's
// guns fire hitscan from the view camera through the crosshair; a melee weapon strikes at arm's length.
// After each shot WeaponHooks::shot_fired runs (kit/hooks.h).
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/kit/damage.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace mf {

// Under the player's WeaponInventory it reads "Fire1" and "Reload" itself (not while the time scale
// is 0, the player is dead or controls are stopped) and reloads an empty magazine once the trigger
// is let go. A shot pushes rigid bodies, delivers damage to the receivers of what it struck and
// shows the hit marker when that is an alien. Sounds play at the stored sound-effect volume.
class FirearmComponent : public Component {
  MF_CLASS(FirearmComponent)
 public:
  // The firearm that started most recently.
  static inline Ref<FirearmComponent> lastStarted;

  int bulletsLeft = 30;  // in the magazine
  int ammo = 120;        // reserve
  int bulletsPerClip = 30;
  // Per ray.
  float damage = 25;
  float force = 60;       // push on rigid bodies
  float fireRate = 0.1f;  // seconds between shots
  float spread = 0.01f;   // cone radius at one unit (radians, roughly)
  float range = 500;
  // Seconds of game time.
  float reloadTime = 1.6f;
  int pellets = 1;        // rays per shot (shotguns)
  bool automatic = true;  // held trigger keeps firing
  bool melee = false;     // a blade: short reach, no ammunition
  float recoil = 1.2f;    // degrees of kick per shot
  int hitMask = -1;       // layers a shot can hit
  // Shown for a moment at each shot; tracers start from it.
  Ref<GameObject> muzzleFlash;
  Ref<AudioClip> fireSound;
  Ref<AudioClip> reloadSound;
  // A shot on an empty magazine clicks, at most every 0.3 s.
  Ref<AudioClip> emptySound;
  Ref<AudioSource> source;  // plays the sounds; unset: flat (not positional) one-shots at the weapon
  // The gun model's Animator (unset: the first below the weapon). Of its triggers "Fire", "Reload",
  // "Draw" and "Holster", those it has are set as the weapon fires, reloads, comes out and is put away.
  Ref<Animator> animator;
  Ref<Sprite> icon;  // the HUD's picture of the carried weapon (PlayerController::weaponIcon)

  // One shot now if the weapon is ready (loaded, not reloading, fire interval passed). From the
  // player's trigger, auto-fire or the game's scripts; a shot that cannot leave does nothing.
  // On an empty magazine it clicks and starts a reload instead.
  void Fire();
  // Starts a reload when the magazine is not full and there is reserve.
  // Never for a melee weapon, while one runs, or on an inactive weapon.
  void Reload();
  // Lets go of the trigger; a running reload goes on.
  void StopFiring();
  // The weapon is being put away (the model's "Holster" trigger).
  void Holster();
  bool reloading() const { return reloading_; }
  // How far the running reload is, 0..1 (0 when none runs).
  float reload_progress() const;
  // Shots and strikes since it was made.
  int shots_fired() const { return shots_; }

  void on_enable() override;
  void on_disable() override;
  void start() override;
  void update() override;

 private:
  void single_shot();
  Routine reload_routine();
  void shoot_ray(vec3 origin, vec3 dir);
  void strike();
  void play(const Ref<AudioClip>& clip, bool varied = false);
  enum Cue { kFireCue, kReloadCue, kDrawCue, kHolsterCue, kCues };
  void cue(Cue c);
  void bind_cues();

  int cue_ids_[kCues] = {-1, -1, -1, -1};  // the Animator's trigger ids, resolved at the first cue
  bool cues_bound_ = false, draw_pending_ = false;

  bool player_weapon_ = false;  // under the player's WeaponInventory: reads the trigger
  double flash_until_ = 0;
  double next_empty_click_ = 0;
  bool reloading_ = false;
  double reload_started_ = 0;
  bool firing_ = false;
  double next_shot_ = 0;
  int shots_ = 0;
  std::vector<physics::RaycastHit> hits_;
  std::vector<DamageReceiver*> receivers_;
};

}  // namespace mf
