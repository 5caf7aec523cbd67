/*
 * Gives each test an empty world with physics running and steps it by hand, so simulated time
 * depends on the frame count and not on the clock. Builders place boxes and balls, and a log sink
 * gathers error lines that tests search afterwards. Install follows the world reset, and teardown
 * undoes it in reverse order.
 */
#pragma once
// Shared set-up for the physics tests: a fresh world with Bullet installed, and small builders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/bullet_physics.h"
#include "platform/character.h"
#include "platform/log.h"
#include "platform/physics.h"

namespace mf::test {

class PhysicsTest : public ::testing::Test {
 public:
  void SetUp() override {
    engine::World::reset();
    engine::physics::install();
    sink_ = log::add_sink([this](LogLevel level, std::string_view line) {
      if (level == LogLevel::Error) errors.emplace_back(line);
    });
  }
  void TearDown() override {
    // The sink's callback holds this fixture's address, so it must go before the fixture does.
    log::remove_sink(sink_);
    engine::physics::uninstall();
    engine::World::reset();
  }

  static void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) engine::World::get().frame(dt);
  }
  // Rounds to the nearest frame count, so a quotient just under a whole number does not lose a
  // frame: 2.2 s at 1/60 gives 132.
  static void seconds(double s, double dt = 1.0 / 60) { frames(static_cast<int>(s / dt + 0.5), dt); }

  static Ref<GameObject> box(const std::string& name, vec3 pos, vec3 size, bool trigger = false) {
    auto o = GameObject::create(name);
    o->transform().set_position(pos);
    auto c = o->add_component<BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    // Called once the size and trigger flag are set.
    c->refresh();
    return o;
  }
  static Ref<GameObject> ball(const std::string& name, vec3 pos, float radius = 0.5f, bool gravity = true) {
    auto o = GameObject::create(name);
    o->transform().set_position(pos);
    auto rb = o->add_component<Rigidbody>();
    rb->useGravity = gravity;
    auto c = o->add_component<SphereCollider>();
    c->radius = radius;
    c->refresh();
    return o;
  }
  bool logged(const std::string& part) const {
    for (const auto& e : errors) {
      if (e.find(part) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> errors;

 private:
  int sink_ = 0;
};

}  // namespace mf::test
