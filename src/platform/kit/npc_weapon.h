#pragma once
// What a fighter's brain pulls the trigger on. The brain calls Fire once per attack; a gunner may
// keep a burst going by itself afterwards. The game's gunner implements it as well as the kit's.
#include <vector>

#include "platform/audio.h"
#include "platform/kit/damage.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace mf {

class NpcBrain;

namespace kit {

class NpcWeapon {
 public:
  virtual ~NpcWeapon() = default;
  // One attack; a weapon busy with a burst or a reload may ignore it.
  virtual void Fire() = 0;
};

// The first NpcWeapon among the object's components, or nullptr.
NpcWeapon* find_weapon(GameObject& object);

}  // namespace kit

// The kit's own gunner: a hitscan burst at the brain's last-seen target position, with spread,
// a tracer, a push on rigid bodies and damage to whatever receivers the struck object carries.
// It needs an NpcBrain on its object to aim with; the burst stops when the brain loses sight.
class KitGunner : public Component, public kit::NpcWeapon {
  MF_CLASS(KitGunner)
 public:
  float damage = 8;         // per shot; each hit deals damage to 1.5 x damage
  float inaccuracy = 0.6f;  // aim spread on each axis at 10 units, in world units
  float fireRate = 0.11f;   // seconds between shots of a burst
  // Shots per Fire (at least 1).
  int burstShots = 3;
  float force = 15;  // push given to a struck rigid body
  float range = 80;
  // An empty magazine reloads over reloadTime seconds; one interrupted by switching off is full again.
  int bulletsPerClip = 30;
  float reloadTime = 1.8f;
  int bulletsLeft = 30;
  Ref<GameObject> muzzle;   // tracers start here; unset: the eyes
  Ref<LineTracer> tracer;   // unset: one is made at start
  Ref<AudioSource> source;  // gunshots; unset: the first source on the object
  Ref<AudioClip> fireSound;
  Ref<AudioClip> reloadSound;

  // Starts a burst unless one runs or the gun reloads.
  void Fire() override;
  // A burst is under way.
  bool firing() const { return burst_left_ > 0; }
  int shots_fired() const { return shots_; }
  bool reloading() const { return reloading_; }

  void awake() override;
  void on_enable() override;
  void on_destroy() override { brain_.reset(); }
  void start() override;
  void update() override;

 private:
  void shoot_once();
  Routine reload_routine();

  Ref<NpcBrain> brain_;
  int burst_left_ = 0;
  double next_shot_ = 0;
  int shots_ = 0;
  bool reloading_ = false;
  std::vector<physics::RaycastHit> hits_;
};

}  // namespace mf
