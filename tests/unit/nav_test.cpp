// Navigation: the mesh from static colliders, paths around obstacles, agents that walk them.
#include <gtest/gtest.h>

#include "physics_fixture.h"
#include "platform/nav.h"

namespace mf {
namespace {

using test::PhysicsTest;

// A floor with a wall across the straight line from west to east.
void make_level() {
  PhysicsTest::box("Floor", vec3(0, -0.5f, 0), vec3(40, 1, 40));
  PhysicsTest::box("Wall", vec3(0, 1, 0), vec3(1, 2, 10));
  // A crate with a body is an obstacle of the moment, not ground or wall for the mesh.
  auto crate = PhysicsTest::box("Crate", vec3(0, 0.5f, -12), vec3(1));
  crate->add_component<Rigidbody>()->isKinematic = true;
}

TEST_F(PhysicsTest, PathGoesAroundTheWall) {
  make_level();
  ASSERT_TRUE(nav::build());
  std::vector<vec3> corners;
  ASSERT_TRUE(nav::find_path(vec3(-8, 0, 0), vec3(8, 0, 0), corners));
  ASSERT_GE(corners.size(), 3u);
  float widest = 0;
  for (vec3 c : corners) widest = std::max(widest, std::abs(c.z));
  EXPECT_GT(widest, 5.0f);
  EXPECT_NEAR(corners.back().x, 8.0f, 0.1f);
  vec3 on;
  EXPECT_TRUE(nav::sample_position(vec3(3, 0.5f, 3), 1, on));
  EXPECT_NEAR(on.y, 0.0f, 0.3f);
  EXPECT_FALSE(nav::sample_position(vec3(0, 1, 0), 0.5f, on));  // inside the wall
  EXPECT_FALSE(nav::find_path(vec3(-8, 0, 0), vec3(80, 0, 0), corners));
}

// A building is solid: no island of floor inside its walls for agents to be placed on.
TEST_F(PhysicsTest, NoFloorInsideABuilding) {
  PhysicsTest::box("Floor", vec3(0, -0.5f, 0), vec3(40, 1, 40));
  PhysicsTest::box("Shed", vec3(0, 2.5f, 0), vec3(10, 5, 8));
  ASSERT_TRUE(nav::build());
  vec3 on;
  EXPECT_FALSE(nav::sample_position(vec3(0, 0, 0), 1, on));
  EXPECT_FALSE(nav::sample_position(vec3(3, 0, 2), 1, on));
  EXPECT_TRUE(nav::sample_position(vec3(0, 0, 6), 1, on));  // the floor around it stays
  EXPECT_NEAR(on.y, 0.0f, 0.3f);
  std::vector<vec3> corners;
  EXPECT_TRUE(nav::find_path(vec3(-10, 0, 0), vec3(10, 0, 0), corners));
}

TEST_F(PhysicsTest, AgentReachesTheGoalAroundAnObstacle) {
  make_level();
  auto o = GameObject::create("Walker");
  o->transform().set_position(vec3(-8, 0, 1));
  auto agent = o->add_component<NavAgent>();
  agent->speed = 4;
  frames(1);  // the first agent step builds the mesh
  ASSERT_TRUE(agent->SetDestination(vec3(8, 0, 1)));
  float widest = 0;
  bool through_wall = false;
  for (int i = 0; i < 60 * 15 && agent->remaining_distance() > 0.1f; ++i) {
    frames(1);
    const vec3 p = o->transform().position();
    widest = std::max(widest, std::abs(p.z));
    if (std::abs(p.x) < 0.5f && std::abs(p.z) < 5) through_wall = true;
  }
  EXPECT_FALSE(through_wall);
  EXPECT_GT(widest, 5.0f);
  EXPECT_NEAR(o->transform().position().x, 8.0f, 0.2f);
  EXPECT_NEAR(o->transform().position().z, 1.0f, 0.2f);
  EXPECT_GT(o->transform().forward().x, 0.0f);  // turned to face its way
}

TEST_F(PhysicsTest, StoppedAgentsHoldAndStopShortWhenAsked) {
  make_level();
  auto o = GameObject::create("Walker");
  o->transform().set_position(vec3(-8, 0, 10));
  auto agent = o->add_component<NavAgent>();
  agent->stoppingDistance = 2;
  frames(1);
  ASSERT_TRUE(agent->SetDestination(vec3(8, 0, 10)));
  seconds(1);
  agent->Stop();
  seconds(1);
  const vec3 held = o->transform().position();
  seconds(1);
  EXPECT_LT(glm::length(o->transform().position() - held), 0.05f);
  agent->Resume();
  seconds(10);
  EXPECT_NEAR(agent->remaining_distance(), 2.0f, 0.4f);
  EXPECT_FALSE(agent->has_path());
}

TEST_F(PhysicsTest, NothingToWalkOnIsLoggedAndAgentsStayPut) {
  auto o = GameObject::create("Lost");
  o->transform().set_position(vec3(1, 2, 3));
  auto agent = o->add_component<NavAgent>();
  frames(3);
  EXPECT_FALSE(nav::ready());
  EXPECT_TRUE(logged("navigation: the scene has no static ground to walk on"));
  EXPECT_FALSE(agent->SetDestination(vec3(5, 0, 0)));
  EXPECT_EQ(o->transform().position(), vec3(1, 2, 3));

  // Ground far from the agent: the mesh builds, the agent is named and left where it is.
  box("Floor", vec3(100, -0.5f, 0), vec3(10, 1, 10));
  ASSERT_TRUE(nav::build());
  frames(2);
  EXPECT_TRUE(logged("NavAgent on /Lost is not near the navigation mesh"));
  EXPECT_FALSE(agent->on_mesh());
}

}  // namespace
}  // namespace mf
