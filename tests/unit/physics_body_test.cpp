// Rigid bodies: forces, transform sync, repeatability, bad input and running with no physics.
#include <gtest/gtest.h>

#include "physics_fixture.h"

namespace mf {
namespace {

using test::PhysicsTest;

// Builds small scenes, steps them with frames() and seconds(), and reads the outcome from
// transforms, velocities, rays and the log. Objects are usually given a frame before they are
// pushed or moved, so that the change meets a body already in the simulation. The pile and the
// last test also take the physics backend down and put it up again themselves, always resetting
// the world while no backend is installed.
TEST_F(PhysicsTest, ForceModesChangeVelocityAsNamed) {
  struct Case {
    ForceMode mode;
    vec3 push;
    bool every_step;  // force-like modes act for one second, step by step
    float expect_vx;
  };
  const Case cases[] = {
      {ForceMode::Impulse, vec3(4, 0, 0), false, 2},         // mass 2
      {ForceMode::VelocityChange, vec3(4, 0, 0), false, 4},  // mass does not matter
      {ForceMode::Force, vec3(4, 0, 0), true, 2},            // 4 N on 2 kg for 1 s
      {ForceMode::Acceleration, vec3(4, 0, 0), true, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.mode));
    auto o = ball("Body", vec3(0), 0.5f, false);
    auto rb = o->get_component<Rigidbody>();
    rb->mass = 2;
    // Drag would eat some of the speed and the result would miss the exact figures in the table.
    rb->drag = 0;
    frames(1);
    if (k.every_step) {
      // 50 steps of 0.02 s make one second. Force adds 4 / 2 * 0.02 = 0.04 per step, so 2 in all;
      // Acceleration leaves out the mass and adds 0.08, so 4.
      for (int i = 0; i < 50; ++i) {
        rb->add_force(k.push, k.mode);
        frames(1, 0.02);
      }
    } else {
      rb->add_force(k.push, k.mode);
      frames(1, 0.02);
    }
    EXPECT_NEAR(rb->velocity.x, k.expect_vx, 1e-3f);
    // The next case puts its ball at the same point, so this one is removed and a frame run before
    // that.
    destroy(o);
    frames(1);
  }
}

TEST_F(PhysicsTest, BodiesWriteTheirTransformAndKinematicOnesFollowIt) {
  box("Floor", vec3(0, -0.5f, 0), vec3(20, 1, 20));
  auto falling = ball("Falling", vec3(0, 5, 0));
  auto platform = GameObject::create("Platform");
  platform->transform().set_position(vec3(5, 0, 0));
  auto prb = platform->add_component<Rigidbody>();
  prb->isKinematic = true;
  platform->add_component<BoxCollider>();
  frames(1);
  platform->transform().set_position(vec3(5, 3, 0));  // moved by game code
  seconds(0.5);
  EXPECT_LT(falling->transform().position().y, 4.0f);
  EXPECT_EQ(platform->transform().position(), vec3(5, 3, 0));
  physics::RaycastHit hit;
  // The transform alone would not show that the collider moved along. A box one unit high centred
  // at y = 3 has its top at 3.5; left behind at its start it would be hit at 0.5.
  ASSERT_TRUE(physics::raycast(vec3(5, 10, 0), vec3(0, -1, 0), &hit));
  EXPECT_NEAR(hit.point.y, 3.5f, 1e-3f);
  // Teleporting a dynamic body by its transform.
  falling->transform().set_position(vec3(-5, 8, 0));
  frames(1);
  EXPECT_NEAR(falling->transform().position().x, -5.0f, 1e-3f);
  // A push at the rim spins it.
  auto rb = falling->get_component<Rigidbody>();
  // The push along z acts 0.5 to the side on x, which gives a turning impulse of 0.5 * 5 = 2.5
  // about the vertical axis. No frame runs before the check, so the spin must be readable straight
  // after the call.
  rb->add_force_at_position(vec3(0, 0, 5), falling->transform().position() + vec3(0.5f, 0, 0),
                            ForceMode::Impulse);
  EXPECT_GT(glm::length(rb->angularVelocity), 1.0f);
}

// Starts from a fresh backend and an empty world, so nothing left over from an earlier run can
// change the result. Returns where the crates rest or are after four seconds, in order of
// creation.
std::vector<vec3> run_pile() {
  engine::physics::uninstall();
  engine::World::reset();
  engine::physics::install();
  PhysicsTest::box("Floor", vec3(0, -0.5f, 0), vec3(20, 1, 20));
  std::vector<Ref<GameObject>> bodies;
  for (int i = 0; i < 12; ++i) {
    auto o = GameObject::create(str("Crate", i));
    // Small sideways offsets and growing tilts make the crates knock into each other, so the
    // comparison covers contacts and not just free fall. Crate 4, for one, starts at (0.3, 5.4,
    // 0).
    o->transform().set_position(vec3(0.3f * (i % 3), 1 + 1.1f * i, 0.2f * (i % 2)));
    o->transform().set_euler(vec3(10.0f * i, 5.0f * i, 0));
    o->add_component<Rigidbody>();
    o->add_component<BoxCollider>();
    bodies.push_back(o);
  }
  bodies[0]->get_component<Rigidbody>()->add_force(vec3(3, 0, 1), ForceMode::Impulse);
  PhysicsTest::seconds(4);
  std::vector<vec3> out;
  for (auto& b : bodies) out.push_back(b->transform().position());
  return out;
}

TEST_F(PhysicsTest, RepeatRunsGiveTheSamePositions) {
  const auto first = run_pile();
  const auto second = run_pile();
  ASSERT_EQ(first.size(), second.size());
  // Compared exactly, with no tolerance: the runs must agree to the last bit.
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "crate " << i;
  // Something actually happened.
  EXPECT_LT(first.back().y, 10.0f);
}

TEST_F(PhysicsTest, BadInputIsLoggedAndLeftOut) {
  auto empty = GameObject::create("EmptyMesh");
  auto mesh = empty->add_component<MeshCollider>();
  EXPECT_TRUE(logged("MeshCollider on /EmptyMesh: the mesh has no triangles"));
  mesh->vertices = {vec3(0), vec3(1, 0, 0), vec3(0, 0, 1)};
  // With three vertices the valid indices are 0 to 2.
  mesh->indices = {0, 1, 7};
  mesh->refresh();  // not registered: refresh does nothing
  // Switching the collider off and on registers it anew, which makes it read the changed mesh.
  mesh->set_enabled(false);
  mesh->set_enabled(true);
  EXPECT_TRUE(logged("MeshCollider on /EmptyMesh: triangle 0 has an index out of range"));
  // This order makes the triangle face up, towards the ray that comes from above. The ray's point
  // (0.2, 0.2) lies inside it, as x + z is below 1.
  mesh->indices = {0, 2, 1};
  mesh->set_enabled(false);
  mesh->set_enabled(true);
  EXPECT_TRUE(physics::raycast(vec3(0.2f, 1, 0.2f), vec3(0, -1, 0)));

  auto bad = GameObject::create("Nowhere");
  bad->transform().set_position(vec3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
  bad->add_component<BoxCollider>();
  EXPECT_TRUE(logged("BoxCollider on /Nowhere: the position is not finite"));

  auto body = ball("Pushed", vec3(0, 5, 0));
  body->get_component<Rigidbody>()->add_force(vec3(std::numeric_limits<float>::infinity(), 0, 0));
  EXPECT_TRUE(logged("Rigidbody on /Pushed: add_force: the force is not finite"));

  auto runaway = ball("Runaway", vec3(10, 5, 0));
  // Lets the body join the simulation with a good position first, so the infinite one reaches a
  // body that is already running.
  frames(2);
  runaway->transform().set_position(vec3(0, std::numeric_limits<float>::infinity(), 0));
  frames(2);
  EXPECT_TRUE(logged("Rigidbody on /Runaway: position or velocity is not finite; left out"));
  frames(30);
  // This is the ball that was given the infinite force; it must still fall as usual, and the
  // runaway must not stop the others.
  EXPECT_LT(body->transform().position().y, 5.0f);  // the rest goes on
}

// A hit zone switched back on after its kinematic owner moved (and before the next step) must sit
// where its object is, not shifted by the move.
TEST_F(PhysicsTest, ChildColliderRejoinedAfterItsBodyMovedSitsWhereItsObjectIs) {
  auto root = GameObject::create("Fighter");
  root->add_component<Rigidbody>()->isKinematic = true;
  auto zone = GameObject::create("Zone", root);
  zone->transform().set_local_position(vec3(0, 1, 0));
  auto c = zone->add_component<SphereCollider>();
  c->radius = 0.3f;
  c->refresh();
  frames(2);
  for (vec3 at : {vec3(10, 0, 0), vec3(-4, 0, 7)}) {
    root->transform().set_position(at);
    // The turn is about the vertical axis, on which the zone sits, so its centre stays one unit
    // above the owner.
    root->transform().set_rotation(glm::angleAxis(glm::radians(at.x * 9), vec3(0, 1, 0)));
    // Off and on again with no frame between the move and this, so the collider rejoins before a
    // step has carried the owner's new place over.
    c->set_enabled(false);
    c->set_enabled(true);
    frames(1);
    physics::RaycastHit hit;
    ASSERT_TRUE(physics::raycast(at + vec3(0, 1, -5), vec3(0, 0, 1), &hit, 10)) << at.x;
    EXPECT_EQ(hit.collider.get(), c.get());
    // The ray starts 5 in front of the centre and the radius is 0.3, so it hits at 4.7.
    EXPECT_NEAR(hit.distance, 4.7f, 0.01f);
  }
}

TEST(PhysicsNoBackend, CollidersAndBodiesAreHarmlessWithoutPhysics) {
  engine::physics::uninstall();
  engine::World::reset();
  auto o = GameObject::create("Alone");
  auto rb = o->add_component<Rigidbody>();
  o->add_component<BoxCollider>();
  auto cc = GameObject::create("Walker")->add_component<CharacterController>();
  rb->add_force(vec3(1, 0, 0), ForceMode::Impulse);
  cc->move(vec3(1, 0, 0));
  for (int i = 0; i < 5; ++i) engine::World::get().frame(1.0 / 60);
  EXPECT_EQ(o->transform().position(), vec3(0));
  // With no backend there is nothing to collide with, and move shifts the transform by the full
  // amount, while the pushed body above stays put.
  EXPECT_EQ(cc->transform().position(), vec3(1, 0, 0));
  EXPECT_FALSE(physics::raycast(vec3(0, 5, 0), vec3(0, -1, 0)));
  destroy(o);
  engine::World::get().frame(1.0 / 60);
  // Installing later picks up what is already enabled.
  auto late = GameObject::create("Late");
  late->add_component<BoxCollider>();
  // The box was enabled before there was a backend, so install has to register it; the ray must
  // find it without a frame in between.
  engine::physics::install();
  EXPECT_TRUE(physics::raycast(vec3(0, 5, 0), vec3(0, -1, 0)));
  engine::physics::uninstall();
  engine::World::reset();
}

}  // namespace
}  // namespace mf
