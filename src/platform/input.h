#pragma once
// Keys, buttons and axes by name, resolved once to an id at load; frame code reads by id.
// All input passes one choke point (the engine's input state), so sessions can be replayed.
#include <cstdint>
#include <string_view>

namespace mf::input {

// A key, button or axis; ids stay the same for the whole run.
using Id = uint16_t;

// The id of a key ("Escape", "R", "F11", "W") or virtual button ("Fire1", "Jump"); throws a
// ConfigError for an unknown name.
Id id(std::string_view name);
// Whether id(name) would succeed.
bool known(std::string_view name);

// Ids that are not a key or button read as never down.
bool held(Id id);      // down now
bool pressed(Id id);   // went down this frame
bool released(Id id);  // went up this frame

// Named axes: "Horizontal", "Vertical", "Mouse X", "Mouse Y" (-1..1, mouse in pixels), "Pad X",
// "Pad Y" (a game controller's view turn this frame, degrees).
float axis(Id id);

// How a game controller's sticks feel; the setter clamps (sensitivity 0.1..10, dead zone 0..0.9,
// response curve 1..3) and takes defaults for values that are not numbers.
struct GamepadSettings {
  float sensitivity = 1.0f;
  float dead_zone = 0.15f;
  float curve = 2.0f;
  bool invert_y = false;
  bool rumble = true;
};
const GamepadSettings& gamepad_settings();
void set_gamepad_settings(const GamepadSettings& settings);
// Shakes the connected game controllers (strength 0..1) unless rumble is switched off.
void rumble(float strength, float seconds);

}  // namespace mf::input
