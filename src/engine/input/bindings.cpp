/*
 * Turns the keys and pad buttons bound to the actions into a table of game buttons and axes, and
 * works out their state from the inputs that feed them. A rebinding edits a copy of the keys or
 * pads in use; once accepted, it goes through use or use_pads, which rebuild the active table from
 * both sets. apply refreshes the whole table, apply_key just the entries one input feeds. Touch
 * controls leave their wishes in a pending record, which a world input hook writes into the input
 * state and passes on through the active table.
 */
#include "engine/input/bindings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "engine/core/world.h"
#include "platform/math.h"

namespace mf::engine::input_bindings {

namespace {

using ::mf::input::Id;

Id id_of(std::string_view name) {
  // Starts at kNone so that a lookup which leaves it alone yields an id the rest of the code
  // treats as empty.
  Id id = kNone;
  input_state().lookup(name, id);
  return id;
}

std::vector<Id> ids(std::initializer_list<const char*> names) {
  std::vector<Id> out;
  for (const char* n : names) out.push_back(id_of(n));
  return out;
}

// The bindable keys in store order. Only ever appended to: a stored binding is a place in it.
constexpr const char* kKeyNames[] = {"A",          "B",           "C",
                                     "D",          "E",           "F",
                                     "G",          "H",           "I",
                                     "J",          "K",           "L",
                                     "M",          "N",           "O",
                                     "P",          "Q",           "R",
                                     "S",          "T",           "U",
                                     "V",          "W",           "X",
                                     "Y",          "Z",           "0",
                                     "1",          "2",           "3",
                                     "4",          "5",           "6",
                                     "7",          "8",           "9",
                                     "F1",         "F2",          "F3",
                                     "F4",         "F5",          "F6",
                                     "F7",         "F8",          "F9",
                                     "F10",        "F11",         "F12",
                                     "Escape",     "Space",       "Return",
                                     "Tab",        "Backspace",   "LeftShift",
                                     "RightShift", "LeftControl", "RightControl",
                                     "LeftAlt",    "Up",          "Down",
                                     "Left",       "Right",       "Mouse0",
                                     "Mouse1",     "Mouse2"};
constexpr int kKeyCount = static_cast<int>(sizeof kKeyNames / sizeof kKeyNames[0]);

// One action's fixed facts and defaults. needs_key guards the keyboard side in bind, clear and
// check; a non-null pad also means the action may never be left without a pad button.
struct ActionInfo {
  const char* name;
  const char* label;
  bool needs_key;
  std::array<const char*, kSlots> keys;  // defaults, nullptr for an empty slot
  const char* pad;                       // the game controller's button by default
  const char* touch = nullptr;           // the on-screen control's, kept too
};
// Indexed by action number, so the rows must stand in the order of the action constants that
// table_of uses. A row missing at the end would still compile and leave null names.
constexpr ActionInfo kActions[kActionCount] = {
    {"Fire", "FIRE", true, {"Mouse0", "LeftControl"}, "Pad RT", "Touch Fire"},
    {"Zoom", "ZOOM", true, {"Mouse1", "LeftAlt"}, "Pad LT", "Touch Zoom"},
    {"Forward", "MOVE FORWARD", true, {"W", "Up"}, nullptr},
    {"Back", "MOVE BACK", true, {"S", "Down"}, nullptr},
    {"StrafeLeft", "MOVE LEFT", true, {"A", "Left"}, nullptr},
    {"StrafeRight", "MOVE RIGHT", true, {"D", "Right"}, nullptr},
    {"Jump", "JUMP", true, {"Space", nullptr}, "Pad A", "Touch Jump"},
    {"Sprint", "SPRINT", true, {"LeftShift", nullptr}, "Pad LS", "Touch Sprint"},
    {"Crouch", "CROUCH", true, {"C", nullptr}, "Pad B"},
    {"Prone", "PRONE", true, {"Z", nullptr}, nullptr},
    {"LeanLeft", "LEAN LEFT", true, {"Q", nullptr}, nullptr},
    {"LeanRight", "LEAN RIGHT", true, {"E", nullptr}, nullptr},
    {"Reload", "RELOAD", true, {"R", nullptr}, "Pad X", "Touch Reload"},
    {"Grenade", "GRENADE", true, {"G", nullptr}, "Pad Y"},
    {"Use", "USE", true, {"F", nullptr}, nullptr},
    // The mouse wheel changes guns whatever these say.
    {"NextGun", "NEXT GUN", false, {nullptr, nullptr}, nullptr},
    {"PreviousGun", "PREVIOUS GUN", false, {nullptr, nullptr}, nullptr},
};

bool valid_slot(int action, int slot) {
  return action >= 0 && action < kActionCount && slot >= 0 && slot < kSlots;
}

// True when at least one slot is filled. The action is used as an index unchecked, so callers pass
// one already in range.
bool has_key(const Keys& keys, int action) {
  for (Id k : keys[static_cast<std::size_t>(action)])
    if (k != kNone) return true;
  return false;
}

Id& at(Keys& keys, int action, int slot) {
  return keys[static_cast<std::size_t>(action)][static_cast<std::size_t>(slot)];
}

// Why the key is kept for the game, or "".
std::string reserved(Id key) {
  // Goes by name, so the number keys are caught by length: "1" to "9" are refused, while "0" stays
  // free and "F1" is too long to match. These keys keep their places in kKeyNames all the same,
  // since removing one would shift the stored codes after it.
  const std::string& n = input_state().name(key);
  if (n == "Escape") return "Escape is kept for pause and back";
  if (n == "Tab") return "Tab is kept for freeing the pointer";
  if (n == "F11") return "F11 is kept for full screen";
  if (n == "Return") return "Return is kept for the panels";
  if (n.size() == 1 && n[0] >= '1' && n[0] <= '9') return "1 to 9 are kept for choosing guns";
  return "";
}

// Drops empty slots, so that kNone from a binding never gets into a table's sources. An action
// with nothing bound gives an empty list, which counts as not held.
std::vector<Id> slots_of(const Keys& keys, int action) {
  std::vector<Id> out;
  for (Id k : keys[static_cast<std::size_t>(action)])
    if (k != kNone) out.push_back(k);
  return out;
}

bool any_held(const InputState& state, const std::vector<Id>& v) {
  for (auto id : v) {
    if (state.held(id)) return true;
  }
  return false;
}
bool any_pressed(const InputState& state, const std::vector<Id>& v) {
  for (auto id : v) {
    if (state.pressed(id)) return true;
  }
  return false;
}
bool feeds(const std::vector<Id>& v, Id key) { return std::find(v.begin(), v.end(), key) != v.end(); }

void set_button(const Binding& b, InputState& state) {
  // An ordinary button follows its sources both ways: it stays down while any one is held, so
  // letting go of W with Up still held does not stop the walk. A pulse reacts to the press alone
  // and is only set down here, never up, so holding the key does not repeat it.
  if (!b.pulse) {
    state.set_down(b.button, any_held(state, b.sources));
  } else if (any_pressed(state, b.sources)) {
    state.set_down(b.button, true);
  }
}

void set_axis(const AxisBinding& a, InputState& state) {
  // Opposite keys cancel: W with S gives 1 - 1 = 0. The analog value is added before clamping, so
  // W with the stick at 0.5 makes 1.5, cut to 1, and S with the same stick gives -0.5.
  float v = (any_held(state, a.positive) ? 1.0f : 0.0f) - (any_held(state, a.negative) ? 1.0f : 0.0f);
  if (a.analog != kNone) v = std::clamp(v + state.axis(a.analog), -1.0f, 1.0f);
  state.set_axis(a.axis, v);
}

// The pad buttons a binding may take, in store order (only ever appended to).
constexpr const char* kPadNames[] = {"Pad A",  "Pad B",  "Pad X",  "Pad Y",   "Pad LS",
                                     "Pad RS", "Pad LT", "Pad RT", "Pad Back"};
// Counted from the list, so appending a name also extends the range of codes that pad_of_code
// accepts.
constexpr int kPadCount = static_cast<int>(sizeof kPadNames / sizeof kPadNames[0]);

// The key's place in a store-order list of names, -1 when it is not there.
int place_in(const char* const* names, int n, Id key) {
  // The search goes by name and not by id, so a stored code depends only on the order of the list.
  // In kKeyNames "A" is 0 and "0" is 26.
  if (key == kNone) return -1;
  const std::string& name = input_state().name(key);
  for (int i = 0; i < n; ++i)
    if (name == names[i]) return i;
  return -1;
}

// An action with a button by default keeps one: a pad player can always fire, jump, reload...
bool needs_a_pad(int action) { return action >= 0 && action < kActionCount && kActions[action].pad; }

// Filled before main by looking names up, so input_state() has to work during static
// initialisation. The table itself is not built then: while g_active_set is false, active() hands
// out the defaults instead.
Keys g_in_use = default_keys();
Pads g_pads = default_pads();
Table g_active;
bool g_active_set = false;

}  // namespace

std::string_view action_label(int action) {
  return action >= 0 && action < kActionCount ? kActions[action].label : "";
}
const char* touch_source(int action) {
  return action >= 0 && action < kActionCount ? kActions[action].touch : nullptr;
}
std::string_view action_name(int action) {
  return action >= 0 && action < kActionCount ? kActions[action].name : "";
}
bool needs_a_key(int action) { return action >= 0 && action < kActionCount && kActions[action].needs_key; }

Keys default_keys() {
  Keys keys{};
  for (int a = 0; a < kActionCount; ++a) {
    for (int s = 0; s < kSlots; ++s) {
      const char* n = kActions[a].keys[static_cast<std::size_t>(s)];
      // An empty default slot is stored as kNone, the one value has_key and slots_of take for
      // empty.
      at(keys, a, s) = n ? id_of(n) : kNone;
    }
  }
  return keys;
}

// Builds the whole table afresh from both sets of bindings. Each entry gathers an action's keys,
// then its pad button, then its touch control, so any of the three can work the button. Nothing is
// checked here: duplicates and reserved keys must have been turned away before.
Table table_of(const Keys& keys, const Pads& pads) {
  Table table;
  auto button = [&](const char* b, int action) {
    std::vector<Id> sources = slots_of(keys, action);
    if (const Id pad = pads[static_cast<std::size_t>(action)]; pad != kNone) sources.push_back(pad);
    if (const char* touch = kActions[action].touch) sources.push_back(id_of(touch));
    table.buttons.push_back({id_of(b), std::move(sources)});
  };
  button("Fire1", Fire);
  // The drone view zooms on "Fire2": the same keys as the player's zoom.
  button("Fire2", Zoom);
  // Fixed sources, as for Submit and Cancel below: no binding moves them. Return and Escape are
  // reserved, so no action can share those two.
  table.buttons.push_back({id_of("Fire3"), ids({"Mouse2"})});
  button("Zoom", Zoom);
  button("Jump", Jump);
  button("Reload", Reload);
  button("Sprint", Sprint);
  button("Crouch", Crouch);
  button("Prone", Prone);
  button("Use", Use);
  button("Grenade", Grenade);
  table.buttons.push_back({id_of("Submit"), ids({"Return"})});
  table.buttons.push_back({id_of("Cancel"), ids({"Escape"})});
  button("LeanLeft", LeanLeft);
  button("LeanRight", LeanRight);
  // Like button, but marked as a pulse and without a touch source. The gun changes have no default
  // keys or pad buttons, so their source lists start empty and never fire until something is
  // bound.
  auto pulse = [&](const char* b, int action) {
    std::vector<Id> sources = slots_of(keys, action);
    if (const Id pad = pads[static_cast<std::size_t>(action)]; pad != kNone) sources.push_back(pad);
    table.buttons.push_back({id_of(b), std::move(sources), true});
  };
  pulse("NextWeapon", NextGun);
  pulse("PreviousWeapon", PreviousGun);
  // Movement actions feed the two ends of an axis instead of a button. A pad button bound to one
  // counts as a full push, just as a key does.
  auto axis_keys = [&](int action) {
    std::vector<Id> sources = slots_of(keys, action);
    if (const Id pad = pads[static_cast<std::size_t>(action)]; pad != kNone) sources.push_back(pad);
    return sources;
  };
  // Left is the negative end and right the positive; the touch stick is added as the analog part.
  table.axes.push_back(
      {id_of("Horizontal"), axis_keys(StrafeLeft), axis_keys(StrafeRight), id_of("Touch Move X")});
  table.axes.push_back({id_of("Vertical"), axis_keys(Back), axis_keys(Forward), id_of("Touch Move Y")});
  return table;
}

const Table& defaults() {
  // Built once, on the first call, and unchanged after that, whatever the player binds.
  static const Table t = table_of(default_keys(), default_pads());
  return t;
}

// The result refers to shared state that use and use_pads overwrite, so fetch it anew rather than
// keep it across a rebinding.
const Table& active() { return g_active_set ? g_active : defaults(); }

// Takes the keys as they are, so callers run check or bind first. The table is made with the pads
// in use, which keeps a change of keys from losing the pad bindings.
void use(const Keys& keys) {
  g_in_use = keys;
  g_active = table_of(keys, g_pads);
  g_active_set = true;
}
const Keys& in_use() { return g_in_use; }

Pads default_pads() {
  Pads pads{};
  for (int a = 0; a < kActionCount; ++a)
    pads[static_cast<std::size_t>(a)] = kActions[a].pad ? id_of(kActions[a].pad) : kNone;
  return pads;
}
// The counterpart of use: the keys in force are kept and only the pad side changes. It does no
// checking either.
void use_pads(const Pads& pads) {
  g_pads = pads;
  g_active = table_of(g_in_use, pads);
  g_active_set = true;
}
const Pads& pads_in_use() { return g_pads; }

int pad_code_of(Id button) { return place_in(kPadNames, kPadCount, button); }
Id pad_of_code(int code) { return code >= 0 && code < kPadCount ? id_of(kPadNames[code]) : kNone; }

// Gives the button to the action, settling a clash with its present holder as resolve says. With
// Swap, Zoom taking "Pad RT" hands its old "Pad LT" to Fire. Prone has no button to give, so its
// taking "Pad A" would leave Jump bare and is refused.
Answer bind_pad(Pads& pads, int action, Id button, Resolve resolve) {
  if (action < 0 || action >= kActionCount) return {Outcome::Refused, -1, -1, "no such action"};
  if (pad_code_of(button) < 0)
    return {Outcome::Refused, -1, -1,
            "that button cannot be bound (Start and the menu buttons stay the game's)"};
  Id& mine = pads[static_cast<std::size_t>(action)];
  // Kept because a swap has to hand this button to the other action.
  const Id old = mine;
  if (old == button) return {};
  for (int b = 0; b < kActionCount; ++b) {
    Id& theirs = pads[static_cast<std::size_t>(b)];
    if (b == action || theirs != button) continue;
    const std::string whose = key_label(button) + " is " + std::string(action_label(b)) + "'s button";
    if (resolve == Resolve::Ask) return {Outcome::Conflict, b, 0, whose};
    const Id given = resolve == Resolve::Swap ? old : kNone;
    // Tested before either entry is written, so a refusal leaves pads as it was and nothing needs
    // undoing.
    if (given == kNone && needs_a_pad(b))
      return {Outcome::Refused, b, 0, std::string(action_label(b)) + " would have no button left"};
    // Returning at the first holder is enough: in a set that passes check_pads a button serves one
    // action at most.
    theirs = given;
    mine = button;
    return {};
  }
  mine = button;
  return {};
}

Answer clear_pad(Pads& pads, int action) {
  if (action < 0 || action >= kActionCount) return {Outcome::Refused, -1, -1, "no such action"};
  if (needs_a_pad(action))
    return {Outcome::Refused, -1, -1, std::string(action_label(action)) + " needs a button"};
  pads[static_cast<std::size_t>(action)] = kNone;
  return {};
}

// Judges a whole set at once and returns the first complaint, or "" when it may be used. Missing
// buttons matter only for actions that have one by default.
std::string check_pads(const Pads& pads) {
  std::vector<Id> seen;
  for (int a = 0; a < kActionCount; ++a) {
    const Id p = pads[static_cast<std::size_t>(a)];
    const std::string label(action_label(a));
    if (p == kNone) {
      if (needs_a_pad(a)) return label + " has no button";
      continue;
    }
    if (pad_code_of(p) < 0) return label + ": not a pad button";
    if (feeds(seen, p)) return label + ": " + key_label(p) + " serves another action too";
    seen.push_back(p);
  }
  return "";
}

// Recomputes every entry from the present state of its sources.
void apply(const Table& table, InputState& state) {
  for (const auto& b : table.buttons) set_button(b, state);
  for (const auto& a : table.axes) set_axis(a, state);
}

// Recomputes just the entries that this input feeds, yet from all of their sources. Releasing the
// touch fire control while the mouse button is held therefore leaves "Fire1" down.
void apply_key(const Table& table, InputState& state, Id key) {
  for (const auto& b : table.buttons) {
    if (feeds(b.sources, key)) set_button(b, state);
  }
  for (const auto& a : table.axes) {
    // An axis without an analog input holds kNone there, so without the guard a kNone key would
    // match it.
    if (feeds(a.positive, key) || feeds(a.negative, key) || (key != kNone && a.analog == key))
      set_axis(a, state);
  }
}

int code_of(Id key) { return place_in(kKeyNames, kKeyCount, key); }

// The inverse of code_of. A code outside the list gives kNone, so an unknown stored number reads
// as an empty slot.
Id key_of_code(int code) { return code >= 0 && code < kKeyCount ? id_of(kKeyNames[code]) : kNone; }

std::string key_label(Id key) {
  // Pad buttons come first because code_of does not know them and would turn them into "-". Their
  // names already hold spaces, so upper case is enough: "Pad RT" becomes "PAD RT".
  if (key != kNone && pad_code_of(key) >= 0) {
    std::string out = input_state().name(key);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  }
  if (key == kNone || code_of(key) < 0) return "-";
  const std::string& n = input_state().name(key);
  if (n == "Mouse0") return "LEFT MOUSE";
  if (n == "Mouse1") return "RIGHT MOUSE";
  if (n == "Mouse2") return "MIDDLE MOUSE";
  if (n == "LeftControl") return "LEFT CTRL";
  if (n == "RightControl") return "RIGHT CTRL";
  // "LeftShift" -> "LEFT SHIFT"
  std::string out;
  for (char c : n) {
    // A capital starts a new word except at the very front, so "F12" and "Space" get no space put
    // in.
    if (std::isupper(static_cast<unsigned char>(c)) && !out.empty()) out += ' ';
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Puts the key in one slot while keeping two rules: a key serves one place only, and an action
// that needs a key keeps one. With Swap, Jump taking "R" gives "Space" to Reload. When the old key
// is not passed on, Reload would be left with none, so the bind is refused and keys stays as it
// was.
Answer bind(Keys& keys, int action, int slot, Id key, Resolve resolve) {
  if (!valid_slot(action, slot)) return {Outcome::Refused, -1, -1, "no such action or slot"};
  // Also turns away kNone, so a slot is emptied through clear and not through here.
  if (code_of(key) < 0) return {Outcome::Refused, -1, -1, "that key cannot be bound"};
  if (std::string why = reserved(key); !why.empty()) return {Outcome::Refused, -1, -1, why};
  Id& mine = at(keys, action, slot);
  // A copy, since mine refers into keys and is overwritten below.
  const Id old = mine;
  if (old == key) return {};
  // The action's own other slot: the two trade places.
  const int other_slot = 1 - slot;
  // Handled before the search through the other actions, which skips this one. Fire's first slot
  // taking "LeftControl" moves "Mouse0" to its second, and no question is asked.
  if (at(keys, action, other_slot) == key) {
    at(keys, action, other_slot) = old;
    mine = key;
    if (needs_a_key(action) && !has_key(keys, action)) {
      at(keys, action, other_slot) = key;
      mine = old;
      return {Outcome::Refused, -1, -1, std::string(action_label(action)) + " needs a key"};
    }
    return {};
  }
  for (int b = 0; b < kActionCount; ++b) {
    for (int t = 0; t < kSlots; ++t) {
      if (b == action || at(keys, b, t) != key) continue;
      const std::string whose = key_label(key) + " is " + std::string(action_label(b)) + "'s key";
      // Asking changes nothing: the answer names the action and slot that hold the key, and the
      // caller can call again with another resolve.
      if (resolve == Resolve::Ask) return {Outcome::Conflict, b, t, whose};
      const Id given = resolve == Resolve::Swap ? old : kNone;
      // Written first and tested afterwards, because has_key has to see the slot as it would be;
      // the old key is put back on refusal. An action whose other slot is filled can lose this
      // one, as Forward can lose "W" and keep "Up".
      at(keys, b, t) = given;
      if (needs_a_key(b) && !has_key(keys, b)) {
        at(keys, b, t) = key;
        return {Outcome::Refused, b, t, std::string(action_label(b)) + " would have no key left"};
      }
      mine = key;
      return {};
    }
  }
  mine = key;
  return {};
}

Answer clear(Keys& keys, int action, int slot) {
  if (!valid_slot(action, slot)) return {Outcome::Refused, -1, -1, "no such action or slot"};
  Id& mine = at(keys, action, slot);
  const Id old = mine;
  // Emptied before the test so that has_key looks at what would remain. Clearing an already empty
  // slot passes as long as the other one holds a key.
  mine = kNone;
  if (needs_a_key(action) && !has_key(keys, action)) {
    mine = old;
    return {Outcome::Refused, -1, -1, std::string(action_label(action)) + " needs a key"};
  }
  return {};
}

// Holds a complete set to the same rules as bind and returns the first complaint, or "" for none.
// An empty slot is no fault by itself; whether the action still has a key is asked after both
// slots are read.
std::string check(const Keys& keys) {
  std::vector<Id> seen;
  for (int a = 0; a < kActionCount; ++a) {
    for (int s = 0; s < kSlots; ++s) {
      const Id k = keys[static_cast<std::size_t>(a)][static_cast<std::size_t>(s)];
      if (k == kNone) continue;
      const std::string label(action_label(a));
      if (code_of(k) < 0) return label + ": not a bindable key";
      if (std::string why = reserved(k); !why.empty()) return label + ": " + why;
      // seen runs across all actions and both slots, so a key repeated within one action is
      // rejected as well.
      if (feeds(seen, k)) return label + ": " + key_label(k) + " serves another action too";
      seen.push_back(k);
    }
    if (needs_a_key(a) && !has_key(keys, a)) return std::string(action_label(a)) + " has no key";
  }
  return "";
}

}  // namespace mf::engine::input_bindings

namespace mf::input::binding {

namespace ib = ::mf::engine::input_bindings;

int count() { return ib::kActionCount; }
std::string_view label(int action) { return ib::action_label(action); }
std::string_view name(int action) { return ib::action_name(action); }
Id key(int action, int slot) {
  // Out of range answers kNone, the same as an empty slot, so callers cannot tell the two apart.
  if (action < 0 || action >= ib::kActionCount || slot < 0 || slot >= kSlots) return kNone;
  return ib::in_use()[static_cast<std::size_t>(action)][static_cast<std::size_t>(slot)];
}
std::string key_label(Id key) { return ib::key_label(key); }
int code_of(Id key) { return ib::code_of(key); }
Id key_of_code(int code) { return ib::key_of_code(code); }

// Works on a copy and puts it in use only when the outcome is Done. After a conflict or refusal
// both the keys and the active table stay as they were.
Answer bind(int action, int slot, Id key, Resolve resolve) {
  ib::Keys keys = ib::in_use();
  Answer a = ib::bind(keys, action, slot, key, resolve);
  if (a.outcome == Outcome::Done) ib::use(keys);
  return a;
}

Answer clear(int action, int slot) {
  ib::Keys keys = ib::in_use();
  Answer a = ib::clear(keys, action, slot);
  if (a.outcome == Outcome::Done) ib::use(keys);
  return a;
}

// Restores the keys alone; the pad buttons have their own reset_pads.
void reset() { ib::use(ib::default_keys()); }

Id pad(int action) {
  return action >= 0 && action < ib::kActionCount ? ib::pads_in_use()[static_cast<std::size_t>(action)]
                                                  : kNone;
}
int pad_code_of(Id button) { return ib::pad_code_of(button); }
Id pad_of_code(int code) { return ib::pad_of_code(code); }
Answer bind_pad(int action, Id button, Resolve resolve) {
  ib::Pads pads = ib::pads_in_use();
  Answer a = ib::bind_pad(pads, action, button, resolve);
  if (a.outcome == Outcome::Done) ib::use_pads(pads);
  return a;
}
Answer clear_pad(int action) {
  ib::Pads pads = ib::pads_in_use();
  Answer a = ib::clear_pad(pads, action);
  if (a.outcome == Outcome::Done) ib::use_pads(pads);
  return a;
}
void reset_pads() { ib::use_pads(ib::default_pads()); }
bool pads_default() { return ib::pads_in_use() == ib::default_pads(); }
// Takes one id per action, in action order. The count is checked before the array is read, and the
// new set is used only if check_pads has no complaint; otherwise the old one stays and the
// complaint is returned.
std::string use_pads(const Id* pads, int n) {
  if (n != ib::kActionCount) return "wrong number of buttons";
  ib::Pads p{};
  for (int i = 0; i < n; ++i) p[static_cast<std::size_t>(i)] = pads[i];
  std::string why = ib::check_pads(p);
  if (why.empty()) ib::use_pads(p);
  return why;
}

namespace {
// Only kept and reported here; no binding code in this namespace acts on it.
bool g_capture_pad = false;
}  // namespace
void capture_pad(bool on) { g_capture_pad = on; }
bool pad_captured() { return g_capture_pad; }
bool defaults_in_use() { return ib::in_use() == ib::default_keys(); }

std::string use(const Id* keys, int n) {
  if (n != ib::kActionCount * kSlots) return "wrong number of keys";
  ib::Keys k{};
  // The list is flat, action by action with the slots side by side. With two slots, entry 5 is
  // action 2, slot 1, the second key of Back.
  for (int i = 0; i < n; ++i)
    k[static_cast<std::size_t>(i / kSlots)][static_cast<std::size_t>(i % kSlots)] = keys[i];
  std::string why = ib::check(k);
  if (why.empty()) ib::use(k);
  return why;
}

}  // namespace mf::input::binding

namespace mf::input::touch {

namespace ib = ::mf::engine::input_bindings;

namespace {

// What the controls asked for during the frame's updates, put into the input state right after the
// next poll: a press made after the walker read its input this frame is then still seen next frame.
struct Pending {
  // The wished state rather than a list of events: a value stands until hold changes it, and step
  // compares it with the input state.
  std::array<bool, ib::kActionCount> held{};
  vec2 move{0, 0};
};
Pending g_pending;

// Each action's touch input, binding::kNone for none; resolved once.
const std::array<Id, ib::kActionCount>& touch_ids() {
  // Ids are looked up on the first call and kept, so the touch input names must be known by then.
  static const std::array<Id, ib::kActionCount> ids = [] {
    std::array<Id, ib::kActionCount> out{};
    for (int a = 0; a < ib::kActionCount; ++a) {
      Id& id = out[static_cast<std::size_t>(a)];
      id = binding::kNone;
      if (const char* name = ib::touch_source(a)) engine::input_state().lookup(name, id);
    }
    return out;
  }();
  return ids;
}

// Brings the input state in line with g_pending. Only differences are written, so a finger resting
// on a control costs no further table updates.
void step(float) {
  auto& state = engine::input_state();
  for (int a = 0; a < ib::kActionCount; ++a) {
    const Id id = touch_ids()[static_cast<std::size_t>(a)];
    if (id == binding::kNone) continue;
    const bool want = g_pending.held[static_cast<std::size_t>(a)];
    if (state.held(id) == want) continue;
    // The source has to change before apply_key, which reads the held state back to work out the
    // game's button.
    state.set_down(id, want);
    ib::apply_key(ib::active(), state, id);
  }
  static const Id mx = input::id("Touch Move X"), my = input::id("Touch Move Y");
  // Both parts are written before either is applied. Each apply_key call then reaches the axis
  // that has that id as its analog input, "Horizontal" for X and "Vertical" for Y.
  if (state.axis(mx) != g_pending.move.x || state.axis(my) != g_pending.move.y) {
    state.set_axis(mx, g_pending.move.x);
    state.set_axis(my, g_pending.move.y);
    ib::apply_key(ib::active(), state, mx);
    ib::apply_key(ib::active(), state, my);
  }
}

// Called from both hold and move, so the touch code needs no setup call and adds no hook until a
// control is first used.
void hook() { engine::World::add_input_hook(&step); }

}  // namespace

void hold(binding::Action action, bool down) {
  // Actions without an on-screen control are dropped here, as step would find no id to write for
  // them.
  if (action < 0 || action >= ib::kActionCount || !ib::touch_source(action)) return;
  hook();
  g_pending.held[static_cast<std::size_t>(action)] = down;
}

void move(float x, float y) {
  hook();
  // Clamping alone would let a NaN through, and since NaN never equals itself step would see a
  // change on every run. A non-finite part therefore becomes 0, that is, no movement on that axis.
  g_pending.move = vec2(std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f,
                        std::isfinite(y) ? std::clamp(y, -1.0f, 1.0f) : 0.0f);
}

}  // namespace mf::input::touch
