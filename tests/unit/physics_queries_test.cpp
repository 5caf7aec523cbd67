// Ray casts, overlaps, layers and ignored pairs.
#include <gtest/gtest.h>

#include "engine/physics/convert.h"
#include "physics_fixture.h"

namespace mf {
namespace {

using test::PhysicsTest;

TEST_F(PhysicsTest, RaycastAllKeepsBulletsOwnOrder) {
  // A scatter of boxes and balls across the ray, added in an order unrelated to distance.
  const float xs[] = {7, 2, 11, 4, 9, 1, 13, 6, 3, 10, 5, 12, 8};
  for (int i = 0; i < 13; ++i) {
    // Indices 0, 3, 6, 9 and 12 become balls and the other eight become boxes, 13 targets in all.
    // The offsets stay small enough for the ray to pass through each one.
    if (i % 3 == 0) {
      ball(str("B", i), vec3(xs[i], 0.25f, 0.02f * i), 0.3f, false)->get_component<Rigidbody>()->isKinematic =
          true;
    } else {
      box(str("S", i), vec3(xs[i], 0, 0.05f * i), vec3(0.4f, 3, 3));
    }
  }
  // Kinematic balls do not fall, so the layout is unchanged when the rays are cast.
  frames(2);
  std::vector<physics::RaycastHit> hits;
  const vec3 from(-1, 0.2f, 0.1f), dir(1, 0, 0);
  // The ray runs from x -1 to 19, past the farthest target at 13.
  ASSERT_EQ(physics::raycast_all(from, dir, hits, 20), 13);

  auto& world = engine::physics::current()->world();
  // The same segment is cast straight through Bullet, which gives the reference order for the hits
  // above.
  const btVector3 a = engine::physics::bt(from), b = engine::physics::bt(from + dir * 20.0f);
  btCollisionWorld::AllHitsRayResultCallback direct(a, b);
  world.rayTest(a, b, direct);
  ASSERT_EQ(direct.m_collisionObjects.size(), 13);
  bool sorted = true;
  for (int i = 0; i < 13; ++i) {
    const btCollisionObject* o = direct.m_collisionObjects[i];
    EXPECT_EQ(hits[i].collider.get(), engine::physics::current()->collider_at(o, 0)) << "hit " << i;
    // Bullet reports a fraction of the segment, so it is multiplied by the length of 20 to get a
    // distance.
    EXPECT_NEAR(hits[i].distance, direct.m_hitFractions[i] * 20, 1e-3f);
    // One hit nearer than the one before it is enough to show that the list is not ordered by
    // distance.
    if (i > 0 && hits[i].distance < hits[i - 1].distance) sorted = false;
  }
  // The point of keeping the engine's order: it is not the order of distance here.
  EXPECT_FALSE(sorted);
  // Hits carry the body and transform a shooter needs.
  for (const auto& h : hits) {
    ASSERT_NE(h.transform, nullptr);
    // Balls are named with a B and have a rigidbody; the boxes, named with an S, have none.
    EXPECT_EQ(h.rigidbody.is_set(), h.collider->object().name()[0] == 'B');
    EXPECT_EQ(&h.transform->object(), &h.collider->object());
  }
}

TEST_F(PhysicsTest, RaycastTakesTheNearestOnTheMaskedLayers) {
  auto near_box = box("Near", vec3(3, 0, 0), vec3(1));
  auto far_box = box("Far", vec3(8, 0, 0), vec3(1));
  auto trigger = box("Zone", vec3(1, 0, 0), vec3(0.5f), true);
  near_box->set_layer(13);
  frames(1);
  physics::RaycastHit hit;
  // With the default arguments triggers count too, so the zone, whose face is at 0.75, comes
  // before the near box.
  ASSERT_TRUE(physics::raycast(vec3(0), vec3(1, 0, 0), &hit));
  EXPECT_EQ(&hit.collider->object(), trigger.get());
  ASSERT_TRUE(physics::raycast(vec3(0), vec3(1, 0, 0), &hit, physics::kInfinity, physics::kAllLayers,
                               physics::Triggers::Ignore));
  EXPECT_EQ(&hit.collider->object(), near_box.get());
  // The box is centred at 3 and 1 wide, so its face is at 2.5, with the normal pointing back at
  // the ray's start.
  EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
  EXPECT_NEAR(hit.point.x, 2.5f, 1e-3f);
  ASSERT_TRUE(physics::raycast(vec3(0), vec3(1, 0, 0), &hit, 100, physics::mask_except({13}),
                               physics::Triggers::Ignore));
  EXPECT_EQ(&hit.collider->object(), far_box.get());
  // Nothing is left to hit: the mask leaves out the near box on layer 13, and 7 m ends short of
  // the far box's face at 7.5.
  EXPECT_FALSE(
      physics::raycast(vec3(0), vec3(1, 0, 0), &hit, 7, physics::mask_of({0}), physics::Triggers::Ignore));
  // A direction of zero length is a miss, not an error.
  EXPECT_FALSE(physics::raycast(vec3(0), vec3(0), &hit));
}

TEST_F(PhysicsTest, OverlapSphereFindsWhatItTouches) {
  box("A", vec3(0), vec3(1));
  box("B", vec3(1.4f, 0, 0), vec3(1));
  box("C", vec3(5, 0, 0), vec3(1));
  frames(1);
  std::vector<Ref<Collider>> out;
  // The sphere spans x from 0.1 to 1.1. A ends at 0.5 and B begins at 0.9, so it touches both
  // without containing either centre.
  EXPECT_EQ(physics::overlap_sphere(vec3(0.6f, 0, 0), 0.5f, out), 2);
  EXPECT_EQ(physics::overlap_sphere(vec3(0.6f, 0, 0), 0.5f, out, physics::mask_of(3)), 0);
  // The sphere lies wholly inside C, so no surfaces cross. C in the first place also shows that
  // the earlier results are gone from the list.
  EXPECT_EQ(physics::overlap_sphere(vec3(5, 0, 0), 0.1f, out), 1);
  EXPECT_EQ(out[0]->object().name(), "C");
}

TEST_F(PhysicsTest, IgnoredPairsAndLayersPassThrough) {
  auto floor = box("Floor", vec3(0, -0.5f, 0), vec3(40, 1, 40));
  auto kept = ball("Kept", vec3(0, 2, 0));
  auto ghost = ball("Ghost", vec3(3, 2, 0));
  auto ghost_layer = ball("GhostLayer", vec3(-3, 2, 0));
  ghost_layer->set_layer(9);
  floor->set_layer(8);
  // Layers 8 and 9 cover the floor and one ball. The other ghost is let through by its own pair of
  // colliders, so both ways are tested in one run.
  physics::ignore_layer_collision(8, 9);
  physics::ignore_collision(*floor->get_component<Collider>(), *ghost->get_component<Collider>());
  seconds(1.5);
  EXPECT_NEAR(kept->transform().position().y, 0.5f, 0.05f);
  // In 1.5 s a free fall covers about 11 m, so the limit leaves a wide margin.
  EXPECT_LT(ghost->transform().position().y, -2.0f);
  EXPECT_LT(ghost_layer->transform().position().y, -2.0f);
  // Asked in the opposite order from the call above: the setting holds both ways, and layer 9
  // still collides with itself.
  EXPECT_FALSE(physics::layers_collide(9, 8));
  EXPECT_TRUE(physics::layers_collide(9, 9));

  // Ignoring a pair that already rests: the ball drops at once.
  physics::ignore_collision(*floor->get_component<Collider>(), *kept->get_component<Collider>());
  // The ball has been lying still, so a body left resting or asleep would stay at 0.5. Free fall
  // takes it down about 4.9 m in this second.
  seconds(1.0);
  EXPECT_LT(kept->transform().position().y, -1.0f);
}

}  // namespace
}  // namespace mf
