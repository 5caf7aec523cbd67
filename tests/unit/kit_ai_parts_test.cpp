// The small kits: sliding doors, the minimap's markers, and drones that fly and can be shot down.
#include <gtest/gtest.h>

#include "kit_ai_support.h"
#include "platform/kit/drone_rig.h"
#include "platform/kit/minimap.h"
#include "platform/kit/sliding_door.h"

namespace mf::test {
namespace {

// Checks three separate kits, each built in code, stepped through frames and read back by its
// public state. A door moves over its open time after one call, and the map turns world positions
// into panel points relative to the player's position and facing. The drone test links several
// components on one object: EnemyHealth takes the killing hit, DroneRig then reports itself
// downed, and the propellers lose their spin.
TEST_F(FightTest, DoorsSlideOpenOverTimeSidewaysOrUp) {
  struct Case {
    bool vertical;
    // Where the door comes to rest: its start (0, 1, 0) plus the distance 2 along the chosen axis,
    // so z = -2 sideways or y = 3 upwards.
    vec3 open_at;
  };
  // The door is turned 90 degrees: "sideways" is along its own x axis, which now points along -z.
  const Case cases[] = {{false, vec3(0, 1, -2)}, {true, vec3(0, 3, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertical ? "vertical" : "horizontal");
    auto o = GameObject::create("Door");
    o->transform().set_position(vec3(0, 1, 0));
    o->transform().set_euler(vec3(0, 90, 0));
    o->add_component<BoxCollider>();
    auto door = o->add_component<SlidingDoor>();
    door->vertical = c.vertical;
    door->distance = 2;
    door->openTime = 1;
    frames(1);
    door->Open();
    // Half of the one-second open time. The wide bounds of 0.3 to 0.7 leave room for eased
    // movement.
    seconds(0.5);
    EXPECT_TRUE(door->opening);
    EXPECT_GT(door->amount(), 0.3f);
    EXPECT_LT(door->amount(), 0.7f);
    door->Open();  // again while moving: no restart
    // 1.1 s since the first Open. Had the second call restarted the slide, the door would be only
    // 0.6 s into it and not yet open.
    seconds(0.6);
    EXPECT_TRUE(door->isOpen);
    EXPECT_NEAR(glm::distance(o->transform().position(), c.open_at), 0, 1e-3f);
    destroy(o);
    frames(1);
  }
}

TEST_F(FightTest, TheMiniMapPlacesEnabledMarkersAroundThePlayer) {
  auto p = player(vec3(0, 0, 0));
  p->transform().set_euler(vec3(0, 90, 0));  // facing +x: +x is up the map
  auto canvas = GameObject::create("MiniMapCanvas");
  canvas->add_component<Canvas>();
  canvas->add_component<CanvasGroup>();
  auto map = canvas->add_component<MiniMap>();
  map->range = 20;
  map->panelSize = 200;
  auto ahead = GameObject::create("Ahead");
  ahead->transform().set_position(vec3(10, 0, 0));
  ahead->add_component<MapMarker>();
  auto far = GameObject::create("Far");
  far->transform().set_position(vec3(0, 0, -500));  // to the player's right, far off the map
  far->add_component<MapMarker>();
  auto off = GameObject::create("Friend2");
  off->add_component<MapMarker>()->set_enabled(false);  // until the level set-up enables it
  frames(2);
  EXPECT_EQ(map->shown(), 2);
  const vec2 a = map->map_point(ahead->transform().position());
  // Range 20 spans half the panel, 100 units, so one metre is 5 units and 10 m ahead is 50 up.
  EXPECT_NEAR(a.x, 0, 1e-3f);
  EXPECT_NEAR(a.y, 50, 1e-3f);
  const vec2 f = map->map_point(far->transform().position());
  // Half a marker is taken off the edge, so the whole marker stays on the panel and not just its
  // centre.
  EXPECT_NEAR(f.x, 100 - map->markerSize * 0.5f, 1e-3f);  // held on the edge
  off->get_component<MapMarker>()->set_enabled(true);
  frames(1);
  EXPECT_EQ(map->shown(), 3);
  destroy(far);
  frames(2);
  EXPECT_EQ(map->shown(), 2);
}

TEST_F(FightTest, ADroneHoversSpinsItsPropellersAndFallsWhenShotDown) {
  floor();
  auto d = GameObject::create("Drone");
  d->set_layer(kit::layers::kFighters);
  d->transform().set_position(vec3(0, 1, 0));
  auto col = d->add_component<BoxCollider>();
  col->size = vec3(1, 0.3f, 1);
  d->add_component<Rigidbody>()->isKinematic = true;
  col->refresh();
  auto hp = d->add_component<EnemyHealth>();
  hp->hitPoints = 30;
  hp->fallWithPhysics = true;
  // Longer than the 1.5 s that the test watches the fall, so the object still exists when it is
  // read.
  hp->removeDelay = 2;
  auto rig = d->add_component<DroneRig>();
  rig->hoverHeight = 4;
  rig->patrolRadius = 5;
  auto blade = GameObject::create("Propeller 1", d);
  auto props = d->add_component<DroneRigPropellers>();
  seconds(4);
  // Start height 1 plus hover height 4. The tolerance allows for movement but still rules out 4,
  // which would mean the start height was ignored.
  EXPECT_NEAR(d->transform().position().y, 5, 0.8f);
  EXPECT_GT(glm::length(rig->velocity()), 1.0f);
  // Nothing here fills the list: the component has to find the child blade itself, which is why
  // the blade is made before the component is added.
  ASSERT_EQ(props->propellers.size(), 1u);
  EXPECT_GT(props->spin, 500.0f);
  const quat turned = blade->transform().local_rotation();
  frames(2);
  // The inverse of the old rotation times the new one is the turn made in between; glm gives its
  // angle in radians.
  EXPECT_GT(glm::degrees(glm::angle(glm::inverse(turned) * blade->transform().local_rotation())), 1.0f);

  DamageInfo shot;
  // More than the 30 hit points, so one shot brings it down.
  shot.amount = 50;
  shot.direction = vec3(1, 0, 0);
  shot.from_player = true;
  hp->ApplyDamage(shot);
  seconds(1.5);
  EXPECT_TRUE(rig->downed);
  EXPECT_LT(d->transform().position().y, 1.0f);
  EXPECT_LT(props->spin, 100.0f);
}

}  // namespace
}  // namespace mf::test
