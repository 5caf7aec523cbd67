/*
 * Holds the current state of every key, button and axis in arrays indexed by id, where an id is
 * the position of its name in a table built once. Writers call set_down() and set_axis() during a
 * frame, and end_frame() then clears the edges and carries out postponed releases. The functions
 * in mf::input read the single shared instance.
 */
#include "engine/core/input_state.h"

#include "engine/core/journal.h"
#include "platform/config_error.h"

namespace mf::engine {

InputState::InputState() {
  // Keys first, then virtual buttons, then axes.
  for (char ch = 'A'; ch <= 'Z'; ++ch) names_.emplace_back(1, ch);
  for (char ch = '0'; ch <= '9'; ++ch) names_.emplace_back(1, ch);
  // Appended, not "F" + to_string: g++ 12 at -O3 warns falsely (-Wrestrict) on the operator+ form.
  for (int f = 1; f <= 12; ++f) names_.push_back(std::string("F").append(std::to_string(f)));
  for (const char* k :
       {"Escape",      "Space",        "Return",  "Tab",    "Backspace", "LeftShift", "RightShift",
        "LeftControl", "RightControl", "LeftAlt", "Up",     "Down",      "Left",      "Right",
        "Mouse0",      "Mouse1",       "Mouse2",  "Pad A",  "Pad B",     "Pad X",     "Pad Y",
        "Pad LS",      "Pad RS",       "Pad LT",  "Pad RT", "Pad Back"}) {
    names_.emplace_back(k);
  }
  // 26 letters, 10 digits, 12 function keys and 26 named keys come first, so this is 74. A new key
  // has to go above this line, or set_down() would not report it as the key pressed.
  first_button_ = static_cast<input::Id>(names_.size());
  for (const char* b :
       {"Fire1", "Fire2", "Fire3", "Jump", "Reload", "Sprint", "Crouch", "Prone", "Use", "Grenade", "Submit",
        "Cancel", "NextWeapon", "PreviousWeapon", "LeanLeft", "LeanRight", "Zoom",
        // What the on-screen touch controls hold; the bindings feed the actions from them.
        "Touch Fire", "Touch Zoom", "Touch Jump", "Touch Sprint", "Touch Reload"}) {
    names_.emplace_back(b);
  }
  // 22 virtual buttons follow, so axes start at 96. With 11 axes there are 107 names; the total
  // must stay within kMax, the length of the state arrays.
  first_axis_ = static_cast<input::Id>(names_.size());
  for (const char* a : {"Horizontal", "Vertical", "Mouse X", "Mouse Y", "Mouse ScrollWheel", "Look X",
                        "Look Y", "Pad Look X", "Pad Look Y", "Touch Move X", "Touch Move Y"}) {
    names_.emplace_back(a);
  }
}

bool InputState::lookup(std::string_view name, input::Id& out) const {
  // A linear, case-sensitive search: callers that ask often do better to keep the id.
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) {
      out = static_cast<input::Id>(i);
      return true;
    }
  }
  return false;
}

void InputState::set_down(input::Id id, bool down) {
  if (id >= kMax) return;
  // Repeats are not journaled, except a press while a release is waiting: down_ is already true
  // then, yet the press cancels that release.
  if (journal::capturing() && (down_[id] != down || (down && release_due_[id]))) journal::key(id, down);
  if (down) release_due_[id] = false;
  if (down_[id] == down) return;
  // consume() clears pressed_, so a key used by a panel goes up at once instead of waiting here.
  if (!down && pressed_[id]) {
    // Went down this frame: stays down until the frame has read it.
    release_due_[id] = true;
    return;
  }
  down_[id] = down;
  (down ? pressed_ : released_)[id] = true;
  // Virtual buttons have ids from first_button_ up and are left out.
  if (down && id < first_button_) key_pressed_ = id;
}

void InputState::set_axis(input::Id id, float value) {
  if (id >= kMax) return;
  if (journal::capturing() && axes_[id] != value) journal::axis(id, value);
  axes_[id] = value;
}

void InputState::end_frame() {
  key_pressed_ = 0xFFFF;
  pressed_.fill(false);
  // Must come before the loop, which sets released_ for the next frame. A tap within frame 1 is
  // held in frame 1 and reads as released in frame 2. Axes are not cleared and keep their last
  // value.
  released_.fill(false);
  for (std::size_t i = 0; i < kMax; ++i) {
    if (!release_due_[i]) continue;
    release_due_[i] = false;
    down_[i] = false;
    released_[i] = true;
  }
}

// Held keys go up without a released edge, and waiting releases are forgotten.
void InputState::reset() {
  key_pressed_ = 0xFFFF;
  down_.fill(false);
  pressed_.fill(false);
  released_.fill(false);
  release_due_.fill(false);
  axes_.fill(0.0f);
}

InputState& input_state() {
  static InputState state;
  return state;
}

}  // namespace mf::engine

namespace mf::input {

Id id(std::string_view name) {
  Id out = 0;
  if (!engine::input_state().lookup(name, out))
    throw ConfigError("unknown key, button or axis \"" + std::string(name) + "\"");
  return out;
}

bool known(std::string_view name) {
  Id out = 0;
  return engine::input_state().lookup(name, out);
}

bool held(Id id) { return engine::input_state().held(id); }
bool pressed(Id id) { return engine::input_state().pressed(id); }
bool released(Id id) { return engine::input_state().released(id); }
float axis(Id id) { return engine::input_state().axis(id); }
Id key_pressed_now() { return engine::input_state().key_pressed_now(); }

}  // namespace mf::input
