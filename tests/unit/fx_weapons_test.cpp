// The flare gun, its flares and spare-flare pickups.
#include <gtest/gtest.h>

#include "combat/special/flare_gun.h"
#include "core_support.h"
#include "engine/core/input_state.h"
#include "platform/physics.h"
#include "platform/time.h"

namespace mf::test {
namespace {

// Plays the flare gun, its pickups and a burning flare through simulated frames, checking
// counters, log entries and whether objects are still in the scene. The gun tests share a fixture
// that builds a gun with short clips and feeds it button presses. The pickup tests hand contacts
// straight to the pickup, so no physics step is involved. The last test needs no gun and follows
// one flare by frame count, at 60 frames a second.
AnimClip short_clip(const char* name) {
  AnimClip c;
  c.name = name;
  AnimTrack t;
  t.property = "position";
  // The last key sets the length: 0.2 s, or 12 frames, well inside the 20 frames that press()
  // waits.
  t.keys = {{0, vec3(0)}, {0.2f, vec3(0, 0, -0.05f)}};
  c.tracks.push_back(t);
  return c;
}

// The object's name matters: the pickup looks its gun up as "flaregun", and finds none while that
// object is inactive.
class FlareGunTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    gun_obj = GameObject::create("flaregun");
    gun_obj->set_active(false);  // the clips are in place before the player wakes
    auto anim = gun_obj->add_component<Animation>();
    anim->playAutomatically = false;
    anim->clips = {short_clip("Shoot"), short_clip("Reload"), short_clip("noAmmo")};
    gun_obj->add_component<AudioSource>()->playOnAwake = false;
    gun = gun_obj->add_component<Flaregun>();
    gun->barrelEnd = GameObject::create("Barrel End", gun_obj);
    gun_obj->set_active(true);
    run_frames(1);
  }
  // The button is down for exactly one frame, so one call is one press. The 20 frames after it
  // last 0.33 s, longer than a clip, so the next press is not ignored.
  void press(const char* name) {
    auto& in = engine::input_state();
    input::Id id = input::id(name);
    in.set_down(id, true);
    run_frames(1);
    in.set_down(id, false);
    run_frames(20);  // lets any clip finish
  }
  Ref<GameObject> gun_obj;
  Ref<Flaregun> gun;
};

TEST_F(FlareGunTest, StartsEmptyClicksLoadsAndFiresThreeTimes) {
  EXPECT_EQ(gun->currentRound, 0);
  EXPECT_EQ(gun->spareRounds, 3);
  press("Fire1");  // empty: the click, no flare
  EXPECT_EQ(gun->currentRound, 0);
  EXPECT_EQ(gun->spareRounds, 3);
  EXPECT_EQ(log_.count("flareBullet"), 0);  // no shot was tried
  for (int cycle = 1; cycle <= 3; ++cycle) {
    press("Reload");
    EXPECT_EQ(gun->currentRound, 1) << "cycle " << cycle;
    EXPECT_EQ(gun->spareRounds, 3 - cycle);
    press("Reload");  // already loaded: ignored
    EXPECT_EQ(gun->spareRounds, 3 - cycle);
    gun->flareBullet = {};  // firing without a template stops at the missing template, after the count
    press("Fire1");
    EXPECT_EQ(gun->currentRound, 0);
  }
  // The three cycles took the stock from 3 to 0, so this press must neither load a round nor push
  // the count below zero.
  press("Reload");  // no spares left
  EXPECT_EQ(gun->currentRound, 0);
  EXPECT_EQ(gun->spareRounds, 0);
  // One entry per loaded shot; the empty click at the start adds none.
  EXPECT_EQ(log_.count("Flaregun.flareBullet is not set"), 3);
  EXPECT_EQ(log_.count("no clip"), 0);
}

TEST_F(FlareGunTest, InputWhileAClipPlaysIsIgnored) {
  auto& in = engine::input_state();
  // press() would wait until the clip is over, so this test sets the buttons itself. The shot
  // comes in the third frame, about 0.05 s into a 0.2 s clip.
  const input::Id r = input::id("Reload"), fire = input::id("Fire1");
  in.set_down(r, true);
  run_frames(1);
  in.set_down(r, false);
  ASSERT_EQ(gun->currentRound, 1);
  run_frames(1);
  in.set_down(fire, true);  // "Reload" still plays
  run_frames(1);
  in.set_down(fire, false);
  EXPECT_EQ(gun->currentRound, 1);
}

