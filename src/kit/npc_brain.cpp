/*
 * Runs one fighter: it looks for foes, picks a state, moves and attacks. update first checks
 * whether the fight is on hold; if not, it calls think every thinkInterval and move every frame.
 * think has pick_target refresh the target, sees_ and lastSeenPosition, derives the state from
 * them, and starts or stops the "attack" routine. That routine calls attack_once, where a creature
 * strikes by itself and others fire the weapon on their object, which asks the brain back for eye,
 * aim point and sight. Live brains find each other through one shared list.
 */
#include "platform/kit/npc_brain.h"

#include "kit/live_list.h"
#include "platform/kit/hooks.h"
#include "platform/kit/player_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/combat_fx.h"
#include "platform/kit/hooks.h"
#include "platform/kit/npc_weapon.h"
#include "platform/kit/one_shot.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/player_walker.h"
#include "platform/log.h"
#include "platform/nav.h"
#include "platform/random.h"
#include "platform/time.h"

namespace mf {

namespace {

std::vector<NpcBrain*> g_brains;
int g_escorts_placed = 0;  // escorts take the player's sides in turn

constexpr float kArrived = 0.8f;      // close enough to a goal
constexpr float kReplanTime = 0.4f;   // seconds between path requests to a moving goal
constexpr float kReplanMove = 0.75f;  // a goal that moved this far is planned again
constexpr float kAimCone = 25;        // degrees off the target at which a gunner still fires

vec3 flat(vec3 v) { return vec3(v.x, 0, v.z); }

// a is b or below it.
bool within(const GameObject* a, const GameObject& b) {
  for (; a; a = a->parent_ptr()) {
    if (a == &b) return true;
  }
  return false;
}

// The sound-effect volume, read from the store once a frame for every brain.
float sound_fx() {
  // Starts at the largest value so that the first call reads the store, whatever the frame number.
  static uint64_t frame = ~uint64_t(0);
  static float volume = 1;
  if (frame != time::frame_count()) {
    frame = time::frame_count();
    volume = std::clamp(kit::sound_fx_volume(), 0.0f, 1.0f);
  }
  return volume;
}

}  // namespace

void NpcBrain::describe(ClassBuilder<NpcBrain>& c) {
  c.field("state", &NpcBrain::state)
      .field("target", &NpcBrain::target)
      .field("targetBrain", &NpcBrain::targetBrain)
      .field("lastSeenPosition", &NpcBrain::lastSeenPosition)
      .field("eyeHeight", &NpcBrain::eyeHeight)
      .field("targetEyeHeight", &NpcBrain::targetEyeHeight)
      .field("sightMask", &NpcBrain::sightMask)
      .field("playerObject", &NpcBrain::playerObject)
      .field("voiceSource", &NpcBrain::voiceSource)
      .field("footstepSource", &NpcBrain::footstepSource)
      .field("sightRange", &NpcBrain::sightRange)
      .field("fieldOfView", &NpcBrain::fieldOfView)
      .field("closeSense", &NpcBrain::closeSense)
      .field("attackRange", &NpcBrain::attackRange)
      .field("meleeRange", &NpcBrain::meleeRange)
      .field("meleeDamage", &NpcBrain::meleeDamage)
      .field("attackInterval", &NpcBrain::attackInterval)
      .field("attackJitter", &NpcBrain::attackJitter)
      .field("reactionTime", &NpcBrain::reactionTime)
      .field("aimTurnSpeed", &NpcBrain::aimTurnSpeed)
      .field("memoryTime", &NpcBrain::memoryTime)
      .field("thinkInterval", &NpcBrain::thinkInterval)
      .field("walkSpeed", &NpcBrain::walkSpeed)
      .field("runSpeed", &NpcBrain::runSpeed)
      .field("followDistance", &NpcBrain::followDistance)
      .field("escort", &NpcBrain::escort)
      .field("engageRange", &NpcBrain::engageRange)
      .field("patrolRadius", &NpcBrain::patrolRadius)
      .field("patrolWait", &NpcBrain::patrolWait)
      .field("patrolPoints", &NpcBrain::patrolPoints)
      .field("animator", &NpcBrain::animator)
      .op("StopBrainRoutines", &NpcBrain::StopBrainRoutines)
      .op("Die", &NpcBrain::Die);
}
MF_REGISTER(NpcBrain)

const std::vector<NpcBrain*>& NpcBrain::all() { return g_brains; }

void NpcBrain::awake() {
  agent_ = get_component<NavAgent>();
  if (!animator) animator = object().get_component_in_children<Animator>(true);
  hits_.reserve(16);
}

void NpcBrain::on_enable() {
  const GameObject& o = object();
  creature_ = o.compare_tag("Creature");
  // The side is read from the tags only here, so a tag changed later counts from the next enable.
  // A creature is also an Alien; an object with none of these tags is Neutral and neither picks
  // targets nor is picked.
  side_ = o.compare_tag("Friend")                 ? Side::Friend
          : (creature_ || o.compare_tag("Robot")) ? Side::Alien
                                                  : Side::Neutral;
  // A dead brain that is enabled again stays out of the list, so others do not find it.
  if (state == Dead) return;
  kit::join(g_brains, this, slot_);
}

void NpcBrain::on_disable() {
  // For a brain that never joined, leave finds that the slot does not hold it and leaves the list
  // alone.
  kit::leave<NpcBrain>(g_brains, this, slot_, [](NpcBrain* m) -> int32_t& { return m->slot_; });
}

// Two fighters aiming at each other hold each other's brains: let go when destroyed.
void NpcBrain::on_destroy() {
  target.reset();
  targetBrain.reset();
  agent_.reset();
}

void NpcBrain::start() {
  home_ = transform().position();
  if (!playerObject) playerObject = GameObject::find_with_tag("Player");
  if (!playerObject) playerObject = GameObject::find("FPS Player");
  weapon_ = kit::find_weapon(object());
  if (animator) attack_param_ = animator->parameter_id("IsAttackState");
  // Escorts alternate between 1 and -1, which escort_point turns into the player's right and left.
  if (escort) escort_side_ = (g_escorts_placed++ % 2 == 0) ? 1.0f : -1.0f;
  // A random first delay spreads the sight checks of fighters that start together over different
  // frames.
  next_think_ = time::now() + random::range(0.0f, thinkInterval);
}

vec3 NpcBrain::eye() const { return transform().position() + vec3(0, eyeHeight, 0); }

vec3 NpcBrain::aim_point() const {
  // For a target with a brain, lastSeenPosition already includes part of its eye height. A target
  // without one is stored at its feet, so the lift is added here and follows the player's stance:
  // a targetEyeHeight of 1.6 becomes 0.96 crouched and 0.4 prone.
  if (targetBrain || !target) return lastSeenPosition;
  float lift = targetEyeHeight;
  if (PlayerWalker::instance && PlayerWalker::instance->prone)
    lift *= 0.25f;
  else if (PlayerWalker::instance && PlayerWalker::instance->crouched)
    lift *= 0.6f;
  return lastSeenPosition + target->transform().up() * lift;
}

void NpcBrain::StopBrainRoutines() {
  stop_all_routines();
  // update skips its step in this frame and the next, so a caller that runs after this brain's
  // update still stops it. The halt then lapses, and keeping a fighter still means calling this
  // every frame. The state is left as it was.
  halted_frame_ = static_cast<int64_t>(time::frame_count());
  sees_ = false;
}

void NpcBrain::set_sound_volumes() {
  const float v = sound_fx();
  if (voiceSource) voiceSource->set_volume(v);
  if (footstepSource) footstepSource->set_volume(v);
}

bool NpcBrain::agent_ok() {
  if (agent_) return agent_->is_active_and_enabled();
  if (!warned_no_agent_) {
    warned_no_agent_ = true;
    log::error(
        str("NpcBrain on ", object().path(), ": no NavAgent on the object; it fights where it stands"));
  }
  return false;
}

void NpcBrain::update() {
  set_sound_volumes();
  // Fighters stand still once the mission is won or being lost.
  const auto pc = PlayerController::instance;
  FighterHooks& hooks = kit::fighter_hooks();
  if (hooks.hold() || hooks.ceasefire() || (pc && pc->stopControls)) StopBrainRoutines();
  if (state == Dead) return;
  // Stopped by the hook just now, or by the mission after this brain's step last frame.
  if (halted_frame_ + 1 >= static_cast<int64_t>(time::frame_count())) {
    if (agent_ && agent_->is_active_and_enabled()) agent_->Stop();
    return;
  }
  if (time::now() >= next_think_) {
    next_think_ = time::now() + thinkInterval;
    think();
  } else if (sees_ && target) {
    // Sight was confirmed at the last check; follow the target between checks.
    lastSeenPosition = target->transform().position();
    if (targetBrain) lastSeenPosition.y += targetBrain->eyeHeight * 0.75f;
  }
  move();
  // Dust where its feet come down: a puff for each step's length of ground covered.
  const vec3 at = transform().position();
  const float moved = glm::length(vec2(at.x - last_step_pos_.x, at.z - last_step_pos_.z));
  // A jump of 2 units or more leaves step_left_ untouched, so moving a fighter elsewhere raises no
  // dust by itself.
  if (moved < 2) step_left_ -= moved;  // more is a jump to a new place, not a walk
  last_step_pos_ = at;
  if (step_left_ <= 0) {
    step_left_ = 0.85f;
    CombatFx::get().footstep(at, 0.7f);
  }
}

bool NpcBrain::target_alive() const {
  if (!target || !target->active_in_hierarchy()) return false;
  // A brain that was set but is gone counts as dead here. Testing only whether it is alive would
  // fall through to the checks for targets without a brain and could report a live target.
  if (targetBrain.is_set()) return targetBrain && targetBrain->enabled() && targetBrain->state != Dead;
  if (target == playerObject && PlayerController::instance &&
      &PlayerController::instance->object() == target.get())
    return PlayerController::instance->hitPoints > 0;
  return true;
}

// Changes target and targetBrain together, since aim_point and target_alive tell the kind of
// target by whether a brain is set. A null who clears both and sight as well; seen_since_ restarts
// only when the target really changes.
void NpcBrain::set_target(GameObject* who, NpcBrain* brain) {
  if (!who) {
    target.reset();
    targetBrain.reset();
    sees_ = false;
    return;
  }
  if (target.get() != who) {
    target = who->self();
    seen_since_ = time::now();
  }
  if (brain)
    targetBrain = brain->self<NpcBrain>();
  else
    targetBrain.reset();
}

bool NpcBrain::can_see(GameObject& who, vec3 point) {
  const vec3 from = eye();
  const vec3 to = point - from;
  const float d = glm::length(to);
  if (d > sightRange) return false;
  if (d < 1e-3f) return true;
  // A fighter already after this target keeps seeing it outside its field of view; only range and
  // cover can hide it then.
  const bool alert = &who == target.get() && (state == Chase || state == Attack);
  if (d > closeSense && !alert) {
    // The tiny x term keeps normalize from getting a zero vector when the forward direction is
    // vertical.
    const vec3 ahead = glm::normalize(flat(transform().forward()) + vec3(1e-6f, 0, 0));
    const vec3 way = flat(to);
    // The angle is measured on the ground plane: a fieldOfView of 120 lets in targets up to 60
    // degrees to either side, a cosine of 0.5. One straight above or below has no such direction
    // and passes.
    if (glm::length(way) > 1e-3f &&
        glm::dot(ahead, glm::normalize(way)) < std::cos(glm::radians(fieldOfView * 0.5f)))
      return false;
  }
  // The ray ends at the point looked at, so what stands behind it cannot block the view.
  physics::raycast_all(from, to / d, hits_, d, static_cast<uint32_t>(sightMask), physics::Triggers::Ignore);
  const GameObject& self = object();
  const physics::RaycastHit* nearest = nullptr;
  for (const auto& h : hits_) {
    if (!h.collider) continue;
    if (within(&h.collider->object(), self)) continue;
    if (!nearest || h.distance < nearest->distance) nearest = &h;
  }
  // A ray that meets nothing counts as a clear view. Otherwise the nearest collider must belong to
  // who, or it is cover.
  return !nearest || within(&nearest->collider->object(), who);
}

void NpcBrain::pick_target() {
  GameObject* best = nullptr;
  NpcBrain* best_brain = nullptr;
  float best_score = sightRange * 2;
  const vec3 here = transform().position();
  auto consider = [&](GameObject& who, NpcBrain* brain, vec3 point) {
    float score = glm::distance(here, point);
    // A current target 10 units away scores 7, so another has to be nearer than 7 to replace it.
    // This stops a fighter from switching between two foes at like distances.
    if (&who == target.get()) score *= 0.7f;  // keeps its target unless another is much nearer
    // The score is compared before can_see, so rays are cast only for candidates that would win.
    if (score >= best_score) return;
    if (!can_see(who, point)) return;
    best = &who;
    best_brain = brain;
    best_score = score;
  };
  if (side_ == Side::Alien && playerObject && playerObject->active_in_hierarchy()) {
    const bool alive = !PlayerController::instance || PlayerController::instance->hitPoints > 0 ||
                       &PlayerController::instance->object() != playerObject.get();
    if (alive) {
      GameObject& p = *playerObject;
      consider(p, nullptr, p.transform().position() + p.transform().up() * targetEyeHeight);
    }
  }
  if (side_ != Side::Neutral) {
    const Side foe = side_ == Side::Alien ? Side::Friend : Side::Alien;
    for (NpcBrain* b : g_brains) {
      if (b == this || b->side_ != foe || b->state == Dead) continue;
      consider(b->object(), b, b->eye());
    }
  }
  sees_ = best != nullptr;
  // With nobody in sight, the target, its last position and the time of that sighting are kept,
  // which is what think needs to go on chasing from memory.
  if (!best) return;
  set_target(best, best_brain);
  lastSeenPosition = best->transform().position();
  if (best_brain) lastSeenPosition.y += best_brain->eyeHeight * 0.75f;
  last_seen_time_ = time::now();
}

void NpcBrain::think() {
  // is_set also catches a target that has been destroyed, so its leftovers are cleared before a
  // new choice is made.
  if (target.is_set() && !target_alive()) set_target(nullptr, nullptr);
  pick_target();
  const double now = time::now();
  const int before = state;
  if (target) {
    const float d = glm::distance(transform().position(), lastSeenPosition);
    // An escort holds fire until the foe is within the shorter range: with attackRange 30 and
    // engageRange 15 it attacks from 15.
    const float reach = creature_     ? meleeRange
                        : escorting() ? std::min(attackRange, engageRange)
                                      : attackRange;
    // In sight and in reach means Attack; too far, or lost for no longer than memoryTime, means
    // Chase; after that the target is forgotten and the block below picks a peaceful state.
    if (sees_ && d <= reach)
      state = Attack;
    else if (now - last_seen_time_ <= memoryTime)
      state = Chase;
    else
      set_target(nullptr, nullptr);
  }
  if (!target) {
    const bool roams = !patrolPoints.empty() || patrolRadius > 0 || (side_ == Side::Friend && playerObject);
    state = roams ? Patrol : Idle;
  }
  // Asks whether the routine runs rather than whether the state changed, so an attack ended by
  // StopBrainRoutines resumes at the next think.
  if (state == Attack && !routine_running("attack")) start_routine("attack", attack_routine());
  if (state != Attack && before == Attack) {
    stop_routine("attack");
    if (creature_) {
      if (auto anim = animator; anim && attack_param_ >= 0) anim->set_parameter(attack_param_, 0);
    }
  }
}

// escort_point and in_line_of_fire use playerObject without a check, so call them only after this
// has returned true.
bool NpcBrain::escorting() const {
  return escort && side_ == Side::Friend && playerObject && playerObject->active_in_hierarchy();
}

vec3 NpcBrain::escort_point() const {
  const Transform& p = playerObject->transform();
  const vec3 ahead = glm::normalize(flat(p.forward()) + vec3(1e-6f, 0, 0));
  const vec3 right(ahead.z, 0, -ahead.x);
  // With followDistance 4 and the player facing +z, the place is 4 units behind and 3 to the side.
  return p.position() - ahead * followDistance + right * (escort_side_ * followDistance * 0.75f);
}

bool NpcBrain::in_line_of_fire() const {
  const Transform& p = playerObject->transform();
  const vec3 ahead = glm::normalize(flat(p.forward()) + vec3(1e-6f, 0, 0));
  const vec3 right(ahead.z, 0, -ahead.x);
  const vec3 v = flat(transform().position() - p.position());
  // At 10 units ahead of the player the corridor reaches 2.4 to either side, from 1.2 plus a tenth
  // and a bit per unit.
  const float along = glm::dot(v, ahead), across = std::abs(glm::dot(v, right));
  // A corridor a little wider than a body, widening with distance as aim wanders.
  return along > -0.5f && along < sightRange && across < 1.2f + along * 0.12f;
}

// Uses agent_ unchecked, so agent_ok must have passed. A path is kept while the goal stays within
// kReplanMove of the one last requested, so slow drift adds up and is caught in the end; requests
// are at least kReplanTime apart.
void NpcBrain::go(vec3 where, float speed) {
  agent_->speed = speed;
  agent_->Resume();
  const double now = time::now();
  if (has_goal_ && glm::distance(where, goal_) < kReplanMove && agent_->has_path()) return;
  if (now < next_path_) return;
  next_path_ = now + kReplanTime;
  goal_ = where;
  has_goal_ = agent_->SetDestination(where);
}

void NpcBrain::face(vec3 point, float dt) {
  const vec3 way = flat(point - transform().position());
  if (glm::length(way) < 1e-3f) return;
  const quat want = look_rotation(glm::normalize(way));
  const quat now = transform().rotation();
  const float angle = glm::degrees(glm::angle(glm::normalize(glm::inverse(now) * want)));
  if (angle < 0.5f) {
    transform().set_rotation(want);
    return;
  }
  // Turning by a share of the remaining angle keeps the rate steady: at 180 degrees a second, a
  // 0.02 s frame covers 3.6 degrees, which is 0.1 of a 36 degree turn.
  const float k = std::min(1.0f, aimTurnSpeed * dt / angle);
  transform().set_rotation(glm::slerp(now, want, k));
}

void NpcBrain::move() {
  const float dt = time::delta();
  // Comes before the agent check so that a fighter without a NavAgent still turns to its target.
  if (state == Attack || (state == Chase && sees_)) face(lastSeenPosition, dt);
  if (!agent_ok()) return;
  const vec3 here = transform().position();
  if (escorting() && state != Dead) {
    // Out of the player's way first; otherwise an escort that is not shooting keeps its place
    // behind the player rather than running after what it saw.
    const bool blocking = in_line_of_fire();
    // Standing in the player's way moves an escort even in Attack, and its attack routine goes on
    // meanwhile. Unblocked, an attacking escort falls through to the switch and stops.
    if (blocking || state == Chase || state == Patrol) {
      const vec3 spot = escort_point();
      const float d = glm::distance(flat(here), flat(spot));
      if (blocking || d > kArrived + agent_->radius)
        go(spot, blocking || d > 3 * followDistance ? runSpeed : walkSpeed);
      else {
        agent_->Stop();
        has_goal_ = false;
      }
      return;
    }
  }
  switch (state) {
    case Attack:
      agent_->Stop();
      has_goal_ = false;
      break;
    case Chase:
      go(lastSeenPosition, runSpeed);
      // Reached where the target was, or as near as the ground allows, and it is not there.
      if (!sees_ && (glm::distance(flat(here), flat(lastSeenPosition)) < kArrived + agent_->radius ||
                     (has_goal_ && agent_->remaining_distance() < kArrived)))
        last_seen_time_ = -1e9;
      break;
    case Patrol: {
      if (side_ == Side::Friend && playerObject && patrolPoints.empty()) {
        const vec3 p = playerObject->transform().position();
        const float d = glm::distance(flat(here), flat(p));
        // Between 0.7 and 1 followDistance nothing changes, which prevents starting and stopping
        // at the boundary: at 4 units it sets off beyond 4 and halts under 2.8.
        if (d > followDistance)
          go(p, d > 3 * followDistance ? runSpeed : walkSpeed);
        else if (d < followDistance * 0.7f) {
          agent_->Stop();
          has_goal_ = false;
        }
        break;
      }
      const double now = time::now();
      if (now < patrol_until_) {
        agent_->Stop();
        break;
      }
      if (!has_goal_) {
        vec3 next = home_;
        if (!patrolPoints.empty()) {
          // The index only counts up on arrival, so it is wrapped here, which also fits a list
          // that has become shorter. An empty entry sends the fighter home.
          patrol_index_ %= static_cast<int>(patrolPoints.size());
          if (const auto& p = patrolPoints[patrol_index_]) next = p->transform().position();
        } else {
          const float a = random::range(0.0f, 6.2831853f), r = random::range(0.3f, 1.0f) * patrolRadius;
          next = home_ + vec3(std::cos(a) * r, 0, std::sin(a) * r);
        }
        // Lifts the wait between path requests. Otherwise go could return without asking, and the
        // missing goal below would be taken for unreachable ground.
        next_path_ = 0;
        go(next, walkSpeed);
        if (!has_goal_) patrol_until_ = now + patrolWait;  // nowhere to go from here: wait and try again
      } else if (agent_->remaining_distance() < kArrived) {
        has_goal_ = false;
        ++patrol_index_;
        patrol_until_ = now + patrolWait;
      } else {
        agent_->Resume();
      }
      break;
    }
    default:
      agent_->Stop();
      has_goal_ = false;
      break;
  }
}

Routine NpcBrain::attack_routine() {
  // The delay varies by 30 percent either way: a reactionTime of 0.5 gives 0.35 to 0.65 seconds
  // before the first attack.
  co_await seconds(reactionTime * random::range(0.7f, 1.3f));
  // The loop has no end of its own; think stops it on leaving Attack. State and sight are tested
  // each round because both can change during the wait.
  while (true) {
    if (state == Attack && sees_) attack_once();
    co_await seconds(attackInterval + random::range(0.0f, attackJitter));
  }
}

void NpcBrain::attack_once() {
  if (!creature_) {
    // Only a gunner roughly facing its target pulls the trigger.
    const vec3 way = flat(lastSeenPosition - transform().position());
    if (glm::length(way) > 1e-3f &&
        glm::dot(glm::normalize(way), glm::normalize(flat(transform().forward()) + vec3(1e-6f, 0, 0))) <
            std::cos(glm::radians(kAimCone)))
      return;
  }
  ++attacks_;
  if (creature_) {
    if (!cues_bound_) bind_cues();
    // A creature whose animator has an "Attack" parameter gets that cue; one without it has its
    // attack state switched on instead, which think resets when the attack ends.
    if (auto anim = animator; anim && cue_ids_[static_cast<int>(Cue::Attack)] >= 0) {
      cue(Cue::Attack);
    } else if (anim) {
      if (attack_param_ >= 0 && anim.get() == animator.get())
        anim->set_parameter(attack_param_, 1);
      else
        anim->SetBool("IsAttackState", true);
    }
    // The extra half unit allows for a target that drew back since think measured it: with
    // meleeRange 2 a strike still lands at 2.5. Damage is dealt at once, without waiting for the
    // animation.
    if (meleeDamage > 0 && target &&
        glm::distance(transform().position(), lastSeenPosition) <= meleeRange + 0.5f) {
      DamageInfo hit;
      hit.amount = meleeDamage;
      hit.direction = glm::normalize(flat(lastSeenPosition - transform().position()) + vec3(1e-6f, 0, 0));
      hit.attacker_position = transform().position();
      hit.attacker = object_ref();
      hit.melee = true;
      kit::deliver(*target, hit);
    }
    return;
  }
  // Looked up again for each attack, so a weapon replaced or destroyed since the last one leaves
  // no stale pointer.
  weapon_ = kit::find_weapon(object());
  if (!weapon_) {
    log::error(str("NpcBrain on ", object().path(), ": attacks with no gunner (an NpcWeapon) on the object"));
    return;
  }
  weapon_->Fire();
}

void NpcBrain::OnDamaged(const DamageInfo& hit) {
  // A fighter that already sees a foe is not drawn away by a hit from another.
  if (state == Dead || sees_ || !hit.attacker) return;
  GameObject& who = *hit.attacker;
  NpcBrain* brain = nullptr;
  if (auto b = who.get_component<NpcBrain>()) brain = b.get();
  const bool foe = brain ? brain->side_ != side_ && brain->side_ != Side::Neutral
                         : side_ == Side::Alien && playerObject.get() == &who;
  if (!foe) return;
  set_target(&who, brain);
  lastSeenPosition = who.transform().position();
  if (brain) lastSeenPosition.y += brain->eyeHeight * 0.75f;
  last_seen_time_ = time::now();
  // The attacker becomes the target without a sight check. As it is now a chased target, the think
  // due at once can see it outside the field of view, so a shot from behind turns the fighter
  // round.
  state = Chase;
  next_think_ = time::now();  // look round at once
}

void NpcBrain::bind_cues() {
  // The order has to match the values of Cue, which index cue_ids_.
  static const char* const kNames[] = {"Hit", "Shoot", "Reload", "Attack"};
  for (int i = 0; i < 4; ++i) cue_ids_[i] = animator ? animator->parameter_id(kNames[i]) : -1;
  death_param_ = animator ? animator->parameter_id("IsDeath") : -1;
  variant_param_ = animator ? animator->parameter_id("DeathVariant") : -1;
  // Ids are looked up once, on first use, so an animator assigned after that would be driven with
  // the old one's ids.
  cues_bound_ = true;
}

void NpcBrain::cue(Cue c) {
  if (!cues_bound_) bind_cues();
  const int id = cue_ids_[static_cast<int>(c)];
  if (id >= 0 && animator.alive()) animator->set_parameter(id, 1);
}

bool NpcBrain::play_death() {
  // Returns false when there is no death parameter or neither clip, so the caller knows that
  // nothing was started.
  if (!cues_bound_) bind_cues();
  if (death_param_ < 0 || !animator.alive()) return false;
  Animator& a = *animator;
  const bool has_a = a.has_model_clip("death_a"), has_b = a.has_model_clip("death_b");
  if (!has_a && !has_b) return false;
  int variant = has_a ? 0 : 1;
  if (has_a && has_b) variant = random::range(0, 1, random::Top::Included);
  // The variant goes in before the death flag, so it is already chosen when the flag takes effect.
  if (variant_param_ >= 0) a.set_parameter(variant_param_, static_cast<float>(variant));
  a.set_parameter(death_param_, 1);
  return true;
}

void NpcBrain::Die() {
  // Set before disabling, so that pick_target in other brains skips this one and a later enable
  // does not list it again.
  state = Dead;
  sees_ = false;
  stop_all_routines();
  if (agent_ && agent_->is_active_and_enabled()) agent_->Stop();
  set_enabled(false);
}

}  // namespace mf
