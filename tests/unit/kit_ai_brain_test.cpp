// Fighters' minds: sight, chase, attack, losing a target behind a wall, friends and creatures.
#include <gtest/gtest.h>

#include "kit_ai_support.h"
#include "platform/animation.h"
#include "platform/time.h"

namespace mf::test {
namespace {

TEST_F(FightTest, AFighterSeesChasesAndShootsThenLosesItsTargetBehindAWall) {
  floor();
  // A wall across the whole yard, north of the fighter's line of approach.
  box("Wall", vec3(0, 1.5f, 8), vec3(60, 3, 1));
  auto p = player(vec3(6, 0, 0));
  auto a = fighter({.name = "Alien", .pos = vec3(-30, 0, 0), .yaw = 90});
  brain(a).attackRange = 15;
  // Seen at 36 m, out of reach: it runs in.
  ASSERT_TRUE(run_until([&] { return brain(a).state == NpcBrain::Chase; }, 1));
  EXPECT_EQ(brain(a).target, p);
  EXPECT_EQ(brain(a).targetBrain, nullptr);
  ASSERT_TRUE(run_until([&] { return brain(a).state == NpcBrain::Attack; }, 8));
  const float x_at_attack = a->transform().position().x;
  EXPECT_GT(x_at_attack, -25.0f);
  ASSERT_TRUE(run_until([&] { return dummy(p).hits > 0; }, 4));
  EXPECT_GT(brain(a).attacks(), 0);
  EXPECT_GT(a->get_component<KitGunner>()->shots_fired(), 0);

  // Behind the wall: sight is lost and the burst stops with it; the fighter goes to the wall,
  // finds nobody, and gives the target up.
  p->transform().set_position(vec3(6, 0, 12));
  ASSERT_TRUE(run_until([&] { return !brain(a).sees_target(); }, 1));
  frames(30);
  const int hits_hidden = dummy(p).hits;
  EXPECT_EQ(brain(a).state, NpcBrain::Chase);
  ASSERT_TRUE(run_until([&] { return brain(a).target == nullptr; }, 15));
  EXPECT_EQ(brain(a).state, NpcBrain::Idle);
  EXPECT_EQ(dummy(p).hits, hits_hidden);
  EXPECT_LT(a->transform().position().z, 8.0f);
}

TEST_F(FightTest, WithNoTargetAFighterIdlesAndHoldsFire) {
  floor();
  auto a = fighter({.name = "Alone", .pos = vec3(0, 0, 0)});
  seconds(3);
  EXPECT_EQ(brain(a).state, NpcBrain::Idle);
  EXPECT_EQ(brain(a).target, nullptr);
  EXPECT_EQ(brain(a).attacks(), 0);
  const vec3 at = a->transform().position();
  EXPECT_LT(glm::length(vec3(at.x, 0, at.z)), 0.05f);
  EXPECT_TRUE(errors.empty());
}

TEST_F(FightTest, APlayerOutsideTheConeOrBeyondSightIsNotSeen) {
  floor();
  struct Case {
    vec3 player_pos;
    bool seen;
  };
  const Case cases[] = {
      {vec3(20, 0, 0), true},    // straight ahead
      {vec3(-20, 0, 0), false},  // behind
      {vec3(-2, 0, 2), true},    // behind, but close enough to be heard
      {vec3(60, 0, 0), false},   // beyond sight range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.player_pos.x << "," << c.player_pos.z);
    auto p = player(c.player_pos);
    auto a = fighter({.name = "Watcher", .pos = vec3(0, 0, 0), .yaw = 90, .agent = false, .gunner = false});
    a->get_component<NpcBrain>()->sightRange = 45;
    frames(20);
    EXPECT_EQ(brain(a).target == p, c.seen);
    destroy(a);
    destroy(p);
    frames(1);
  }
}

TEST_F(FightTest, ABrainWithoutAnAgentSaysSoOnceAndStillFights) {
  floor();
  auto p = player(vec3(10, 0, 0));
  auto a = fighter({.name = "Turret", .pos = vec3(0, 0, 0), .agent = false});
  ASSERT_TRUE(run_until([&] { return dummy(p).hits > 0; }, 5));
  int lines = 0;
  for (const auto& e : errors) {
    if (e.find("NpcBrain on /Turret") != std::string::npos && e.find("no NavAgent") != std::string::npos)
      ++lines;
  }
  EXPECT_EQ(lines, 1);
  EXPECT_LT(glm::length(a->transform().position()), 0.05f);
}

TEST_F(FightTest, FriendsFightAliensAndFollowThePlayerWhenNoneIsSeen) {
  floor();
  auto p = player(vec3(0, 0, -20));
  auto f = fighter({.name = "Friend1", .tag = "Friend", .pos = vec3(0, 0, 0), .yaw = 0});
  auto a = fighter({.name = "Alien", .pos = vec3(0, 0, 18), .yaw = 180});
  brain(a).attackRange = brain(f).attackRange = 30;
  // The alien also sees the player far behind; the friend is nearer and is taken first.
  ASSERT_TRUE(run_until([&] { return brain(f).target == a && brain(a).target == f; }, 2));
  EXPECT_EQ(brain(f).targetBrain.get(), &brain(a));
  ASSERT_TRUE(run_until([&] { return health(a).hitPoints < 100 && health(f).hitPoints == 100; }, 6));
  // The alien dies; the friend, with nobody left, walks back to the player.
  health(a).ApplyDamage(1000.0f);
  ASSERT_TRUE(run_until([&] { return brain(f).state == NpcBrain::Patrol; }, 1));
  ASSERT_TRUE(run_until(
      [&] {
        return glm::distance(f->transform().position(), p->transform().position()) < brain(f).followDistance;
      },
      12));
}

// An escort that spawned in front of the player steps out of its line of fire to a place behind it,
// and leaves a far alien to the player (a plain friend shoots it from 18 m, above); a near one it
// fights.
TEST_F(FightTest, AnEscortStepsOutOfTheLineOfFireAndLeavesFarAliensToThePlayer) {
  floor();
  auto p = player(vec3(0, 0, -10));
  auto f = fighter({.name = "Friend1", .tag = "Friend", .pos = vec3(0, 0, -4), .yaw = 0});
  auto a = fighter({.name = "Alien", .pos = vec3(0, 0, 14), .yaw = 180});
  brain(f).escort = true;
  brain(f).attackRange = 30;
  brain(f).engageRange = 12;
  frames(240);
  const vec3 v = f->transform().position() - p->transform().position();
  EXPECT_FALSE(v.z > -0.5f && std::abs(v.x) < 1.2f + v.z * 0.12f) << v.x << ", " << v.z;
  EXPECT_LT(v.z, 0.0f);
  EXPECT_EQ(brain(f).attacks(), 0);
  a->transform().set_position(vec3(3, 0, -5));
  ASSERT_TRUE(run_until([&] { return brain(f).attacks() > 0; }, 4));
  EXPECT_TRUE(errors.empty());
}

TEST_F(FightTest, AMeleeCreatureRaisesItsAttackStateInsteadOfShooting) {
  floor();
  auto p = player(vec3(6, 0, 0));
  auto c = fighter({.name = "Creature", .tag = "Creature", .pos = vec3(0, 0, 0), .gunner = false});
  // The animator's parameters are read when it wakes, so it is made on a body that is switched on after.
  auto body = GameObject::create("Body", c);
  body->set_active(false);
  auto anim = body->add_component<Animator>();
  anim->parameters.push_back({"IsAttackState", "bool", 0});
  body->set_active(true);
  brain(c).animator = anim;
  brain(c).meleeDamage = 5;
  ASSERT_TRUE(run_until([&] { return anim->GetBool("IsAttackState"); }, 6));
  EXPECT_GT(dummy(p).taken, 0.0f);
  EXPECT_LT(glm::distance(c->transform().position(), p->transform().position()), brain(c).meleeRange + 0.6f);
  // The player steps out of reach and out of sight: the attack state drops.
  p->transform().set_position(vec3(40, 0, 40));
  ASSERT_TRUE(run_until([&] { return !anim->GetBool("IsAttackState"); }, 2));
  EXPECT_TRUE(errors.empty());
}

TEST_F(FightTest, AMeleeCreatureWithAnAttackClipPlaysItOnEachStrike) {
  floor();
  auto p = player(vec3(6, 0, 0));
  auto c = fighter({.name = "Creature", .tag = "Creature", .pos = vec3(0, 0, 0), .gunner = false});
  auto body = GameObject::create("Body", c);
  body->set_active(false);
  auto anim = body->add_component<Animator>();
  anim->parameters = {{"IsAttackState", "bool", 0}, {"Attack", "trigger", 0}};
  AnimStateDef idle, attack;
  idle.name = "Idle";
  idle.clip = {"idle", 1, true, {}, {}};
  attack.name = "Attack";
  attack.clip = {"attack", 0.5f, false, {}, {}};
  anim->states = {idle, attack};
  anim->transitions = {{"Idle", "Attack", {{"Attack", "If", 0}}, 0.1f, -1}, {"Attack", "Idle", {}, 0.1f, 1}};
  body->set_active(true);
  brain(c).animator = anim;
  brain(c).meleeDamage = 5;
  ASSERT_TRUE(run_until([&] { return anim->playingState == "Attack"; }, 6));
  EXPECT_GT(dummy(p).taken, 0.0f);
  EXPECT_FALSE(anim->GetBool("IsAttackState")) << "the trigger stands for the state";
  // Back to idle between strikes, and the next strike plays it again.
  ASSERT_TRUE(run_until([&] { return anim->playingState == "Idle"; }, 2));
  const int strikes = brain(c).attacks();
  ASSERT_TRUE(run_until([&] { return anim->playingState == "Attack"; }, 3));
  EXPECT_GT(brain(c).attacks(), strikes);
  EXPECT_TRUE(errors.empty());
}

TEST_F(FightTest, StoppedRoutinesHoldTheBrainForTheFrame) {
  floor();
  auto p = player(vec3(10, 0, 0));
  auto a = fighter({.name = "Alien", .pos = vec3(0, 0, 0)});
  ASSERT_TRUE(run_until([&] { return brain(a).state == NpcBrain::Attack; }, 2));
  const int before = brain(a).attacks();
  // Stopped every frame (what the mission does while won): no attack comes.
  for (int i = 0; i < 180; ++i) {
    brain(a).StopBrainRoutines();
    frames(1);
  }
  EXPECT_EQ(brain(a).attacks(), before);
  EXPECT_FALSE(brain(a).routine_running("attack"));
  ASSERT_TRUE(run_until([&] { return brain(a).attacks() > before; }, 4));  // and fights on once released
}

}  // namespace
}  // namespace mf::test
