#pragma once
// A computer fighter's damage receiver (aliens and friends). Objects tagged "Friend" ignore all
// damage; the dead ignore further damage. A hit cues the brain's "Hit"; on death the fighter plays
// its death clip (its hit zones on bones go down with it), or without one falls as a whole and is
// pushed, and is removed within 2 s so tag queries stop seeing it.
// A death is counted, then FighterHooks::died runs (kit/hooks.h).
#include <vector>

#include "platform/audio.h"
#include "platform/kit/damage.h"

namespace mf {

class EnemyHealth : public Component, public DamageReceiver {
  MF_CLASS(EnemyHealth)
 public:
  // Killed enemies ("Robot" or "Creature") since the count was last reset.
  static inline int enemyCount = 0;
  // Of those, the kills made by the player's own shots (reset with enemyCount).
  static inline int playerKills = 0;

  float hitPoints = 100;
  // Scene data only: nothing in the kit reads it.
  float maxHitPoints = 100;
  float slowMotionTime = 1.2f;  // slow motion started by the last kill of a mission
  float removeDelay = 1.8f;     // the body is removed this long after death
  bool dead = false;
  bool fallWithPhysics = false;  // on death the body becomes dynamic and drops (drones)
  // The game's member: death cries, one chosen at random.
  // Nothing plays these: the death step plays the GameManager's list of the same name.
  std::vector<Ref<AudioSource>> deathaudiosf;

  // Damage; the death step when hit points first reach 0.
  // An amount that is not above 0, or not finite, does nothing; other hits turn the brain on the
  // attacker. Death stops the brain, the agent and the gunner, and removes the body.
  void ApplyDamage(const DamageInfo& hit);
  // From data and scripts: damage with no attacker.
  void ApplyDamage(float amount);
  void ReceiveDamage(const DamageInfo& hit) override { ApplyDamage(hit); }

  // Dead, or out of hit points (set from data or scripts).
  bool is_dead() const { return dead || hitPoints <= 0; }
  // The hit that killed it (attacker, direction), kept for the death step and the fall.
  const DamageInfo& last_hit() const { return last_hit_; }

 private:
  // After the fall has begun: creatures stop and go within 3 s, counted kills are counted, then the
  // game's hook.
  void death_step(const DamageInfo& hit);
  void die(const DamageInfo& hit);
  Routine fall_routine(vec3 away);
  void lie_down_with_the_bones();
  DamageInfo last_hit_;
};

}  // namespace mf
