#pragma once
// A hit zone on a body part of a computer fighter: every hit goes to the fighter's EnemyHealth,
// the player's hits scaled by the zone's multiplier; a killing player shot on a head zone from
// close range counts as a head-shot.
#include "platform/audio.h"
#include "platform/kit/damage.h"
#include "platform/physics.h"
#include "store/session.h"

namespace mf {

class NpcBrain;

class LocationDamage : public Component, public DamageReceiver {
  MF_CLASS(LocationDamage)
 public:
  // Head-shot kills of the running mission, over all zones.
  static inline int& headshotCount = session::headshotCount;
  static inline Ref<LocationDamage> instance;

  Ref<NpcBrain> brain;
  float damageMultiplier = 1;
  float damageForce = 2.75f;
  Ref<AudioClip> headShot;  // a zone with one is a head
  bool headShotState = false;
  Ref<GameObject> myTransform;
  Ref<Rigidbody> thisRigidBody;

  // Closer than this to the attacker, a killing head hit is a head-shot.
  static constexpr float kHeadShotRange = 15;

  // One hit on this zone.
  void ApplyDamage(float damage, vec3 attackDir, vec3 attackerPos, const Ref<GameObject>& attacker,
                   bool isPlayer, bool isExplosion);
  void ReceiveDamage(const DamageInfo& hit) override;

  void on_enable() override;
  void start() override;
  void on_collision_enter(const Contact& other) override;

 private:
  void apply_op(float damage);
};

}  // namespace mf
