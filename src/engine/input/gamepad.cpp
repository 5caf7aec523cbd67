#include "engine/input/gamepad.h"

#include <algorithm>
#include <cmath>

namespace mf {

namespace {
input::GamepadSettings g_settings;
float g_rumble_strength = 0, g_rumble_seconds = 0;
}  // namespace

namespace input {
const GamepadSettings& gamepad_settings() { return g_settings; }
void set_gamepad_settings(const GamepadSettings& s) {
  auto finite = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
  const GamepadSettings d;
  g_settings.sensitivity = std::clamp(finite(s.sensitivity, d.sensitivity), 0.1f, 10.0f);
  g_settings.dead_zone = std::clamp(finite(s.dead_zone, d.dead_zone), 0.0f, 0.9f);
  g_settings.curve = std::clamp(finite(s.curve, d.curve), 1.0f, 3.0f);
  g_settings.invert_y = s.invert_y;
  g_settings.rumble = s.rumble;
}
void rumble(float strength, float seconds) {
  if (!g_settings.rumble || !(strength > 0) || !(seconds > 0)) return;
  // The strongest request of a frame wins; a weaker one does not cut a strong one short.
  g_rumble_strength = std::max(g_rumble_strength, std::min(strength, 1.0f));
  g_rumble_seconds = std::max(g_rumble_seconds, std::min(seconds, 2.0f));
}
}  // namespace input

namespace engine::gamepad {

bool take_rumble(float& strength, float& seconds) {
  if (g_rumble_seconds <= 0) return false;
  strength = g_rumble_strength;
  seconds = g_rumble_seconds;
  g_rumble_strength = g_rumble_seconds = 0;
  return true;
}

vec2 shape_stick(vec2 raw, float dead_zone, float curve) {
  if (!std::isfinite(raw.x) || !std::isfinite(raw.y)) return vec2(0);
  const float length = std::sqrt(raw.x * raw.x + raw.y * raw.y);
  if (length <= dead_zone || length <= 1e-6f) return vec2(0);
  const float travel = std::min((std::min(length, 1.0f) - dead_zone) / (1.0f - dead_zone), 1.0f);
  return raw / length * std::pow(travel, curve);
}

Mapper::Mapper() {
  // The shoulders switch guns straight away: one switch per press, as the wheel's notches do.
  const char* names[kSlots] = {"Pad A",  "Pad B",  "Pad X",    "Pad Y",      "Pad LS",         "Pad RS",
                               "Pad LT", "Pad RT", "Pad Back", "NextWeapon", "PreviousWeapon", "Up",
                               "Down",   "Left",   "Right",    "Return",     "Escape"};
  auto& in = input_state();
  for (int i = 0; i < kSlots; ++i) in.lookup(names[i], ids_[i]);
  in.lookup("Horizontal", horizontal_);
  in.lookup("Vertical", vertical_);
  in.lookup("Pad Look X", pad_x_);
  in.lookup("Pad Look Y", pad_y_);
}

void Mapper::hold(InputState& in, int slot, input::Id id, bool down) {
  // Only changes are written, so a key the keyboard holds is not let go by a resting pad.
  if (held_[slot] == down) return;
  held_[slot] = down;
  in.set_down(id, down);
}

// The buttons the bindings feed to actions, triggers past their hysteresis.
void Mapper::hold_pad_keys(InputState& in, const std::array<bool, kButtons>& b) {
  hold(in, kPadA, ids_[kPadA], b[A]);
  hold(in, kPadB, ids_[kPadB], b[B]);
  hold(in, kPadX, ids_[kPadX], b[X]);
  hold(in, kPadY, ids_[kPadY], b[Y]);
  hold(in, kPadLS, ids_[kPadLS], b[LeftStick]);
  hold(in, kPadRS, ids_[kPadRS], b[RightStick]);
  hold(in, kPadLT, ids_[kPadLT], trigger_left_);
  hold(in, kPadRT, ids_[kPadRT], trigger_right_);
  hold(in, kPadBack, ids_[kPadBack], b[Back]);
}

void Mapper::apply(const Reading& r, float dt, bool panel, InputState& in) {
  const auto& s = input::gamepad_settings();
  const auto& b = r.buttons;
  // Triggers are analogue: a little hysteresis so a half-held trigger does not chatter.
  trigger_right_ = r.right_trigger > (trigger_right_ ? 0.35f : 0.5f);
  trigger_left_ = r.left_trigger > (trigger_left_ ? 0.35f : 0.5f);

  const vec2 move = shape_stick(r.left, s.dead_zone, 1.0f);
  const vec2 look = shape_stick(r.right, s.dead_zone, s.curve);
  if (panel && input::binding::pad_captured()) {
    // A rebinding waits for a button: they come through as themselves, Start backs out.
    for (int i = kUp; i <= kReturn; ++i) hold(in, i, ids_[i], false);
    hold(in, kEscape, ids_[kEscape], b[Start]);
    hold_pad_keys(in, b);
    in.set_axis(pad_x_, 0);
    in.set_axis(pad_y_, 0);
    return;
  }
  if (panel) {
    // A panel is answered like the keyboard: the focus moves, A presses, B backs out.
    for (int i = kPadA; i <= kPadBack; ++i) hold(in, i, ids_[i], false);
    hold(in, kUp, ids_[kUp], b[DpadUp] || r.left.y > 0.6f);
    hold(in, kDown, ids_[kDown], b[DpadDown] || r.left.y < -0.6f);
    hold(in, kLeft, ids_[kLeft], b[DpadLeft] || r.left.x < -0.6f);
    hold(in, kRight, ids_[kRight], b[DpadRight] || r.left.x > 0.6f);
    hold(in, kReturn, ids_[kReturn], b[A]);
    hold(in, kEscape, ids_[kEscape], b[B] || b[Start]);
    in.set_axis(pad_x_, 0);
    in.set_axis(pad_y_, 0);
    return;
  }
  for (int i = kUp; i <= kReturn; ++i) hold(in, i, ids_[i], false);
  hold(in, kEscape, ids_[kEscape], b[Start]);  // pause
  hold_pad_keys(in, b);
  hold(in, kPrevious, ids_[kPrevious], b[LeftShoulder]);
  hold(in, kNext, ids_[kNext], b[RightShoulder]);
  // The stick adds to the keys (which the bindings set this poll), so either walks.
  if (move.x != 0 || move.y != 0) {
    in.set_axis(horizontal_, std::clamp(in.axis(horizontal_) + move.x, -1.0f, 1.0f));
    in.set_axis(vertical_, std::clamp(in.axis(vertical_) + move.y, -1.0f, 1.0f));
  }
  const float rate = kTurnRate * s.sensitivity * std::clamp(dt, 0.0f, 0.1f);
  in.set_axis(pad_x_, look.x * rate);
  in.set_axis(pad_y_, look.y * rate * (s.invert_y ? -1.0f : 1.0f));
}

void Mapper::release(InputState& in) {
  for (int i = 0; i < kSlots; ++i) hold(in, i, ids_[i], false);
  trigger_left_ = trigger_right_ = false;
  in.set_axis(pad_x_, 0);
  in.set_axis(pad_y_, 0);
}

}  // namespace engine::gamepad

}  // namespace mf
