// Fighters' damage and death: who is immune, what a death does, and that the body goes away.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit_ai_support.h"

namespace mf::test {
// Hits EnemyHealth directly on fighters built by the fixture, then reads what follows in the
// components beside it: the brain's state and target, the agent, the gunner, the static kill count
// and the life of the object itself. hit_of makes the plain hit, and a test fills in the attacker
// fields only where the reaction depends on them. PlayerDummy is declared in a header that several
// test sources include, so its registration is kept in this one.
MF_REGISTER(PlayerDummy)

namespace {

DamageInfo hit_of(float amount) {
  DamageInfo h;
  h.amount = amount;
  h.direction = vec3(1, 0, 0);
  return h;
}

TEST_F(FightTest, DamageCountsDownAndTheKillIsCountedOnceByTag) {
  floor();
  struct Case {
    const char* tag;
    int counted;
  };
  const Case cases[] = {{"Robot", 1}, {"Creature", 1}, {"Untagged", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // The count is static and SetUp clears it once per test, so each case has to start it again
    // from zero.
    EnemyHealth::enemyCount = 0;
    auto o = fighter({.name = "F", .tag = c.tag, .pos = vec3(0, 0, 5)});
    frames(1);
    health(o).ApplyDamage(hit_of(30));
    EXPECT_FLOAT_EQ(health(o).hitPoints, 70);
    EXPECT_FALSE(health(o).dead);
    EXPECT_TRUE(brain(o).enabled());
    // 100 - 30 - 70 leaves exactly 0, and that already counts as dead.
    health(o).ApplyDamage(hit_of(70));
    EXPECT_TRUE(health(o).dead);
    EXPECT_EQ(EnemyHealth::enemyCount, c.counted);
    // The dead take nothing more and are not counted again.
    health(o).ApplyDamage(hit_of(50));
    // The plain float overload is tried as well as the DamageInfo one, since both have to refuse a
    // dead fighter.
    health(o).ApplyDamage(50.0f);
    EXPECT_FLOAT_EQ(health(o).hitPoints, 0);
    EXPECT_EQ(EnemyHealth::enemyCount, c.counted);
    EXPECT_EQ(brain(o).state, NpcBrain::Dead);
    EXPECT_FALSE(brain(o).enabled());
    EXPECT_FALSE(o->get_component<NavAgent>()->enabled());
    EXPECT_FALSE(o->get_component<KitGunner>()->enabled());
    destroy(o);
    frames(1);
  }
}

TEST_F(FightTest, FriendsAndBadAmountsTakeNoDamage) {
  floor();
  auto friend_ = fighter({.name = "Friend1", .tag = "Friend", .pos = vec3(0, 0, 5)});
  auto alien = fighter({.name = "Alien", .pos = vec3(5, 0, 5)});
  frames(1);
  health(friend_).ApplyDamage(hit_of(1000));
  EXPECT_FLOAT_EQ(health(friend_).hitPoints, 100);
  EXPECT_FALSE(health(friend_).dead);
  // NaN fails every comparison, so a test like "amount <= 0" alone would let it through and spoil
  // the hit points.
  for (float bad :
       {-20.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    health(alien).ApplyDamage(hit_of(bad));
    EXPECT_FLOAT_EQ(health(alien).hitPoints, 100) << bad;
  }
}

TEST_F(FightTest, TheDeadFallAndAreGoneFromTagQueriesWithinTwoSeconds) {
  floor();
  auto a = fighter({.name = "A", .pos = vec3(0, 0, 0)});
  auto b = fighter({.name = "B", .pos = vec3(4, 0, 0)});
  frames(2);
  EXPECT_EQ(GameObject::find_all_with_tag("Robot").size(), 2u);
  DamageInfo h = hit_of(500);
  h.direction = vec3(0, 0, 1);
  health(a).ApplyDamage(h);
  seconds(0.6);
  // Tipped over along the shot: its up axis now points mostly along +z.
  EXPECT_GT(a->transform().up().z, 0.8f);
  EXPECT_EQ(GameObject::find_all_with_tag("Robot").size(), 2u);  // the body lies there a moment
  // 0.6 + 1.45 = 2.05 s since the hit, just past the two seconds.
  seconds(1.45);
  EXPECT_FALSE(a.alive());
  const auto left = GameObject::find_all_with_tag("Robot");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], b);
}

TEST_F(FightTest, AHitWakesTheFighterAndTurnsItOnTheShooter) {
  floor();
  auto p = player(vec3(-12, 0, 0));
  // Faces away from the player, who is outside its cone.
  auto a = fighter({.name = "A", .pos = vec3(0, 0, 0), .yaw = 90});
  frames(5);
  EXPECT_EQ(brain(a).target, nullptr);
  DamageInfo h = hit_of(10);
  h.attacker = p;
  h.attacker_position = p->transform().position();
  h.from_player = true;
  health(a).ApplyDamage(h);
  // No frame has run since the hit, so the target is taken inside ApplyDamage and not by a later
  // look around.
  EXPECT_EQ(brain(a).target, p);
  ASSERT_TRUE(run_until([&] { return brain(a).state == NpcBrain::Attack; }, 3));
  frames(45);
  // Yaw 90 starts with forward.x at +1; below -0.9 is within about 26 degrees of facing the
  // player.
  EXPECT_LT(a->transform().forward().x, -0.9f);  // turned round
}

}  // namespace
}  // namespace mf::test
