#pragma once
// Desktop keys and mouse buttons feeding the virtual buttons and axes game code reads
// ("Fire1" from the left mouse button, "Horizontal" from A/D and the arrows, ...), and the
// player's rebinding of them: each action has two slots, and a change that would clash with
// another action or leave one unreachable is answered instead of made.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input_state.h"

namespace mf::engine::input_bindings {

struct Binding {
  ::mf::input::Id button;
  std::vector<::mf::input::Id> sources;
  // The button goes down for one frame on each press of a source, and is otherwise left to
  // others (the mouse wheel also moves "NextWeapon").
  bool pulse = false;
};
struct AxisBinding {
  ::mf::input::Id axis;
  std::vector<::mf::input::Id> negative, positive;
  // An axis added to the keys' -1, 0 or 1, the sum held to -1..1 (the touch joystick).
  ::mf::input::Id analog = ::mf::input::binding::kNone;
};

struct Table {
  std::vector<Binding> buttons;
  std::vector<AxisBinding> axes;
};

// The default desktop table, names resolved once.
const Table& defaults();
// The table in use: the defaults until the player's keys are set.
const Table& active();
// Sets every virtual button and key axis from the keys and mouse buttons held now.
void apply(const Table& table, InputState& state);
// Updates only what `key` feeds, leaving buttons set by hand alone (the scenario driver).
void apply_key(const Table& table, InputState& state, ::mf::input::Id key);

// ---- the player's keys

using ::mf::input::binding::kNone;
using ::mf::input::binding::kSlots;

using ::mf::input::binding::Action;
using enum ::mf::input::binding::Action;

using Keys = std::array<std::array<::mf::input::Id, kSlots>, kActionCount>;
// The game controller's button for each action, kNone for none.
using Pads = std::array<::mf::input::Id, kActionCount>;

// "FIRE", "MOVE FORWARD", ...; "" past the end.
std::string_view action_label(int action);
// "NextGun": the name the store keeps the action under; "" past the end.
std::string_view action_name(int action);
// The input the action's on-screen touch control holds ("Touch Jump"), nullptr for none.
const char* touch_source(int action);
// False for an action another way always reaches (the mouse wheel changes guns), which may be left
// without a key.
bool needs_a_key(int action);
Keys default_keys();
// The table these keys and pad buttons give (the fixed parts, Return and Escape for the panels, stay).
Table table_of(const Keys& keys, const Pads& pads);
// Puts keys in use (they must have passed check()).
void use(const Keys& keys);
const Keys& in_use();

// A key's stable number for the store (its place in a list only ever appended to), and back;
// -1 / kNone for what is not a bindable key.
int code_of(::mf::input::Id key);
::mf::input::Id key_of_code(int code);
// "W", "SPACE", "LEFT MOUSE", "—" for kNone.
std::string key_label(::mf::input::Id key);

using ::mf::input::binding::Answer;
using ::mf::input::binding::Outcome;
using ::mf::input::binding::Resolve;

// ---- the player's controller buttons

Pads default_pads();
void use_pads(const Pads& pads);
const Pads& pads_in_use();
// A pad button's stable number for the store ("Pad A" 0 ... "Pad Back" 8), and back; -1 / kNone
// for anything else.
int pad_code_of(::mf::input::Id button);
::mf::input::Id pad_of_code(int code);
// The same rules as the keys: a button another action has is a conflict (swap: that action takes
// this one's old button; take: it goes without); refused when an action that has a button by
// default would be left without one, or for what is not a pad button (Start and the menu
// navigation stay the game's).
Answer bind_pad(Pads& pads, int action, ::mf::input::Id button, Resolve resolve = Resolve::Ask);
Answer clear_pad(Pads& pads, int action);
// "" when the buttons pass those rules, else what is wrong.
std::string check_pads(const Pads& pads);

// Binds `key` to the action's slot in `keys`, as Resolve says for a key another action has.
// Refused: a key kept for the game (Escape pauses, Return and Escape work the panels, Tab frees the
// pointer, F11, 1 to 9 choose guns),
// an unknown action or slot, or a change leaving an action that needs a key without one.
Answer bind(Keys& keys, int action, int slot, ::mf::input::Id key, Resolve resolve = Resolve::Ask);
// Empties the slot; refused when the action would then have no key and needs one.
Answer clear(Keys& keys, int action, int slot);
// "" when every key is bindable, no key serves two actions and every action that needs a key has
// one; else what is wrong.
std::string check(const Keys& keys);

}  // namespace mf::engine::input_bindings
