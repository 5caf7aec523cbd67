// A game controller through SDL's own virtual joystick: plugged in while running, its sticks,
// triggers and buttons reach the actions, a panel is answered with it, and unplugging it lets go
// of everything it held.
#include <gtest/gtest.h>

#include "engine/core/input_state.h"
#include "engine/desktop/gamepads.h"
#include "engine/input/bindings.h"

namespace {

using mf::engine::input_state;
using mf::engine::InputState;

mf::input::Id id(const char* name) {
  mf::input::Id out = 0;
  EXPECT_TRUE(input_state().lookup(name, out)) << name;
  return out;
}

void pump(mf::engine::desktop::Gamepads& pads) {
  SDL_Event e;
  SDL_PumpEvents();
  while (SDL_PollEvent(&e)) pads.handle(e, input_state());
}

// One poll as the desktop makes it: the bindings from keys and buttons, then the pads.
void poll(mf::engine::desktop::Gamepads& pads, bool panel) {
  auto& in = input_state();
  in.end_frame();
  pump(pads);
  SDL_GameControllerUpdate();
  mf::engine::input_bindings::apply(mf::engine::input_bindings::defaults(), in);
  pads.update(1.0f / 60.0f, panel, in);
}

TEST(Gamepad, PluggedInPlayedAndPulledOut) {
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
  mf::engine::desktop::Gamepads pads;
  ASSERT_TRUE(pads.start());
  auto& in = input_state();
  in.reset();
  EXPECT_EQ(pads.count(), 0u);

  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  ASSERT_NE(stick, nullptr) << SDL_GetError();
  pump(pads);
  ASSERT_EQ(pads.count(), 1u) << "a pad plugged in while running is opened";

  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32767);  // pushed forward
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
  poll(pads, false);
  poll(pads, false);  // the bindings see the pad's keys from the poll before
  EXPECT_NEAR(in.axis(id("Vertical")), 1.0f, 1e-3f);
  EXPECT_NEAR(in.axis(id("Pad Look X")), mf::engine::gamepad::kTurnRate / 60.0f, 1e-3f);
  EXPECT_TRUE(in.held(id("Fire1"))) << "the right trigger fires";
  EXPECT_TRUE(in.held(id("Jump"))) << "A jumps";
  EXPECT_FALSE(in.held(id("Return")));

  poll(pads, true);  // a panel comes up: A answers it instead of jumping
  EXPECT_TRUE(in.held(id("Return")));
  EXPECT_FALSE(in.held(id("Pad A")));
  EXPECT_FLOAT_EQ(in.axis(id("Pad Look X")), 0.0f) << "the view does not turn behind a panel";

  poll(pads, false);
  ASSERT_TRUE(in.held(id("Pad RT")));
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(index);
  pump(pads);
  EXPECT_EQ(pads.count(), 0u);
  in.end_frame();  // pressed this frame, so held until the frame has read it
  EXPECT_FALSE(in.held(id("Pad RT"))) << "an unplugged pad holds nothing";
  EXPECT_FALSE(in.held(id("Pad A")));
  EXPECT_FLOAT_EQ(in.axis(id("Pad Look X")), 0.0f);

  pads.stop(in);
  in.reset();
  SDL_Quit();
}

}  // namespace