TEST_F(FlareGunTest, PickupsFillTheStockUpToTheMaximum) {
  auto player = GameObject::create("FPS Player");
  player->set_tag("Player");
  auto stranger = GameObject::create("Alien");
  struct Case {
    int spares;
    int after;
    bool removed;
  };
  // A full stock of 5 leaves the pickup lying there. From 3 the stock must reach 4 and not 5,
  // which shows that the second touch gives nothing even when there is room.
  for (const Case c : {Case{4, 5, true}, Case{5, 5, false}, Case{3, 4, true}}) {
    gun->spareRounds = c.spares;
    auto pickup = GameObject::create("Flare Round");
    auto round = pickup->add_component<flareround>();
    run_frames(1);
    ASSERT_TRUE(round->flare.alive());
    Contact other_body;
    other_body.object = stranger;
    round->on_trigger_enter(other_body);
    EXPECT_EQ(gun->spareRounds, c.spares);
    Contact touch;
    touch.object = player;
    round->on_trigger_enter(touch);
    round->on_trigger_enter(touch);  // a second touch before it goes brings nothing
    EXPECT_EQ(gun->spareRounds, c.after) << "from " << c.spares;
    run_frames(1);
    EXPECT_EQ(!pickup->scene(), c.removed) << "from " << c.spares;
  }
}

TEST_F(FlareGunTest, PickupWithoutAFlareGunDoesNothing) {
  gun_obj->set_active(false);
  auto pickup = GameObject::create("Flare Round");
  auto round = pickup->add_component<flareround>();
  run_frames(1);
  EXPECT_EQ(log_.count("no object \"flaregun\""), 1);
  auto player = GameObject::create("FPS Player");
  player->set_tag("Player");
  Contact touch;
  touch.object = player;
  round->on_trigger_enter(touch);
  run_frames(1);
  EXPECT_TRUE(pickup->scene());
  // Still the one error from the failed lookup: the touch adds no second one.
  EXPECT_EQ(log_.errors().size(), 1u);
}

TEST_F(CoreTest, FlareFlickersNineSecondsThenFadesAndIsGoneAtTen) {
  auto flare = GameObject::create("Flare");
  auto light = GameObject::create("Light", flare)->add_component<Light>();
  light->range = 18;
  auto fb = flare->add_component<flarebullet>();
  run_frames(1);
  for (auto& e : log_.errors()) ADD_FAILURE() << e;
  EXPECT_TRUE(fb->routine_running("flareLightoff"));
  EXPECT_TRUE(fb->is_active_and_enabled());
  EXPECT_TRUE(fb->burning);
  // Both start outside the expected 2 to 6, so the first reading replaces them.
  float lo = 10, hi = 0;
  // 534 frames and the one above make 535, or 8.92 s, just before the fade. The later steps build
  // on this total (547, 577, 597, 602), so changing one count moves all the checks after it.
  for (int i = 0; i < 8.9 * 60; ++i) {
    run_frames(1);
    lo = std::min(lo, light->intensity);
    hi = std::max(hi, light->intensity);
  }
  EXPECT_TRUE(fb->burning);
  EXPECT_GE(lo, 2.0f);
  EXPECT_LE(hi, 6.0f);
  EXPECT_GT(hi - lo, 1.0f);  // it flickers
  run_frames(12);            // past 9 s
  EXPECT_FALSE(fb->burning);
  const float at_fade = light->intensity, range_at_fade = light->range;
  run_frames(30);
  EXPECT_LT(light->intensity, at_fade);
  EXPECT_LT(light->range, range_at_fade * 0.5f);
  run_frames(20);  // 9.95 s
  EXPECT_TRUE(flare->scene());
  run_frames(5);  // 10.03 s
  EXPECT_FALSE(flare->scene());
}

}  // namespace
}  // namespace mf::test
