// Trigger and collision notifications: once each, on both sides, also when a body goes away.
#include <gtest/gtest.h>

#include "physics_fixture.h"

namespace mf {

class ContactProbe : public Component {
  MF_CLASS(ContactProbe)
 public:
  // One entry per notification in order of arrival, as kind, colon and the other object's name.
  // Comparing the whole list therefore checks kind, partner, order and number at once.
  std::vector<std::string> log;
  // Overwritten by every notification of whatever kind, so a test must read it while the one it
  // cares about is the latest.
  Contact last;
  void on_trigger_enter(const Contact& c) override { note("trigger_enter", c); }
  void on_trigger_exit(const Contact& c) override { note("trigger_exit", c); }
  void on_collision_enter(const Contact& c) override { note("collision_enter", c); }
  void on_collision_exit(const Contact& c) override { note("collision_exit", c); }
  int count(const std::string& what) const {
    int n = 0;
    // Searching backwards from position 0 can match at the start of the entry and nowhere else,
    // and the colon makes the kind match in full. The comparison adds 1 or 0.
    for (const auto& l : log) n += l.rfind(what + ":", 0) == 0;
    return n;
  }

 private:
  void note(const char* what, const Contact& c) {
    // A contact without an object is still logged, as a question mark, so it makes a list
    // comparison fail instead of crashing the probe.
    log.push_back(std::string(what) + ":" + (c.object.is_set() ? c.object->name() : "?"));
    last = c;
  }
};
void ContactProbe::describe(ClassBuilder<ContactProbe>&) {}
MF_REGISTER(ContactProbe)

namespace {

using test::PhysicsTest;

// A ball that drifts along x through a trigger volume at the origin.
struct Crossing {
  Ref<GameObject> volume, body;
  Ref<ContactProbe> at_volume, at_body;
};

// The volume reaches from x -1 to 1 and the ball of radius 0.25 starts at -4 with 3 m/s and no
// gravity. It first touches with its centre at -1.25, after about 0.92 s, and is clear at 1.25,
// after 1.75 s. Both probes are in place before any frame runs, so neither side can miss the
// entry.
Crossing make_crossing() {
  Crossing c;
  c.volume = PhysicsTest::box("Volume", vec3(0), vec3(2), true);
  c.at_volume = c.volume->add_component<ContactProbe>();
  c.body = PhysicsTest::ball("Body", vec3(-4, 0, 0), 0.25f, false);
  c.at_body = c.body->add_component<ContactProbe>();
  c.body->get_component<Rigidbody>()->velocity = vec3(3, 0, 0);
  return c;
}

TEST_F(PhysicsTest, TriggerEnterAndExitComeOnceToBothSides) {
  auto c = make_crossing();
  // The ball is at about -2.5, still short of the volume.
  seconds(0.5);
  EXPECT_TRUE(c.at_volume->log.empty());
  // At 1.5 s in total the ball is near x 0.5. It has been inside for many steps, and still one
  // entry is expected.
  seconds(1.0);  // inside
  EXPECT_EQ(c.at_volume->log, std::vector<std::string>{"trigger_enter:Body"});
  EXPECT_EQ(c.at_body->log, std::vector<std::string>{"trigger_enter:Volume"});
  EXPECT_EQ(c.at_volume->last.rigidbody.get(), c.body->get_component<Rigidbody>().get());
  // A contact carries the other side's rigidbody. The volume has none, so the body's probe gets
  // null.
  EXPECT_EQ(c.at_body->last.rigidbody.get(), nullptr);
  // At 3 s in total the ball is near x 5, well clear.
  seconds(1.5);  // out the far side
  EXPECT_EQ(c.at_volume->log, (std::vector<std::string>{"trigger_enter:Body", "trigger_exit:Body"}));
  EXPECT_EQ(c.at_body->log, (std::vector<std::string>{"trigger_enter:Volume", "trigger_exit:Volume"}));
  // A trigger does not stop the body.
  EXPECT_GT(c.body->transform().position().x, 2.0f);
}

TEST_F(PhysicsTest, BodyLeavingByAnyMeansSendsOneExit) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas below capture nothing.
    void (*leave)(Crossing&);
  };
  const Case cases[] = {
      {"destroyed", [](Crossing& c) { destroy(c.body); }},
      {"collider disabled", [](Crossing& c) { c.body->get_component<SphereCollider>()->set_enabled(false); }},
      {"object deactivated", [](Crossing& c) { c.body->set_active(false); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Starts each way of leaving from an empty world, so contacts from the previous case cannot
    // add to this one.
    engine::physics::uninstall();
    engine::World::reset();
    engine::physics::install();
    auto c = make_crossing();
    // With the ball at rest in the middle of the volume, it cannot drift out, and the exit has to
    // come from the way of leaving under test.
    c.body->get_component<Rigidbody>()->velocity = vec3(0);
    c.body->transform().set_position(vec3(0));
    frames(3);
    // Without an entry first, a missing exit would prove nothing, so the test stops here.
    ASSERT_EQ(c.at_volume->count("trigger_enter"), 1);
    k.leave(c);
    // More frames than one exit needs, so a repeated exit or a new entry would show in the log.
    frames(10);
    // The exit must still name the body, even in the case where it has been destroyed.
    EXPECT_EQ(c.at_volume->log, (std::vector<std::string>{"trigger_enter:Body", "trigger_exit:Body"}));
  }
}

TEST_F(PhysicsTest, ReenabledColliderEntersAgain) {
  auto c = make_crossing();
  c.body->get_component<Rigidbody>()->velocity = vec3(0);
  c.body->transform().set_position(vec3(0));
  frames(3);
  c.body->set_active(false);
  // Frames run between the two switches so that the physics steps see the object gone before it
  // comes back.
  frames(3);
  c.body->set_active(true);
  frames(3);
  EXPECT_EQ(c.at_volume->log,
            (std::vector<std::string>{"trigger_enter:Body", "trigger_exit:Body", "trigger_enter:Body"}));
}

TEST_F(PhysicsTest, FallingBoxCollidesOnceWithPointNormalAndSpeed) {
  auto floor = box("Floor", vec3(0, -0.5f, 0), vec3(20, 1, 20));
  auto at_floor = floor->add_component<ContactProbe>();
  auto crate = GameObject::create("Crate");
  crate->transform().set_position(vec3(0, 3, 0));
  crate->add_component<Rigidbody>();
  crate->add_component<BoxCollider>();
  auto at_crate = crate->add_component<ContactProbe>();
  // The fall takes about 0.7 s. The rest of the time the crate lies on the floor, and that lasting
  // contact must not be reported again.
  seconds(3);
  EXPECT_EQ(at_crate->log, std::vector<std::string>{"collision_enter:Floor"});
  EXPECT_EQ(at_floor->log, std::vector<std::string>{"collision_enter:Crate"});
  EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.05f);
  // Each side's normal points towards the object that receives the contact, so the two probes see
  // opposite signs for the same touch.
  EXPECT_NEAR(at_crate->last.normal.y, 1.0f, 1e-3f);     // towards the crate
  EXPECT_NEAR(at_floor->last.normal.y, -1.0f, 1e-3f);    // towards the floor
  // A drop of 2.5 m ends at about 7 m/s. A speed sampled after the contact had been solved would
  // be near zero and fail.
  EXPECT_LT(at_crate->last.relative_velocity.y, -3.0f);  // it was falling fast
  EXPECT_NEAR(at_crate->last.point.y, 0.0f, 0.1f);
}

TEST_F(PhysicsTest, CharacterTouchesTriggersAndSolids) {
  box("Floor", vec3(0, -0.5f, 0), vec3(20, 1, 20));
  auto volume = box("Volume", vec3(3, 1, 0), vec3(1, 2, 1), true);
  auto at_volume = volume->add_component<ContactProbe>();
  auto wall = box("Wall", vec3(6, 1, 0), vec3(1, 2, 4));
  auto at_wall = wall->add_component<ContactProbe>();
  auto player = GameObject::create("Player");
  player->transform().set_position(vec3(0, 1.05f, 0));
  auto cc = player->add_component<CharacterController>();
  auto at_player = player->add_component<ContactProbe>();
  // Asks for 8 m in all, more than the way to the wall's face at 5.5, so the last frames push
  // against the wall. The small downward part keeps the controller on the floor.
  for (int i = 0; i < 240; ++i) {
    cc->move(vec3(2.0f / 60, -0.1f, 0));
    frames(1);
  }
  EXPECT_EQ(at_volume->log, (std::vector<std::string>{"trigger_enter:Player", "trigger_exit:Player"}));
  // The frames spent pushing against the wall must not count as new collisions.
  EXPECT_EQ(at_wall->count("collision_enter"), 1);
  // The player also walks on the floor, so its log is counted for one kind and not compared whole.
  EXPECT_EQ(at_player->count("trigger_enter"), 1);
  EXPECT_NEAR(player->transform().position().x, 6 - 0.5f - cc->radius, 0.05f);
}

TEST_F(PhysicsTest, SimulatedContactsKeepTheBookkeeping) {
  auto volume = box("Volume", vec3(0), vec3(1), true);
  auto at_volume = volume->add_component<ContactProbe>();
  // Fifty metres away, so every touch between the two comes from the simulate calls.
  auto far = ball("Far", vec3(50, 0, 0), 0.5f, false);
  auto at_far = far->add_component<ContactProbe>();
  // The last argument says whether the touch starts or ends. The result tells whether that changed
  // anything, so a repeat returns false and sends nothing.
  EXPECT_TRUE(engine::physics::simulate_trigger(*volume, *far, true));
  EXPECT_FALSE(engine::physics::simulate_trigger(*volume, *far, true));  // already inside
  frames(10);  // the real step does not see them touch, and must not end the simulated stay
  EXPECT_EQ(at_volume->log, std::vector<std::string>{"trigger_enter:Far"});
  EXPECT_EQ(at_far->log, std::vector<std::string>{"trigger_enter:Volume"});
  EXPECT_TRUE(engine::physics::simulate_trigger(*volume, *far, false));
  EXPECT_FALSE(engine::physics::simulate_trigger(*volume, *far, false));
  EXPECT_EQ(at_volume->log, (std::vector<std::string>{"trigger_enter:Far", "trigger_exit:Far"}));

  EXPECT_TRUE(engine::physics::simulate_collision(*volume, *far, true));
  // The simulated collision is still open here, and destroying one side has to close it with an
  // exit.
  destroy(far);
  frames(3);
  EXPECT_EQ(at_volume->count("collision_enter"), 1);
  EXPECT_EQ(at_volume->count("collision_exit"), 1);

  auto bare = GameObject::create("Bare");
  // Refused with an error that names the object by its path, since there is no collider to touch.
  EXPECT_FALSE(engine::physics::simulate_trigger(*volume, *bare, true));
  EXPECT_TRUE(logged("/Bare has no collider"));

  // A switched-off side is never touched; a touch kept for it would outlive it (ASan saw that).
  auto off = ball("Off", vec3(60, 0, 0), 0.5f, false);
  off->set_active(false);
  EXPECT_FALSE(engine::physics::simulate_trigger(*volume, *off, true));
  EXPECT_TRUE(logged("/Off is switched off"));
  destroy(off);
  frames(2);
}

}  // namespace
}  // namespace mf
