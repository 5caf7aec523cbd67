#pragma once
// The ray gun (a ray from the main camera picks the aim; a projectile leaves the gun toward it),
// its projectile, the guided shot that flies to a set point, and the weapon sway.
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics.h"

namespace mf {

class RayGun : public Component {
  MF_CLASS(RayGun)
 public:
  static inline Ref<RayGun> instance;  // the ray gun that started last
  physics::RaycastHit hit;             // the last ray's hit
  Ref<Prefab> projectileEffect;
  float speed = 500;

  int hitMask = -1;  // bits of the layers the ray stops at: leave out the player's own body

  // One shot: a ray through the aim point of the screen, up to 100 units; on a hit a projectile
  // copy leaves the gun, pushed along its forward axis, and is removed 3 s later. A copy that is a
  // guided shot flies to the point the ray struck.
  void DrawRay();
  void HideRay() {}

  void start() override;
};

// The projectile a ray gun launches: on its first contact it damages what it struck and is gone.
class RayProjectile : public Component {
  MF_CLASS(RayProjectile)
 public:
  vec3 impactNormal{0, 1, 0};  // from the ray's hit
  float damage = 35;
  Ref<Prefab> impactEffect;  // optional, placed along impactNormal

  void on_collision_enter(const Contact& other) override;

 private:
  bool spent_ = false;
};

// The fire control of a carried ray gun: Fire1 shoots, and keeps shooting while held, at most once
// per `fireRate` seconds, while the gun is out and the player can act.
class RayGunTrigger : public Component {
  MF_CLASS(RayGunTrigger)
 public:
  float fireRate = 0.6f;

  void awake() override;
  void update() override;

 private:
  input::Id fire_ = 0;
  double next_ = 0;
};

// The burst where a guided shot ends: a small blast that counts as the player's, and its flash.
class ShotBurst : public Component {
  MF_CLASS(ShotBurst)
 public:
  float radius = 2.5f;
  float damage = 60;
  bool fromPlayer = true;
  Ref<AudioClip> sound;

  void start() override;
};

// A shot that flies straight to m_target at `speed` units per second and explodes there.
class ShotBehavior : public Component {
  MF_CLASS(ShotBehavior)
 public:
  vec3 m_target{0};
  Ref<Prefab> collisionExplosion;  // optional: without it the shot stays at its target
  float speed = 20;

  void setTarget(vec3 target) { m_target = target; }
  void explode();

  void update() override;
};

// Moves a gun model a little with the look input, and shows the reload hint, while the gun is out.
class swayc : public Component {
  MF_CLASS(swayc)
 public:
  float moveAmount = 1;
  float moveSpeed = 2;
  Ref<GameObject> gun;
  float moveOnX = 0, moveOnY = 0;
  vec3 defaultPosition{0};  // the gun's rest position in its parent's space
  vec3 newGunPosition{0};

  void awake() override;
  void update() override;

 private:
  input::Id mouse_x_ = 0, mouse_y_ = 0;
};

}  // namespace mf
