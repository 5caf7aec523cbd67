// The enemy gunner: where it aims, what its ray takes, what each layer's receiver gets, bursts,
// the magazine and the muzzle flash.
#include <gtest/gtest.h>

#include <set>

#include "combat/location_damage.h"
#include "combat/npc_attack.h"
#include "combat_fixture.h"
#include "platform/kit/props.h"
#include "platform/render.h"
#include "platform/time.h"

namespace mf::test {
namespace {

// Builds a gunner whose brain does not think and fires it by hand, so each test decides where the
// target was last seen and when a shot falls. The shared path is gunner() to make it inactive,
// field changes, go() to wake it, then a written lastSeenPosition and a shot. FireOneShot takes
// one shot at once, while Fire starts an attack that may run on over the following frames. Aim,
// hits, damage and ammunition are then read back from the gunner, and the effects of a shot from
// the receivers, the player's ImpactEffects and the audio engine.
class GunnerTest : public CombatTest {
 public:
  // A gunner at pos looking down +z; the fighter is activated after set-up.
  Ref<NPCAttack> gunner(vec3 pos = vec3(0), bool flash = true) {
    auto o = fighter("Gunner", pos);
    auto g = o->add_component<NPCAttack>();
    auto src = o->add_component<AudioSource>();
    src->playOnAwake = false;
    // Without a flash, muzzleFlash stays unset, which is a supported set-up: the gunner then fires
    // without a tracer.
    if (flash) {
      auto f = GameObject::create("Flash", o);
      f->transform().set_local_position(vec3(0.3f, 1.4f, 0.6f));
      g->muzzleFlash = f->add_component<MeshRenderer>();
    }
    return g;
  }
  static void go(const Ref<NPCAttack>& g) { g->object().set_active(true); }
  // Dereferences without a check, which holds because fighter() gives every gunner built here a
  // brain.
  static NpcBrain& brain_of(const Ref<NPCAttack>& g) { return *g->get_component<NpcBrain>(); }
};

// The last-seen points lie at height 0, so targetPos.y is the lift itself: targetEyeHeight for a
// standing player at 20, and 0 for the other cases.
TEST_F(GunnerTest, AimsExactlyWithinReachAndLiftsOnlyAtAStandingPlayer) {
  auto g = gunner();
  g->inaccuracy = 0;
  go(g);
  NpcBrain& b = brain_of(g);
  const float eye = b.targetEyeHeight;

  b.lastSeenPosition = vec3(0, 0, 2.5f);  // close: exactly there, no lift
  g->FireOneShot();
  EXPECT_EQ(g->targetPos, vec3(0, 0, 2.5f));
  EXPECT_EQ(g->rayOrigin, vec3(0, b.eyeHeight, 0));

  b.lastSeenPosition = vec3(0, 0, 20);
  g->FireOneShot();
  EXPECT_NEAR(g->targetPos.y, eye, 1e-5f) << "standing player at range";
  walker->crouched = true;
  g->FireOneShot();
  EXPECT_NEAR(g->targetPos.y, 0, 1e-5f) << "crouched";
  walker->crouched = false;
  walker->prone = true;
  g->FireOneShot();
  EXPECT_NEAR(g->targetPos.y, 0, 1e-5f) << "prone";
  // Standing again, so the missing lift in the next case can only come from the target being a
  // computer fighter.
  walker->prone = false;

  auto other = fighter("Friend", vec3(0, 0, 20), "Friend");
  other->set_active(true);
  // The brain's target is still the player; setting targetBrain alone is enough to turn the lift
  // off.
  b.targetBrain = other->get_component<NpcBrain>();
  g->FireOneShot();
  EXPECT_NEAR(g->targetPos.y, 0, 1e-5f) << "a computer fighter gets no lift";
  EXPECT_NEAR(glm::length(g->targetDir), 1, 1e-5f);
}

TEST_F(GunnerTest, SpreadStaysInsideTheInaccuracyBox) {
  auto g = gunner();
  g->inaccuracy = 0.5f;
  go(g);
  NpcBrain& b = brain_of(g);
  b.lastSeenPosition = vec3(3, 0, 20);
  // Crouching removes the eye-height lift, which would otherwise be added to off.y and be mistaken
  // for spread.
  walker->crouched = true;
  bool moved = false;
  for (int i = 0; i < 40; ++i) {
    g->FireOneShot();
    const vec3 off = g->targetPos - b.lastSeenPosition;
    EXPECT_LE(glm::abs(off.x), 0.5f);
    EXPECT_LE(glm::abs(off.y), 0.5f);
    EXPECT_LE(glm::abs(off.z), 0.5f);
    // Guards against a gunner with no spread at all, which would pass the three limits above on
    // every shot.
    moved = moved || glm::length(off) > 1e-3f;
  }
  EXPECT_TRUE(moved);
}

// The physics query lists hits in its own order, which moves with how the colliders were made;
// a few ways of making them are tried, and in at least one the shooter's own collider comes first.
TEST_F(GunnerTest, SkipsItsOwnCollidersAndHitsTheNextThing) {
  int shooter_listed_first = 0;
  // The three bits of variant give eight set-ups: bit 0 puts the shield at z 1.5 or 3.5, bit 1
  // runs a frame before the foe is made, and bit 2 adds a kinematic body to the shield after it.
  // Variant 5, for example, is the far shield with a body and no early frame.
  for (int variant = 0; variant < 8; ++variant) {
    SCOPED_TRACE(variant);
    auto g = gunner(vec3(0), false);
    g->inaccuracy = 0;
    go(g);
    // A shield on the gunner itself, right across its line of fire, that would count a hit.
    auto shield = GameObject::create("Shield", g->object_ref());
    shield->set_layer(13);
    shield->transform().set_local_position(vec3(0, 1.5f, 1.5f + (variant & 1) * 2));
    auto box_c = shield->add_component<BoxCollider>();
    box_c->size = vec3(2, 2, 0.2f);
    box_c->refresh();
    auto own = shield->add_component<EnemyHealth>();
    if (variant & 2) frames(1);
    auto foe = target("Foe", vec3(0, 2, 10), 13);
    if (variant & 4) shield->add_component<Rigidbody>()->isKinematic = true;
    auto health = foe->add_component<EnemyHealth>();
    brain_of(g).lastSeenPosition = vec3(0, 1.6f, 10);
    walker->crouched = true;
    frames(1);

    g->FireOneShot();
    EXPECT_TRUE(g->hitObject);
    // The ray must list both the shield and the foe; with one hit only, there would be nothing to
    // skip.
    ASSERT_EQ(g->hits.size(), 2u);
    if (g->hits[0].collider->object().name() == "Shield") ++shooter_listed_first;
    EXPECT_EQ(own->hitPoints, 100);
    // A loss of 10 to 20 points is what one shot deals, and the shield's own receiver must have
    // lost nothing.
    EXPECT_LE(health->hitPoints, 90);
    EXPECT_GE(health->hitPoints, 80);
    // The old shield and foe stand in the same line of fire, so they have to go before the next
    // variant counts its hits.
    destroy(g->object_ref());
    destroy(foe);
    frames(1);
  }
  EXPECT_GT(shooter_listed_first, 0) << "no variant put the shooter first; the case tests nothing";
}

TEST_F(GunnerTest, EachLayerGetsItsOwnDamage) {
  auto g = gunner();
  g->inaccuracy = 0;
  go(g);
  brain_of(g).lastSeenPosition = vec3(0, 1.6f, 10);
  walker->crouched = true;  // aim at the last-seen point itself

  // Layer 11: the player's controller; no impact effect.
  {
    auto t = target("PlayerPart", vec3(0, 2, 10), 11);
    auto pc = t->add_component<PlayerController>();
    pc->hitPoints = 100;
    frames(1);
    g->FireOneShot();
    EXPECT_LE(pc->hitPoints, 90);
    EXPECT_GE(pc->hitPoints, 80);
    EXPECT_EQ(effects->impacts_made(), 0);
    destroy(t);
    frames(1);
  }
  // The block above made and destroyed a second PlayerController, so the shared instance is
  // pointed back at the fixture's own, which the lean case expects to be hurt.
  PlayerController::instance = controller;
  // Layer 20: the lean collider hands the damage to the player.
  {
    auto t = target("Lean", vec3(0, 2, 10), 20);
    t->add_component<LeanColliderDamage>();
    controller->damageDirection = GameObject::create("Hint")->add_component<Image>();
    // Starts fully transparent, so an alpha above 0.5 after the shot can only come from the hit.
    controller->damageDirection->color.a = 0;
    frames(1);
    g->FireOneShot();
    EXPECT_LE(controller->hitPoints, 90);
    frames(1);
    EXPECT_GT(controller->damageDirection->color.a, 0.5f) << "the hint shows where the shot came from";
    EXPECT_EQ(effects->impacts_made(), 0);
    controller->hitPoints = 100;
    destroy(t);
    frames(1);
  }
  // Layer 13: a fighter's receiver and a hit zone on the same object both take it.
  {
    // Stands 30 to the side, out of the line of fire, so what it loses can only have come through
    // the zone's brain.
    auto body = fighter("Body", vec3(30, 0, 0));
    body->set_active(true);
    auto t = target("Fighter", vec3(0, 2, 10), 13);
    auto health = t->add_component<EnemyHealth>();
    auto zone = t->add_component<LocationDamage>();
    zone->brain = body->get_component<NpcBrain>();
    frames(1);
    g->FireOneShot();
    EXPECT_FLOAT_EQ(100 - health->hitPoints, g->damageAmt);
    EXPECT_FLOAT_EQ(100 - body->get_component<EnemyHealth>()->hitPoints, g->damageAmt);
    EXPECT_EQ(effects->impacts_made(), 1);
    destroy(t);
    frames(1);
  }
  // Layer 0: a falling prop, and only the first of breakable and explosive.
  {
    auto t = target("Crate", vec3(0, 2, 10), 0);
    t->add_component<Rigidbody>()->isKinematic = true;
    auto falls = t->add_component<DamageableProp>();
    auto breaks = t->add_component<BreakableProp>();
    auto blows = t->add_component<ExplosiveProp>();
    // Enough to outlast the shot, so the loss can be read from a prop that is still whole.
    breaks->hitPoints = 1000;
    frames(1);
    g->FireOneShot();
    EXPECT_TRUE(falls->fallen);
    EXPECT_LT(breaks->hitPoints, 1000);
    // Still at its starting value: the breakable prop took the hit, so the explosive one was
    // passed over.
    EXPECT_EQ(blows->hitPoints, 30);
    destroy(t);
    frames(1);
  }
  // Any other layer: the push and the impact only.
  {
    auto t = target("Other", vec3(0, 2, 10), 5);
    // Carries a receiver on purpose: on layer 5 it must be ignored, although the same component is
    // hurt on layer 13.
    auto health = t->add_component<EnemyHealth>();
    frames(1);
    const int before = effects->impacts_made();
    g->FireOneShot();
    EXPECT_EQ(health->hitPoints, 100);
    EXPECT_EQ(effects->impacts_made(), before + 1);
  }
}

TEST_F(GunnerTest, DamageIsBetweenOnceAndTwiceTheBase) {
  auto g = gunner();
  g->inaccuracy = 0;
  g->damage = 10;
  go(g);
  auto t = target("Wall", vec3(0, 2, 10), 13);
  auto health = t->add_component<EnemyHealth>();
  // Thirty shots of at most 20 take 600 points, so the target outlives the loop; the 30 shots also
  // fit in one magazine of 50, so no reload begins.
  health->hitPoints = 1e6f;
  brain_of(g).lastSeenPosition = vec3(0, 1.6f, 10);
  walker->crouched = true;
  frames(1);
  for (int i = 0; i < 30; ++i) {
    g->FireOneShot();
    EXPECT_GE(g->damageAmt, 10);
    EXPECT_LE(g->damageAmt, 20);
  }
}

TEST_F(GunnerTest, ReloadsAfterFiftyHundredAndHundredFiftyShotsAndNotAfterTwoHundred) {
  auto g = gunner();
  go(g);
  brain_of(g).lastSeenPosition = vec3(0, 1.6f, 40);  // nothing there: every shot misses
  ASSERT_EQ(g->bulletsLeft, 50);
  // The reserve starts at 150 and each reload moves 50 into the magazine, leaving 100, 50 and then
  // 0.
  const int reserve_after[] = {100, 50, 0};
  for (int mag = 0; mag < 3; ++mag) {
    for (int i = 0; i < 50; ++i) g->FireOneShot();
    EXPECT_FALSE(g->hitObject);
    EXPECT_TRUE(g->reloading) << "after shot " << (mag + 1) * 50;
    const int left = g->bulletsLeft;
    g->Fire();  // refused while reloading
    EXPECT_EQ(g->bulletsLeft, left);
    // The two waits bracket the reload time: still busy after 1.6 s, done by 1.8 s.
    seconds(1.6);
    EXPECT_TRUE(g->reloading);
    seconds(0.2);
    EXPECT_FALSE(g->reloading);
    EXPECT_EQ(g->bulletsLeft, 50);
    EXPECT_EQ(g->ammo, reserve_after[mag]);
  }
  for (int i = 0; i < 50; ++i) g->FireOneShot();
  EXPECT_FALSE(g->reloading) << "empty reserve: no reload";
  EXPECT_EQ(g->bulletsLeft, 0);
  g->FireOneShot();
  EXPECT_EQ(g->bulletsLeft, -1) << "the gunner keeps firing past an empty magazine";
  EXPECT_FALSE(g->reloading);
}

TEST_F(GunnerTest, BurstsLastThreeOrFourShotsSpacedByTheFireRate) {
  auto g = gunner();
  g->burstShots = 3;
  g->randomShots = 2;
  g->ammo = 100000;
  // Thirty bursts of up to four shots use as many as 120 rounds, which would run a magazine of 50
  // into a reload part-way. Set before go() so the gunner wakes with it.
  g->bulletsPerClip = 100000;
  go(g);
  brain_of(g).lastSeenPosition = vec3(0, 1.6f, 40);
  frames(1);
  std::set<int> lengths;
  for (int attack = 0; attack < 30; ++attack) {
    const int before = g->bulletsLeft;
    g->Fire();  // the brain's attack
    // Read after Fire, which takes the first shot at once, so the loop times only the gaps between
    // later shots.
    int last = g->bulletsLeft;
    double last_time = time::now();
    while (!g->doneShooting) {
      frames(1);
      if (g->bulletsLeft != last) {
        const double gap = time::now() - last_time;
        EXPECT_GT(gap, g->fireRate - 1e-4);
        // Shots fall on whole frames, so one can come up to a frame, 1/60 s, later than the fire
        // rate asks.
        EXPECT_LT(gap, g->fireRate + 1.0 / 60 + 1e-4);
        last = g->bulletsLeft;
        last_time = time::now();
      }
    }
    lengths.insert(before - g->bulletsLeft);
    frames(10);
  }
  // The first burst's test still uses the previous (zero) draw, so it may be three as well.
  EXPECT_EQ(lengths, (std::set<int>{3, 4}));
}

TEST_F(GunnerTest, DefaultAttackIsOneShotAndABurstStopsWhenTheTargetGoes) {
  auto g = gunner();
  go(g);
  brain_of(g).lastSeenPosition = vec3(0, 1.6f, 40);
  g->Fire();
  frames(20);
  EXPECT_EQ(g->bulletsLeft, 49);
  EXPECT_TRUE(g->doneShooting);

  g->burstShots = 10;
  g->Fire();
  frames(7);
  brain_of(g).target = {};
  frames(20);
  EXPECT_TRUE(g->doneShooting);
  EXPECT_EQ(g->shotsFired, 0);
  // One round went in the single-shot attack and two in the burst before its target was cleared:
  // 50 - 1 - 2 = 47.
  EXPECT_EQ(g->bulletsLeft, 47);
}

TEST_F(GunnerTest, MuzzleFlashShowsForAThirdOfTheIntervalAndTracerStartsThere) {
  auto g = gunner();
  go(g);
  brain_of(g).lastSeenPosition = vec3(0, 1.6f, 40);
  frames(1);
  g->Fire();
  EXPECT_EQ(effects->tracers_fired(), 1);
  frames(0);
  engine::World::get().frame(0.01);  // inside 0.33 x fire rate
  EXPECT_TRUE(g->muzzleFlash->enabled());
  // Now 0.06 s after the shot, past a third of the fire interval, so the flash must be off.
  engine::World::get().frame(0.05);
  EXPECT_FALSE(g->muzzleFlash->enabled());
}

TEST_F(GunnerTest, WithoutAMuzzleFlashItFiresWithoutTracer) {
  auto g = gunner(vec3(0), false);
  go(g);
  brain_of(g).lastSeenPosition = vec3(0, 1.6f, 40);
  g->Fire();
  frames(2);
  EXPECT_EQ(effects->tracers_fired(), 0);
  EXPECT_EQ(g->bulletsLeft, 49);
  EXPECT_EQ(g->aSource->clip, g->firesnd);
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(GunnerTest, GunshotPlaysWhateverTheEffectVolumeAndNotAtZero) {
  auto g = gunner();
  auto clip = std::make_shared<AudioClip>();
  clip->samples.assign(48000, 0.5f);
  g->firesnd = Ref<AudioClip>(clip);
  go(g);
  brain_of(g).lastSeenPosition = vec3(0, 1.6f, 40);
  PrefsStore::SetFloat("SoundFX", 0);
  frames(1);
  g->Fire();
  EXPECT_EQ(engine::audio::active_voices(), 0);
  PrefsStore::SetFloat("SoundFX", 0.3f);
  // Lets the fire interval pass, so the second Fire is a new attack and the one voice counted
  // below is its own.
  frames(10);
  g->Fire();
  EXPECT_EQ(engine::audio::active_voices(), 1);
  // The pitch is drawn anew for a shot, between fireFxRandPitch and 1, so it is checked as a
  // range.
  EXPECT_GE(g->aSource->pitch, g->fireFxRandPitch);
  EXPECT_LE(g->aSource->pitch, 1);
}

}  // namespace
}  // namespace mf::test
