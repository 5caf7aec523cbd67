// Hit zones (multipliers, head-shots, the corpse rule, a zone without a brain), the melee
// attackers and the boundary wall.
#include <gtest/gtest.h>

#include "combat/location_damage.h"
#include "combat/melee.h"
#include "combat_fixture.h"
#include "platform/animation.h"
#include "platform/kit/damage.h"

namespace mf::test {
namespace {

// Checks what a body zone makes of a hit, how the two melee attackers drain the player, and when
// the boundary warning shows. A zone scales the hit, passes it on to the health of its brain's
// fighter and then decides whether it was a head-shot. The melee attackers are started by a
// trigger entry and take points from the controller frame by frame. headshotCount is static, so
// the zone fixture sets it back to 0 for each test.
constexpr char kNoBrainLine[] =
    "<color=red>LocationDamage:</color> NPC body part hit without reference to its main AI script component, "
    "please set reference in inspector.";

class ZoneTest : public CombatTest {
 public:
  void SetUp() override {
    CombatTest::SetUp();
    LocationDamage::headshotCount = 0;
    alien = fighter("Alien", vec3(0, 0, 0));
    auto head_obj = GameObject::create("Head", alien);
    head_obj->transform().set_local_position(vec3(0, 1.7f, 0));
    head = head_obj->add_component<LocationDamage>();
    head->brain = alien->get_component<NpcBrain>();
    head->damageMultiplier = 2;
    auto clip = std::make_shared<AudioClip>();
    clip->samples.assign(4800, 0.5f);
    // The clip is what makes this zone a head: without it a kill is not counted, as the
    // no_head_clip row shows.
    head->headShot = Ref<AudioClip>(clip);
    alien->set_active(true);
    health = alien->get_component<EnemyHealth>();
  }
  // The zone stands at (0, 1.7, 0); an attacker that far away along x.
  static vec3 from(float distance) { return vec3(distance, 1.7f, 0); }

