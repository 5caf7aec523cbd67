#pragma once
// Damageable props and explosives. Each has the damage operation ApplyDamage(amount) and is a
// DamageReceiver, so shots and blasts reach them the same way as fighters.
#include "platform/audio.h"
#include "platform/kit/damage.h"
#include "platform/physics.h"

namespace mf {

// A blast at center: every receiver within radius gets damage falling off with distance (full at
// the centre, a quarter at the edge) with the explosion flag; rigid bodies are thrown outwards.
// Each object is hurt once, however many colliders it has. Returns the number of objects hurt.
namespace kit {
// What explode needs: where, how far, how hard, and whose it is. Static props on layer 0 between the
// centre and a victim shield it; the player's lean collider is never hurt by a blast.
struct Blast {
  vec3 center{0};
  float radius = 6;
  float damage = 200;
  float force = 12;  // impulse at the centre
  Ref<GameObject> attacker;
  bool from_player = false;
  uint32_t mask = 0xffffffffu;  // the layers it reaches
};
int explode(const Blast& blast);
// The fireball, smoke and sound of a blast (no damage).
// Also a brief flash of light, and a kick of the camera rig when it is within 3 x radius.
void blast_effect(vec3 center, float radius, const Ref<AudioClip>& sound);
}  // namespace kit

// Falls when hit: a kinematic body until the first hit, then dynamic and pushed along the shot.
class DamageableProp : public Component, public DamageReceiver {
  MF_CLASS(DamageableProp)
 public:
  float pushForce = 4;  // impulse along the hit's direction
  bool fallen = false;
  // Falls whatever the amount, with no push (there is no direction). Needs a Rigidbody (logged).
  void ApplyDamage(float amount);
  void ReceiveDamage(const DamageInfo& hit) override;
};

// Breaks after enough damage: hidden, with a burst of pieces that fall and fade.
class BreakableProp : public Component, public DamageReceiver {
  MF_CLASS(BreakableProp)
 public:
  float hitPoints = 40;
  bool broken = false;
  Color pieceColor{0.55f, 0.4f, 0.3f, 1};
  Ref<AudioClip> breakSound;
  // Breaking switches the object off; amounts not above 0 do nothing.
  void ApplyDamage(float amount);
  void ReceiveDamage(const DamageInfo& hit) override;
};

// A barrel or tank: after enough damage it blows up after a short fuse (blasts chain).
class ExplosiveProp : public Component, public DamageReceiver {
  MF_CLASS(ExplosiveProp)
 public:
  float hitPoints = 30;
  float radius = 7;
  float damage = 250;
  float force = 14;
  float fuse = 0.15f;          // seconds of game time from the hit that empties it to the blast
  bool detonatedFlag = false;  // "detonated" in scene data
  Ref<AudioClip> explosionSound;
  // Amounts not above 0 do nothing; the blast counts as the last attacker's.
  void ApplyDamage(float amount);
  void ReceiveDamage(const DamageInfo& hit) override;
  // Blows up now (once) and destroys the object.
  void Detonate();

 private:
  bool from_player_ = false;
  Ref<GameObject> attacker_;
};

// Goes off when a body steps on it (its trigger) or whatever damage it takes.
class Mine : public Component, public DamageReceiver {
  MF_CLASS(Mine)
 public:
  float radius = 5;
  float damage = 300;
  float force = 12;
  bool armed = true;  // a disarmed mine ignores everything
  Ref<AudioClip> explosionSound;
  // Any hit sets it off a moment later, as a delayed call, so blasts never nest.
  void ApplyDamage(float amount);
  void ReceiveDamage(const DamageInfo& hit) override;
  // Blows up now (once, nobody's blast) and destroys the object.
  void Detonate();
  // A rigid body or a character entering the trigger sets it off.
  void on_trigger_enter(const Contact& other) override;
};

// The grenade weapon: held at inventory index 3, or thrown off-hand. Its own ammunition.
class GrenadeWeapon : public Component {
  MF_CLASS(GrenadeWeapon)
 public:
  int ammo = 1;
  // Metres per second along the view, and upwards; the walker's own velocity is added.
  float throwSpeed = 16;
  float upSpeed = 3.5f;
  // Passed on to each GrenadeProjectile.
  float fuse = 2.2f;
  float radius = 7;
  float damage = 260;
  float force = 14;
  float cooldown = 0.9f;  // seconds between throws
  Ref<AudioClip> throwSound;
  Ref<AudioClip> explosionSound;
  // Throws one grenade from the view camera if there is ammunition and the last throw is done.
  // False when nothing was thrown.
  bool Throw();
  // Has ammunition and the last throw is done.
  bool ready() const;
  // Throw, for bound calls that need no result.
  void Fire() { Throw(); }
  // In hand: "Fire1" throws through the WeaponInventory, so its hooks run.
  void update() override;

 private:
  double next_throw_ = 0;
};

// A thrown grenade: bounces, then blows up when its fuse is spent.
class GrenadeProjectile : public Component {
  MF_CLASS(GrenadeProjectile)
 public:
  float fuse = 2.2f;  // seconds of game time from start
  float radius = 7;
  float damage = 260;
  float force = 14;
  bool fromPlayer = true;
  Ref<GameObject> thrower;  // the blast's attacker
  Ref<AudioClip> explosionSound;
  void start() override;

 private:
  Routine fuse_routine();
};

}  // namespace mf
