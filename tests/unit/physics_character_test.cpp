// The character controller: never through the floor, steps, walls, crouching.
#include <gtest/gtest.h>

#include "physics_fixture.h"
#include "platform/time.h"

namespace mf {

// Walks or falls the way the player's walker does: gravity into the motion, once a frame.
class TestWalker : public Component {
  MF_CLASS(TestWalker)
 public:
  // Horizontal speed in metres per second. Its y is ignored, because update puts the fall speed in
  // that place.
  vec3 walk{0};
  float fall = 0;
  // Height of the centre at its lowest over the whole run, so a dip below the floor shows even if
  // a later frame lifts the walker back out. The huge start value lets the first update replace
  // it.
  float lowest = 1e9f;
  void update() override {
    auto cc = get_component<CharacterController>();
    // The fall speed carries over from frame to frame, and the grounded state is read before this
    // frame's move, so the order of these two calls matters.
    fall = CharacterController::fall_speed(fall, cc->is_grounded(), time::delta());
    cc->move(vec3(walk.x, fall, walk.z) * time::delta());
    lowest = std::min(lowest, transform().position().y);
  }
};
void TestWalker::describe(ClassBuilder<TestWalker>&) {}
MF_REGISTER(TestWalker)

namespace {

using test::PhysicsTest;

// The position is the middle of the capsule: with a height of 1.8 the feet are 0.9 lower, so a
// start at y 0.92 puts them 2 cm above a floor whose top is at 0. The controller goes on before
// the walker, whose update looks it up.
Ref<TestWalker> walker(vec3 pos) {
  auto o = GameObject::create("Walker");
  o->transform().set_position(pos);
  auto cc = o->add_component<CharacterController>();
  cc->radius = 0.4f;
  cc->height = 1.8f;
  return o->add_component<TestWalker>();
}

TEST_F(PhysicsTest, CharacterNeverFallsThroughAThinFloor) {
  struct Case {
    double dt;
    const char* name;
  };
  const Case cases[] = {{1.0 / 30, "30 fps"}, {1.0 / 144, "144 fps"}, {0.1, "stalled"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case gets a new world, taken down and set up in the fixture's own order, so no floor or
    // walker is left from the case before.
    engine::physics::uninstall();
    engine::World::reset();
    engine::physics::install();
    box("Floor", vec3(0, -0.05f, 0), vec3(20, 0.1f, 20));  // 10 cm thick
    // At that speed one frame covers about 0.93 m at 30 fps and 2.8 m at 0.1 s, many times the
    // floor's thickness, so a plain position test at the end of a frame would miss the slab.
    auto w = walker(vec3(0, 40, 0));                       // lands at about 28 m/s
    // The fall of 39.1 m takes about 2.8 s, which leaves over a second of standing before the walk
    // starts.
    seconds(4, k.dt);
    // A stall in the middle of a walk: one long frame.
    w->walk = vec3(3, 0, 0);
    frames(1, 0.1);
    frames(1, 0.25);  // longer than the clamp
    seconds(1, k.dt);
    const float feet = w->transform().position().y - 0.9f;
    EXPECT_NEAR(feet, 0.0f, 0.05f);
    // Looks at the whole run, not just its end: the feet may not sink past half the slab.
    EXPECT_GT(w->lowest - 0.9f, -0.05f);
    EXPECT_TRUE(w->get_component<CharacterController>()->is_grounded());
  }
}

TEST_F(PhysicsTest, CharacterClimbsStepsAndStopsAtWalls) {
  box("Floor", vec3(0, -0.5f, 0), vec3(40, 1, 40));
  // Its top is at 0.25 and it spans x from 2.5 to 3.5; the ledge has the same span with its top at
  // 0.6.
  box("Step", vec3(3, 0.125f, 0), vec3(1, 0.25f, 4));  // under stepOffset
  box("Ledge", vec3(3, 0.3f, 6), vec3(1, 0.6f, 4));    // over it
  box("Wall", vec3(-3, 1, -10), vec3(0.2f, 2, 4));
  auto up = walker(vec3(0, 0.92f, 0));
  auto blocked = walker(vec3(0, 0.92f, 6));
  auto wall = walker(vec3(-1, 0.92f, -10));
  wall->walk = vec3(-2, 0, 0.5f);
  up->walk = vec3(1.5f, 0, 0);
  blocked->walk = vec3(1.5f, 0, 0);
  // At 1.5 m/s this is 3.3 m, which leaves the climbing walker still on top of the step. A much
  // longer walk would take it off the far edge and spoil the height check.
  seconds(2.2);
  EXPECT_NEAR(up->transform().position().y - 0.9f, 0.25f, 0.05f);
  EXPECT_GT(up->transform().position().x, 2.8f);
  // The ledge's near face is at 2.5, so a capsule of radius 0.4 stops with its centre at 2.1; 1 cm
  // is slack.
  EXPECT_LT(blocked->transform().position().x, 3 - 0.5f - 0.4f + 0.01f);
  EXPECT_NEAR(blocked->transform().position().y - 0.9f, 0.0f, 0.05f);
  // Slides along the wall instead of sticking or passing.
  EXPECT_NEAR(wall->transform().position().x, -3 + 0.1f + 0.4f, 0.05f);
  // Free sliding at 0.5 m/s for 2.2 s would bring z from -10 to -8.9, so a walker that stuck to
  // the wall fails here.
  EXPECT_GT(wall->transform().position().z, -9.5f);
  EXPECT_NE(wall->get_component<CharacterController>()->collision_flags() & kCollidedSides, 0);
}

TEST_F(PhysicsTest, CharacterStandsOnGentleSlopesAndSlidesOffSteepOnes) {
  box("Floor", vec3(0, -0.5f, 0), vec3(40, 1, 40));
  auto gentle = box("Gentle", vec3(0, 0, 0), vec3(10, 0.2f, 4));
  gentle->transform().set_euler(vec3(0, 0, 20));
  auto steep = box("Steep", vec3(0, 0, 10), vec3(10, 0.2f, 4));
  steep->transform().set_euler(vec3(0, 0, 60));
  frames(1);
  auto a = walker(vec3(-1, 3, 0));
  auto b = walker(vec3(-1, 3, 10));
  seconds(1.5);
  // Taken after the landing has settled, so the comparison a second later measures creep alone.
  const float a_y = a->transform().position().y;
  seconds(1.0);
  EXPECT_NEAR(a->transform().position().y, a_y, 0.02f);  // stays put on 20 degrees
  EXPECT_TRUE(a->get_component<CharacterController>()->is_grounded());
  EXPECT_LT(b->transform().position().y, 1.5f);  // slid down 60 degrees
}

TEST_F(PhysicsTest, CrouchShrinksAndStandingNeedsRoom) {
  box("Floor", vec3(0, -0.5f, 0), vec3(40, 1, 40));
  box("Roof", vec3(4, 1.75f, 0), vec3(2, 0.5f, 4));  // 1.5 m of headroom under it
  auto w = walker(vec3(0, 0.92f, 0));
  auto cc = w->get_component<CharacterController>();
  frames(5);
  ASSERT_TRUE(cc->set_height(1.0f, 0.4f));
  w->walk = vec3(2, 0, 0);
  // Four metres at 2 m/s, which ends under the roof's span of x from 3 to 5.
  seconds(2);
  EXPECT_GT(w->transform().position().x, 3.5f);  // crawled under the roof
  w->walk = vec3(0);
  frames(2);
  EXPECT_FALSE(cc->can_stand(1.8f));
  // A refused change must leave the height as it was, which the next check confirms.
  EXPECT_FALSE(cc->set_height(1.8f, 0.4f));
  EXPECT_FLOAT_EQ(cc->height, 1.0f);
  // 1.4 m fits under the 1.5 m roof, so the refusal above was about room and not about growing as
  // such.
  EXPECT_TRUE(cc->set_height(1.4f, 0.4f));
  // The feet are at the transform's y plus the centre offset minus half of 1.4. Counting the
  // offset makes the check hold whether the resize moved the transform or the centre.
  EXPECT_NEAR(w->transform().position().y + cc->center.y - 0.7f, 0.0f, 0.05f);  // feet stay
  // The speed that reaches a height h is the root of 2gh: 2 x 9.8 x 1.25 = 24.5, whose root is
  // 4.95.
  EXPECT_NEAR(CharacterController::jump_speed(1.25f, 9.8f), 4.95f, 0.01f);
}

}  // namespace
}  // namespace mf
