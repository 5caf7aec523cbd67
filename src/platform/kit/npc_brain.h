#pragma once
// A computer fighter's mind: idle, patrol, chase, attack, dead. It sees by a cone and a ray
// against sightMask; aliens hunt the player and the friends, friends hunt the aliens and follow the
// player when none is seen. It moves with the NavAgent on its object and calls the gunner's Fire
// once per attack ("Creature"-tagged melee creatures cue "Attack" instead, or set "IsAttackState"
// on an Animator without that trigger).
//
// Every brain stands still while FighterHooks::hold says so (kit/hooks.h) or the player's controls
// are stopped.
#include <cstdint>
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/kit/damage.h"
#include "platform/object.h"
#include "platform/physics.h"

namespace mf {

class NavAgent;
namespace kit {
class NpcWeapon;
}

class NpcBrain : public Component {
  MF_CLASS(NpcBrain)
 public:
  // Attack while the target is seen within reach; Chase while it was seen within memoryTime; Patrol
  // (or Idle) otherwise. Dead is for good.
  enum State : int { Idle = 0, Patrol = 1, Chase = 2, Attack = 3, Dead = 4 };
  // Who the brain fights for, from its object's tag when it is enabled.
  enum class Side { Alien, Friend, Neutral };

  // A State.
  int state = Idle;
  Ref<GameObject> target;     // the target's transform
  Ref<NpcBrain> targetBrain;  // the target's brain when it is a computer fighter
  // Where the target was last seen: its feet, or a fighter's chest.
  vec3 lastSeenPosition{0};
  float eyeHeight = 1.6f;        // eyes above the origin
  float targetEyeHeight = 1.4f;  // what it assumes of its target
  // The layers sight rays (and the kit gunner's shots) meet.
  int sightMask = -1;
  Ref<GameObject> playerObject;  // unset: the object tagged "Player" at start
  // Their volume follows the stored sound-effect volume every frame.
  Ref<AudioSource> voiceSource;
  Ref<AudioSource> footstepSource;

  float sightRange = 45;
  float fieldOfView = 120;  // degrees, the whole cone
  float closeSense = 4;     // seen at this distance whatever the cone
  float attackRange = 28;   // shoots from here (melee creatures: meleeRange)
  float meleeRange = 2.2f;
  float meleeDamage = 0;        // per strike, for creatures whose contact damage is not elsewhere
  float attackInterval = 1.1f;  // seconds between attacks, plus up to attackJitter
  float attackJitter = 0.7f;
  float reactionTime = 0.35f;   // first attack after a target is seen
  float aimTurnSpeed = 360;     // degrees per second while facing a target
  float memoryTime = 5;         // keeps hunting the last-seen position this long
  float thinkInterval = 0.12f;  // seconds between sight checks
  // Patrol and follow at walkSpeed; chase, or catch up with a distant player, at runSpeed.
  float walkSpeed = 2.2f;
  float runSpeed = 4.5f;
  float followDistance = 4;  // friends keep this near the player
  // A friend that escorts: it keeps behind the player and to one side, steps out of the player's
  // line of fire, does not run ahead after a target and only engages within engageRange, so the
  // player leads the fight. Its gunner's rules of fire are its own.
  bool escort = false;
  float engageRange = 14;
  float patrolRadius = 0;  // no patrol points: wanders this far from home (0 stands)
  // Seconds at each patrol stop; the points are visited in turn, round and round.
  float patrolWait = 2.5f;
  std::vector<Ref<GameObject>> patrolPoints;
  Ref<Animator> animator;  // unset: the first in the children

  // Stops every routine of the brain (attacks, waits); it thinks again next frame unless kept halted.
  void StopBrainRoutines();
  // A hit taken: the brain turns on the attacker when it has nothing better to do.
  void OnDamaged(const DamageInfo& hit);
  // Death: no more thinking; the agent stops.
  void Die();

  // What the fighter's Animator is told, by its trigger of the same name ("Hit", "Shoot", "Reload",
  // "Attack"); an Animator without that trigger shows nothing.
  enum class Cue { Hit, Shoot, Reload, Attack };
  void cue(Cue c);
  // Starts a death clip: the Animator's "DeathVariant" gets 0 (death_a) or 1 (death_b) from the one
  // random generator, then "IsDeath" is set. False, drawing nothing, when the Animator has no
  // "IsDeath" or its model neither clip: the body must fall some other way.
  bool play_death();

  Side side() const { return side_; }
  // The target was in sight at the last check.
  bool sees_target() const { return sees_; }
  // Attacks made so far.
  int attacks() const { return attacks_; }
  // World point the brain aims at on its target.
  vec3 aim_point() const;
  // World position of the eyes: eyeHeight above the origin.
  vec3 eye() const;

  // Every enabled brain (for target picking; no tag queries while thinking).
  static const std::vector<NpcBrain*>& all();

  void awake() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;
  void start() override;
  void update() override;

 private:
  Routine attack_routine();
  void think();
  bool can_see(GameObject& who, vec3 point);
  void pick_target();
  void set_target(GameObject* who, NpcBrain* brain);
  void move();
  void face(vec3 point, float dt);
  void attack_once();
  void go(vec3 where, float speed);
  bool escorting() const;
  // Where an escort stands: behind the player, on its side.
  vec3 escort_point() const;
  // The escort is in front of the player within its line of fire (or close to it).
  bool in_line_of_fire() const;
  void set_sound_volumes();
  bool target_alive() const;
  bool agent_ok();

  Side side_ = Side::Neutral;
  bool creature_ = false;
  Ref<NavAgent> agent_;
  kit::NpcWeapon* weapon_ = nullptr;
  int64_t halted_frame_ = -2;  // the frame StopBrainRoutines last ran
  bool sees_ = false;
  bool warned_no_agent_ = false;
  double last_seen_time_ = -1e9;
  double seen_since_ = 0;
  double next_think_ = 0;
  double next_path_ = 0;
  double patrol_until_ = 0;
  vec3 home_{0};
  vec3 last_step_pos_{0};
  float step_left_ = 0.85f;  // metres to the next footstep
  vec3 goal_{0};
  bool has_goal_ = false;
  int patrol_index_ = 0;
  int attacks_ = 0;
  int32_t slot_ = -1;
  int attack_param_ = -1;
  // The Animator's ids of the cues, "IsDeath" and "DeathVariant", found at the first cue.
  int cue_ids_[4] = {-1, -1, -1, -1};
  int death_param_ = -1, variant_param_ = -1;
  bool cues_bound_ = false;
  void bind_cues();
  float escort_side_ = 1;  // -1 left of the player, 1 right
  std::vector<physics::RaycastHit> hits_;
};

}  // namespace mf
