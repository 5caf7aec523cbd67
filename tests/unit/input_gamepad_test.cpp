// What a controller's reading means: the stick's dead zone and response curve, and the mapper's
// hold on keys, which lets go of nothing the keyboard holds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/input/gamepad.h"

namespace {

namespace pad = mf::engine::gamepad;
using mf::vec2;

TEST(Gamepad, StickShapes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    vec2 raw;
    float dead, curve;
    vec2 expected;
  } cases[] = {
      {{0.1f, 0.0f}, 0.15f, 1.0f, {0, 0}},              // inside the dead zone
      {{0.15f, 0.0f}, 0.15f, 1.0f, {0, 0}},             // on its edge
      {{1.0f, 0.0f}, 0.15f, 1.0f, {1, 0}},              // the rim
      {{0.575f, 0.0f}, 0.15f, 1.0f, {0.5f, 0}},         // half the travel past the dead zone
      {{0.575f, 0.0f}, 0.15f, 2.0f, {0.25f, 0}},        // bent by the curve
      {{0.0f, -0.575f}, 0.15f, 2.0f, {0, -0.25f}},      // the direction kept
      {{1.0f, 1.0f}, 0.15f, 1.0f, {0.7071f, 0.7071f}},  // past the rim: the rim
      {{nan, 0.5f}, 0.15f, 1.0f, {0, 0}},               // nonsense reads as rest
  };
  for (const auto& c : cases) {
    const vec2 got = pad::shape_stick(c.raw, c.dead, c.curve);
    EXPECT_NEAR(got.x, c.expected.x, 1e-3f) << c.raw.x << "," << c.raw.y;
    EXPECT_NEAR(got.y, c.expected.y, 1e-3f) << c.raw.x << "," << c.raw.y;
  }
}

TEST(Gamepad, SettingsAreClampedAndRumbleFollowsTheSwitch) {
  mf::input::GamepadSettings s;
  s.sensitivity = 50;
  s.dead_zone = std::numeric_limits<float>::quiet_NaN();
  s.curve = 0;
  mf::input::set_gamepad_settings(s);
  EXPECT_FLOAT_EQ(mf::input::gamepad_settings().sensitivity, 10.0f);
  EXPECT_FLOAT_EQ(mf::input::gamepad_settings().dead_zone, mf::input::GamepadSettings{}.dead_zone);
  EXPECT_FLOAT_EQ(mf::input::gamepad_settings().curve, 1.0f);

  float strength = 0, seconds = 0;
  mf::input::rumble(0.3f, 0.1f);
  mf::input::rumble(0.8f, 0.05f);
  ASSERT_TRUE(pad::take_rumble(strength, seconds));
  EXPECT_FLOAT_EQ(strength, 0.8f);
  EXPECT_FLOAT_EQ(seconds, 0.1f);
  EXPECT_FALSE(pad::take_rumble(strength, seconds)) << "taken once";
  s = {};
  s.rumble = false;
  mf::input::set_gamepad_settings(s);
  mf::input::rumble(1.0f, 1.0f);
  EXPECT_FALSE(pad::take_rumble(strength, seconds)) << "switched off";
  mf::input::set_gamepad_settings({});
}

TEST(Gamepad, ARestingPadLetsGoOfNothingTheKeyboardHolds) {
  mf::engine::InputState in;
  auto& global = mf::engine::input_state();
  mf::input::Id escape = 0, horizontal = 0, d = 0;
  ASSERT_TRUE(global.lookup("Escape", escape));
  ASSERT_TRUE(global.lookup("Horizontal", horizontal));
  ASSERT_TRUE(global.lookup("D", d));
  pad::Mapper mapper;
  in.set_down(escape, true);  // held on the keyboard
  in.set_axis(horizontal, 1.0f);
  pad::Reading rest;
  mapper.apply(rest, 1.0f / 60, false, in);
  mapper.apply(rest, 1.0f / 60, true, in);
  EXPECT_TRUE(in.held(escape));
  EXPECT_FLOAT_EQ(in.axis(horizontal), 1.0f) << "a resting stick leaves the keys' walk alone";
  pad::Reading left;
  left.left = vec2(-1, 0);
  mapper.apply(left, 1.0f / 60, false, in);
  EXPECT_FLOAT_EQ(in.axis(horizontal), 0.0f) << "stick and keys add up";
}

}  // namespace
