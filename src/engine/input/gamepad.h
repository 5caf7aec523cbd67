#pragma once
// A game controller's sticks, triggers and buttons turned into the input the game reads: the
// left stick walks, the right stick turns the view ("Pad Look X" / "Pad Look Y", degrees this frame), the
// triggers and buttons hold pad keys ("Pad A", "Pad RT", ...) that the bindings feed to actions,
// and while a panel is up the pad moves the focus and answers it like the arrows, Return and
// Escape. SDL-free: the desktop reads the device, this decides what it means.
#include <array>
#include <cstdint>

#include "engine/core/input_state.h"
#include "platform/input.h"
#include "platform/math.h"

namespace mf::engine::gamepad {

enum Button : int {
  A,
  B,
  X,
  Y,
  Back,
  Guide,
  Start,
  LeftStick,
  RightStick,
  LeftShoulder,
  RightShoulder,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
  kButtons
};

// One controller's reading, sticks and triggers already scaled to -1..1 and 0..1.
struct Reading {
  vec2 left{0}, right{0};  // y up
  float left_trigger = 0, right_trigger = 0;
  std::array<bool, kButtons> buttons{};
};

// The part of a stick's travel past the dead zone, rescaled to 0..1 and bent by the response curve
// (1 straight, 2 gentle at first); the direction is kept. Nonsense (NaN, past the rim) reads as the
// rim or as rest.
vec2 shape_stick(vec2 raw, float dead_zone, float curve);

// Degrees a second the view turns at full deflection and sensitivity 1.
inline constexpr float kTurnRate = 200.0f;

// The rumble the game asked for since the last call (input::rumble), if any.
bool take_rumble(float& strength, float& seconds);

class Mapper {
 public:
  Mapper();
  // Applies one poll's reading (after the keyboard and mouse bindings ran). `panel` is whether a
  // panel wants answers; `dt` the time since the last poll.
  void apply(const Reading& r, float dt, bool panel, InputState& in);
  // Lets go of everything the pad holds (unplugged).
  void release(InputState& in);

 private:
  void hold(InputState& in, int slot, input::Id id, bool down);
  void hold_pad_keys(InputState& in, const std::array<bool, kButtons>& b);

  enum Slot {
    kPadA,
    kPadB,
    kPadX,
    kPadY,
    kPadLS,
    kPadRS,
    kPadLT,
    kPadRT,
    kPadBack,
    kNext,
    kPrevious,
    kUp,
    kDown,
    kLeft,
    kRight,
    kReturn,
    kEscape,
    kSlots
  };
  std::array<input::Id, kSlots> ids_{};
  std::array<bool, kSlots> held_{};
  input::Id horizontal_ = 0, vertical_ = 0, pad_x_ = 0, pad_y_ = 0;
  bool trigger_right_ = false, trigger_left_ = false;
};

}  // namespace mf::engine::gamepad
