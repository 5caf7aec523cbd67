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

// Named axes: "Horizontal", "Vertical", "Mouse X", "Mouse Y" (-1..1, mouse in pixels).
float axis(Id id);

}  // namespace mf::input
