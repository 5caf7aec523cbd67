#pragma once
// Keys, buttons and axes by name, resolved once to an id at load; frame code reads by id.
// All input passes one choke point (the engine's input state), so sessions can be replayed.
#include <cstdint>
#include <string>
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

// Named axes: "Horizontal", "Vertical", "Mouse X", "Mouse Y" (-1..1, mouse in pixels), "Pad Look X",
// "Pad Look Y" (a game controller's view turn this frame, degrees).
float axis(Id id);

// The key or mouse button that went down this frame (a rebinding waits for it); binding::kNone if
// none did.
Id key_pressed_now();

// The player's key bindings: each action has kSlots keys. A change that would give a key to two
// actions is answered with a Conflict for the player to resolve, and one that would leave an
// action (or pause and the panels) unreachable is refused; nothing changes then.
namespace binding {
inline constexpr int kSlots = 2;
inline constexpr Id kNone = 0xFFFF;

// The actions, in the order the options screen lists them.
enum Action : int {
  Fire,
  Zoom,
  Forward,
  Back,
  StrafeLeft,
  StrafeRight,
  Jump,
  Sprint,
  Crouch,
  Prone,
  LeanLeft,
  LeanRight,
  Reload,
  Grenade,
  Use,
  NextGun,
  PreviousGun,
  kActionCount
};

enum class Outcome { Done, Conflict, Refused };
// For a key another action has: ask, give that action this slot's old key, or take the key from it.
enum class Resolve { Ask, Swap, Take };
struct Answer {
  Outcome outcome = Outcome::Done;
  int other_action = -1, other_slot = -1;  // the action that has the key
  std::string message;                     // what the conflict is, or why it was refused
};

int count();
std::string_view label(int action);  // "FIRE"
std::string_view name(int action);   // "Fire": the action's name in the store
Id key(int action, int slot);        // kNone for an empty slot
std::string key_label(Id key);       // "LEFT MOUSE", "-" for kNone
// A key's stable number for the store, and back; -1 / kNone for what cannot be bound.
int code_of(Id key);
Id key_of_code(int code);

// On the keys in use; a Done answer has put the change in use.
Answer bind(int action, int slot, Id key, Resolve resolve = Resolve::Ask);
Answer clear(int action, int slot);
void reset();
// Whether the keys in use are the defaults.
bool defaults_in_use();
// Puts these keys in use (keys[action * kSlots + slot], count() * kSlots of them) when they pass
// every rule; else returns what is wrong and changes nothing.
std::string use(const Id* keys, int n);

// The game controller's buttons ("Pad A" ... "Pad Back"), one an action, by the same rules: a
// button another action has is a conflict; an action with a button by default keeps one; Start, the
// shoulders and the D-pad stay the game's.
Id pad(int action);  // kNone for none
int pad_code_of(Id button);
Id pad_of_code(int code);
Answer bind_pad(int action, Id button, Resolve resolve = Resolve::Ask);
Answer clear_pad(int action);
void reset_pads();
bool pads_default();
// Puts these buttons in use (count() of them, by action) when they pass the rules; else what is wrong.
std::string use_pads(const Id* pads, int n);
// While on, a controller's buttons reach the game as themselves even with a panel up (a rebinding
// waits for one), and only Start backs out.
void capture_pad(bool on);
bool pad_captured();
}  // namespace binding

// The on-screen touch controls feed the same actions the keys do (a rebound action and a touch
// press are one thing). Only the actions the controls show take a touch: Fire, Zoom, Jump, Sprint
// and Reload; others are ignored.
namespace touch {
void hold(binding::Action action, bool down);
// The joystick, -1..1 a side (right and forward positive), added to the move keys.
void move(float x, float y);
}  // namespace touch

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