  Ref<GameObject> alien;
  Ref<LocationDamage> head;
  Ref<EnemyHealth> health;
};

// The player's 10 is doubled and takes 100 to 80; the same 10 from elsewhere takes 80 to 70.
TEST_F(ZoneTest, PlayerHitsAreMultipliedAndOthersPassUnchanged) {
  head->ApplyDamage(10, vec3(0), from(5), player, true, false);
  EXPECT_FLOAT_EQ(health->hitPoints, 80);
  head->ApplyDamage(10, vec3(0), from(5), {}, false, false);
  EXPECT_FLOAT_EQ(health->hitPoints, 70);
}

TEST_F(ZoneTest, ThePlayersFirearmPathReachesTheZone) {
  // What the kit's weapons do with whatever they strike.
  DamageInfo shot;
  shot.amount = 10;
  shot.attacker_position = from(5);
  shot.from_player = true;
  ASSERT_TRUE(kit::deliver(head->object(), shot));
  EXPECT_FLOAT_EQ(health->hitPoints, 80);
}

// The zone's red marker must survive the plain report that follows in the same frame: it stays red
// and at 56, which is 1.4 times its own 40. A frame later that precedence is over, and a plain
// report restores size and colour.
TEST_F(ZoneTest, TheHeadsHitMarkerIsRedderAndLargerAndOutranksTheShotsOwn) {
  auto marker = GameObject::create("Hit Marker")->add_component<Image>();
  marker->object().add_component<UiRect>()->sizeDelta = vec2(40, 40);
  controller->hitMarker = marker;
  frames(1);  // the controller takes the marker's own size and colour at its start
  const auto rect = marker->object().get_component<UiRect>();
  head->ReceiveDamage([] {
    DamageInfo shot;
    shot.amount = 1;
    shot.from_player = true;
    return shot;
  }());
  controller->ShowHitMarker();  // the shot's own report, after its zone's
  EXPECT_GT(marker->color.r, 0.9f);
  EXPECT_LT(marker->color.g, 0.3f) << "the head's marker is red";
  EXPECT_FLOAT_EQ(rect->sizeDelta.x, 56);
  frames(1);
  controller->ShowHitMarker();
  EXPECT_GT(marker->color.g, 0.9f) << "a body hit has the marker's own colour";
  EXPECT_FLOAT_EQ(rect->sizeDelta.x, 40);
  health->hitPoints = 0;
  frames(1);
  head->ReceiveDamage([] {
    DamageInfo shot;
    shot.amount = 1;
    shot.from_player = true;
    return shot;
  }());
  EXPECT_GT(marker->color.g, 0.9f) << "a corpse's head marks nothing";
}

struct HeadShotCase {
  const char* what;
  float distance;
  bool player;
  bool explosion;
  bool clip;
  int counted;
};

class HeadShotTest : public ZoneTest, public ::testing::WithParamInterface<HeadShotCase> {};

TEST_P(HeadShotTest, KillingHeadHitsCountOnlyCloseFromThePlayer) {
  const HeadShotCase& c = GetParam();
  if (!c.clip) head->headShot = {};
  // The player object is passed as the attacker in every row, so not_player differs by the flag
  // alone. 500 kills with or without the multiplier, which leaves the count as the question.
  head->ApplyDamage(500, vec3(0), from(c.distance), player, c.player, c.explosion);
  EXPECT_LE(health->hitPoints, 0) << "the damage is applied either way";
  EXPECT_EQ(LocationDamage::headshotCount, c.counted);
  EXPECT_EQ(head->headShotState, c.counted == 1);
}

// The first row meets every condition and each later row breaks one. The range limit excludes its
// end: 14.9 counts and 15 does not.
INSTANTIATE_TEST_SUITE_P(Zone, HeadShotTest,
                         ::testing::Values(HeadShotCase{"close", 14.9f, true, false, true, 1},
                                           HeadShotCase{"at_range", 15, true, false, true, 0},
                                           HeadShotCase{"explosion", 3, true, true, true, 0},
                                           HeadShotCase{"not_player", 3, false, false, true, 0},
                                           HeadShotCase{"no_head_clip", 3, true, false, false, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

TEST_F(ZoneTest, AZoneScoresOncePerEnablementAndCountsAnAlreadyDeadBody) {
  // 20 doubled leaves 60 of 100. 50 doubled then kills and scores, and the same hit again does
  // not.
  head->ApplyDamage(20, vec3(0), from(3), player, true, false);
  EXPECT_EQ(LocationDamage::headshotCount, 0) << "not a kill";
  head->ApplyDamage(50, vec3(0), from(3), player, true, false);
  EXPECT_EQ(LocationDamage::headshotCount, 1);
  head->ApplyDamage(50, vec3(0), from(3), player, true, false);
  EXPECT_EQ(LocationDamage::headshotCount, 1) << "already scored";
  // Switching the zone off and on clears its scored state. A hit of 1 then scores on the dead
  // body, because the zone asks whether the fighter is dead after the hit, not whether this hit
  // killed it.
  head->set_enabled(false);
  head->set_enabled(true);
  head->ApplyDamage(1, vec3(0), from(3), player, true, false);
  EXPECT_EQ(LocationDamage::headshotCount, 2) << "a dead body's head, after the zone was enabled again";
}

TEST_F(ZoneTest, AZoneWithoutABrainLogsAndIgnoresTheHit) {
  // Without a brain the zone has no way to the health component, so even 500 leaves it at 100.
  head->brain = {};
  head->ApplyDamage(500, vec3(0), from(3), player, true, false);
  EXPECT_TRUE(logged(kNoBrainLine));
  EXPECT_FLOAT_EQ(health->hitPoints, 100);
  EXPECT_EQ(LocationDamage::headshotCount, 0);

  // Emptied so that the second check cannot be met by the line logged above.
  errors.clear();
  auto mind = GameObject::create("Mind");  // a brain whose fighter has no receiver
  head->brain = mind->add_component<NpcBrain>();
  head->ApplyDamage(500, vec3(0), from(3), player, true, false);
  EXPECT_TRUE(logged(kNoBrainLine));
}

// A living zone stops colliding with a corpse's zone: dropped on the living one, the corpse's
// part falls through; a living part stays on top.
TEST_F(ZoneTest, ALivingZoneLetsACorpsesZonePassThrough) {
  // The living part goes first and shows that the ball does rest on the ledge; without that, its
  // fall in the corpse round would prove nothing.
  for (bool corpse : {false, true}) {
    SCOPED_TRACE(corpse);
    auto ledge = box("Ledge", vec3(20, 5, 0), vec3(2, 0.2f, 2));
    auto living = ledge->add_component<LocationDamage>();
    living->brain = alien->get_component<NpcBrain>();
    alien->get_component<NpcBrain>()->set_enabled(true);
    // The last argument is the one thing that differs between the rounds. This fighter stands at x
    // 40, clear of the ledge at x 20, and takes part only through the brain given to the ball.
    auto other = fighter("Other", vec3(40, 0, 0), "Robot", !corpse);
    other->set_active(true);
    auto part = ball("Part", vec3(20, 6, 0), 0.3f);
    part->add_component<LocationDamage>()->brain = other->get_component<NpcBrain>();
    // Long enough for the ball to drop from 6: above 5 it rests on the ledge, below 4.5 it has
    // gone through.
    seconds(2);
    if (corpse) {
      EXPECT_LT(part->transform().position().y, 4.5f);
    } else {
      EXPECT_GT(part->transform().position().y, 5);
    }
    destroy(ledge);
    destroy(part);
    destroy(other);
    frames(1);
  }
}

class MeleeTest : public CombatTest {
 public:
  void SetUp() override {
    CombatTest::SetUp();
    pain = GameObject::create("Pain");
    controller->painOverlay = pain;
    pain->set_active(false);
    creature = fighter("Creature", vec3(0, 0, 5), "Creature");
    anim = creature->add_component<Animator>();
    AnimParam attack, death;
    attack.name = "IsAttackState";
    attack.type = "bool";
    death.name = "IsDeath";
    death.type = "bool";
    anim->parameters = {attack, death};
  }
  Ref<GameObject> pain, creature;
  Ref<Animator> anim;
};

// The drain goes by frames, not by time: 60 frames at 0.3 take 18 of 100 points. After the exit,
// 30 more frames would be worth another 9, but the points stay at 82.
TEST_F(MeleeTest, ClawDrainsPointThreeAFrameUntilAnyBodyLeaves) {
  auto claw = creature->add_component<DamageScript>();
  claw->anim = anim;
  creature->set_active(true);
  frames(1);
  EXPECT_EQ(DamageScript::instance.get(), claw.get());

  auto friend_obj = fighter("Friend", vec3(3, 0, 0), "Friend");
  claw->on_trigger_enter(contact_with(friend_obj));
  EXPECT_FALSE(claw->triggered) << "only the player starts the attack";
  claw->on_trigger_enter(contact_with(player));
  EXPECT_TRUE(anim->GetBool("IsAttackState"));
  frames(60);
  EXPECT_NEAR(controller->hitPoints, 100 - 18, 1e-3f);
  EXPECT_TRUE(pain->active_self());

  claw->on_trigger_exit(contact_with(friend_obj));  // another body leaves, the player stays inside
  EXPECT_FALSE(claw->triggered);
  EXPECT_FALSE(pain->active_self());
  EXPECT_FALSE(anim->GetBool("IsAttackState"));
  frames(30);
  EXPECT_NEAR(controller->hitPoints, 82, 1e-3f);
}

TEST_F(MeleeTest, ClawPlaysTheDeathOnceItsOwnHealthIsSpent) {
  auto claw = creature->add_component<DamageScript>();
  claw->anim = anim;
  creature->set_active(true);
  frames(1);
  claw->on_trigger_enter(contact_with(player));
  // The creature is hurt directly and not through the claw, which finds the health spent on the
  // next frame and swaps the attack bool for the death one.
  creature->get_component<EnemyHealth>()->ApplyDamage(1000);
  frames(1);
  EXPECT_TRUE(anim->GetBool("IsDeath"));
  EXPECT_FALSE(anim->GetBool("IsAttackState"));
}

TEST_F(MeleeTest, SecondAttackerKillsThePlayerAndStops) {
  auto pain_img_obj = GameObject::create("PainImage");
  auto pain_img = pain_img_obj->add_component<Image>();
  pain_img_obj->set_active(false);
  auto biter = creature->add_component<EnemiesScript>();
  biter->anim = anim;
  biter->painObj = pain_img;
  biter->target = player;
  creature->set_active(true);
  frames(1);
  // Chosen to fall between whole steps of 0.3: nine frames take 2.7 and leave 0.25, and the tenth
  // goes below zero, so rounding cannot move the death to another frame.
  controller->hitPoints = 2.95f;
  biter->on_trigger_enter(contact_with(player));
  EXPECT_TRUE(anim->GetBool("IsAttackState"));
  frames(9);
  EXPECT_NEAR(controller->hitPoints, 0.25f, 1e-3f);
  EXPECT_TRUE(biter->triggered);
  frames(1);
  EXPECT_TRUE(controller->dead());
  EXPECT_FALSE(biter->triggered);
  EXPECT_TRUE(pain_img_obj->active_self()) << "shown on the frame of death too";
  const float left = controller->hitPoints;
  frames(5);
  EXPECT_FLOAT_EQ(controller->hitPoints, left) << "no drain after the death";
  const vec3 to = glm::normalize(player->transform().position() - creature->transform().position());
  // A dot product above 0.99 puts the facing within about 8 degrees of the target.
  EXPECT_GT(glm::dot(creature->transform().forward(), to), 0.99f) << "it faces its target";
  biter->on_trigger_exit(contact_with(player));
  EXPECT_FALSE(pain_img_obj->active_self());
  EXPECT_FALSE(anim->GetBool("IsAttackState"));
}

TEST_F(MeleeTest, SecondAttackerLeavesAnAlreadyDeadPlayerAlone) {
  auto biter = creature->add_component<EnemiesScript>();
  creature->set_active(true);
  frames(1);
  controller->DeathEffects();  // the controller noticed the death first
  // One more drain of 0.3 would take these 0.2 points below zero, so an attacker that ignored the
  // earlier death would show up as a started LoseGame.
  controller->hitPoints = 0.2f;
  biter->on_trigger_enter(contact_with(player));
  frames(1);
  EXPECT_FALSE(biter->triggered);
  EXPECT_FALSE(controller->routine_running("LoseGame")) << "no second death";
}

TEST_F(MeleeTest, BoundaryShowsWhileThePlayerPresses) {
  auto wall = box("Wall", vec3(0, 1, -5), vec3(10, 2, 0.2f));
  auto warn = GameObject::create("Warning");
  warn->set_active(false);
  auto b = wall->add_component<BoundaryCollider>();
  b->Boundary = warn;
  b->on_collision_enter(contact_with(creature));
  EXPECT_FALSE(warn->active_self());
  b->on_collision_enter(contact_with(player));
  EXPECT_TRUE(warn->active_self());
  // The player has not left the wall; the creature's exit alone hides the warning.
  b->on_collision_exit(contact_with(creature));
  EXPECT_FALSE(warn->active_self());
}

}  // namespace
}  // namespace mf::test
