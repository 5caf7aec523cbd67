// Keys drive the buttons and axes they are bound to, without undoing buttons set by hand.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "engine/core/input_state.h"
#include "engine/input/bindings.h"

namespace {

using mf::engine::InputState;
namespace bindings = mf::engine::input_bindings;

// Checks how keys, pad buttons and touch controls drive the game's actions, and how a player's
// changes to them are accepted, questioned or refused. The driving tests set raw inputs on an
// InputState of their own, apply a bindings table and read the buttons and axes it feeds. Nothing
// reaches an action until the table is applied, and edges last until end_frame(), so the order of
// these calls is part of each test. The rebinding tests run rows of a table, each against fresh
// defaults, and end by checking that the whole set still keeps its rules.
mf::input::Id id(const InputState& s, const char* name) {
  mf::input::Id out = 0;
  EXPECT_TRUE(s.lookup(name, out)) << name;
  return out;
}

TEST(InputBindings, AKeyMovesOnlyWhatItFeeds) {
  InputState s;
  const auto& table = bindings::defaults();
  const auto r = id(s, "R"), reload = id(s, "Reload"), fire = id(s, "Fire1"), w = id(s, "W"),
             s_key = id(s, "S"), vertical = id(s, "Vertical");

  s.set_down(fire, true);  // a button pressed by hand, as a script does
  s.set_down(r, true);
  bindings::apply_key(table, s, r);
  EXPECT_TRUE(s.held(reload));
  EXPECT_TRUE(s.held(fire)) << "a key must not release buttons it does not feed";

  // The frame has to end before R goes up. Within the same frame the release would be held back as
  // a tap, and Reload would still read as held.
  s.end_frame();
  s.set_down(r, false);
  bindings::apply_key(table, s, r);
  EXPECT_FALSE(s.held(reload));

  // W feeds +1 and S feeds -1 into the same axis, so W alone gives 1 and both together give 0.
  s.set_down(w, true);
  bindings::apply_key(table, s, w);
  EXPECT_FLOAT_EQ(s.axis(vertical), 1.0f);
  s.set_down(s_key, true);
  bindings::apply_key(table, s, s_key);
  EXPECT_FLOAT_EQ(s.axis(vertical), 0.0f) << "opposite keys cancel";
}

// A tap shorter than a frame: down and up arrive before the frame reads them.
TEST(InputBindings, ATapWithinOneFrameIsSeenForOneFrame) {
  InputState s;
  const auto& table = bindings::defaults();
  const auto g = id(s, "G"), grenade = id(s, "Grenade");

  s.set_down(g, true);
  // This release is only noted: the key stays held until end_frame(), so the table below still
  // finds it down and presses Grenade.
  s.set_down(g, false);
  bindings::apply(table, s);
  EXPECT_TRUE(s.pressed(grenade)) << "the frame after the tap must see the press";
  EXPECT_TRUE(s.held(g));
  EXPECT_FALSE(s.released(g)) << "the release waits for the end of the frame";
  s.end_frame();
  // end_frame() let go of G alone; Grenade follows only when the table is applied again.
  bindings::apply(table, s);
  EXPECT_FALSE(s.held(g));
  EXPECT_TRUE(s.released(g));
  EXPECT_FALSE(s.held(grenade));
  EXPECT_TRUE(s.released(grenade));
  s.end_frame();
  bindings::apply(table, s);
  EXPECT_FALSE(s.released(grenade)) << "edges last one frame";

  // Down, up and down again before a frame: one press, still held afterwards.
  s.set_down(g, true);
  // This release is put off like the one above, and the press after it cancels it, so end_frame()
  // finds nothing to let go.
  s.set_down(g, false);
  s.set_down(g, true);
  s.end_frame();
  EXPECT_TRUE(s.held(g));
  EXPECT_FALSE(s.released(g));

  // A key held over frames goes up at once.
  s.set_down(g, false);
  // The press belongs to an earlier frame, so the release has nothing to wait for.
  EXPECT_FALSE(s.held(g));
  EXPECT_TRUE(s.released(g));
}

}  // namespace

namespace {

using mf::input::binding::Outcome;
using mf::input::binding::Resolve;

// One change to the default keys: what is answered, and the keys of the two actions concerned after.
struct RebindCase {
  const char* name;
  // The slot is 0 or 1, as an action has two keys. The action may be kActionCount, one past the
  // last, to test the refusal.
  int action, slot;
  const char* key;  // nullptr: empty the slot
  Resolve resolve;
  Outcome outcome;
  // A null second entry counts as empty, but the first must be a string wherever the action
  // exists, because the test builds a std::string from it.
  const char* mine[2];  // the action's keys after ("" for an empty slot)
  int other;            // the other action checked (-1: none)
  // Read only when `other` names an action, so rows with -1 leave it null.
  const char* theirs[2];
  // Searched for inside the answer, so "" matches every message and does not prove that there was
  // none.
  const char* message;  // part of the answer's message ("" for none)
};

// The rows rest on these defaults: Jump has Space, Fire has Mouse0 and LeftControl, Grenade has G,
// NextGun has nothing. Ask reports a conflict and changes nothing, Swap gives the other action the
// key that was in the slot, and Take removes the key from its owner. Taking LeftControl works
// because Fire keeps Mouse0; taking G is refused because Grenade would be left without a key.
// Swapping G into Jump's empty second slot is refused too, as there is nothing to give back.
const RebindCase kRebinds[] = {
    // clang-format off
    {"a free key",                 bindings::Jump, 0, "V", Resolve::Ask, Outcome::Done, {"V", ""}, -1, {}, ""},
    {"a free key in slot two",     bindings::Jump, 1, "V", Resolve::Ask, Outcome::Done, {"Space", "V"}, -1, {}, ""},
    {"the same key again",         bindings::Fire, 0, "Mouse0", Resolve::Ask, Outcome::Done, {"Mouse0", "LeftControl"}, -1, {}, ""},
    {"its own other slot: trade",  bindings::Fire, 0, "LeftControl", Resolve::Ask, Outcome::Done, {"LeftControl", "Mouse0"}, -1, {}, ""},
    {"another's key: asked",       bindings::Jump, 0, "G", Resolve::Ask, Outcome::Conflict, {"Space", ""}, bindings::Grenade, {"G", ""}, "GRENADE"},
    {"another's key: swapped",     bindings::Jump, 0, "G", Resolve::Swap, Outcome::Done, {"G", ""}, bindings::Grenade, {"Space", ""}, ""},
    {"another's key: taken",       bindings::Jump, 1, "LeftControl", Resolve::Take, Outcome::Done, {"Space", "LeftControl"}, bindings::Fire, {"Mouse0", ""}, ""},
    {"taken from its only slot",   bindings::Jump, 1, "G", Resolve::Take, Outcome::Refused, {"Space", ""}, bindings::Grenade, {"G", ""}, "GRENADE would have no key"},
    {"swap of an empty slot",      bindings::Jump, 1, "G", Resolve::Swap, Outcome::Refused, {"Space", ""}, bindings::Grenade, {"G", ""}, "no key"},
    {"a key wheel actions may lack", bindings::NextGun, 0, "G", Resolve::Take, Outcome::Refused, {"", ""}, bindings::Grenade, {"G", ""}, "GRENADE"},
    {"a free key for the next gun", bindings::NextGun, 0, "X", Resolve::Ask, Outcome::Done, {"X", ""}, -1, {}, ""},
    {"Escape pauses",              bindings::Jump, 0, "Escape", Resolve::Ask, Outcome::Refused, {"Space", ""}, -1, {}, "Escape"},
    {"Tab frees the pointer",      bindings::Jump, 0, "Tab", Resolve::Ask, Outcome::Refused, {"Space", ""}, -1, {}, "Tab"},
    {"Return is the panels'",      bindings::Jump, 0, "Return", Resolve::Ask, Outcome::Refused, {"Space", ""}, -1, {}, "Return"},
    {"F11 is full screen",         bindings::Jump, 0, "F11", Resolve::Ask, Outcome::Refused, {"Space", ""}, -1, {}, "F11"},
    {"number keys choose guns",    bindings::Jump, 0, "3", Resolve::Ask, Outcome::Refused, {"Space", ""}, -1, {}, "1 to 9"},
    {"a virtual button",           bindings::Jump, 0, "Fire1", Resolve::Ask, Outcome::Refused, {"Space", ""}, -1, {}, "cannot be bound"},
    {"a mouse button",             bindings::Jump, 1, "Mouse2", Resolve::Ask, Outcome::Done, {"Space", "Mouse2"}, -1, {}, ""},
    {"empty a second slot",        bindings::Fire, 1, nullptr, Resolve::Ask, Outcome::Done, {"Mouse0", ""}, -1, {}, ""},
    {"empty the only key",         bindings::Jump, 0, nullptr, Resolve::Ask, Outcome::Refused, {"Space", ""}, -1, {}, "JUMP needs a key"},
    {"empty a wheel action",       bindings::NextGun, 0, nullptr, Resolve::Ask, Outcome::Done, {"", ""}, -1, {}, ""},
    {"no such action",             bindings::kActionCount, 0, "V", Resolve::Ask, Outcome::Refused, {}, -1, {}, "no such"},
    // clang-format on
};

// A case's name as a test name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& test) {
  // GoogleTest accepts only letters, digits and underscores here, so "a free key" becomes
  // "a_free_key". Names must still differ after the change, so two rows may not differ in
  // punctuation alone. The cast below is needed because isalnum is undefined for negative char
  // values.
  std::string n = test.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

class Rebinding : public ::testing::TestWithParam<RebindCase> {};

// Joins both slots into one string so that a single comparison covers them: Fire's defaults read
// "Mouse0,LeftControl" and Jump's "Space,". The action is used as an index unchecked, so the
// caller must keep it in range.
std::string names(const bindings::Keys& k, int action) {
  auto name = [](mf::input::Id key) {
    return key == bindings::kNone ? std::string() : mf::engine::input_state().name(key);
  };
  const auto& slots = k[static_cast<std::size_t>(action)];
  return name(slots[0]) + "," + name(slots[1]);
}

TEST_P(Rebinding, ChangesOrAnswers) {
  const RebindCase& c = GetParam();
  const auto& in = mf::engine::input_state();
  bindings::Keys keys = bindings::default_keys();
  // A null key tests clear(), which takes no Resolve; the row's value is then unused.
  const auto answer = c.key ? bindings::bind(keys, c.action, c.slot, id(in, c.key), c.resolve)
                            : bindings::clear(keys, c.action, c.slot);
  EXPECT_EQ(answer.outcome, c.outcome);
  EXPECT_NE(answer.message.find(c.message), std::string::npos) << answer.message;
  // The "no such action" row must skip this: its index lies past the end of the keys, and its
  // expected names are null.
  if (c.action < bindings::kActionCount) {
    EXPECT_EQ(names(keys, c.action), std::string(c.mine[0]) + "," + (c.mine[1] ? c.mine[1] : ""));
  }
  // Shows that a refusal or a question left the other action's keys alone, and that a swap or a
  // take changed both sides.
  if (c.other >= 0) {
    EXPECT_EQ(names(keys, c.other), std::string(c.theirs[0]) + "," + (c.theirs[1] ? c.theirs[1] : ""));
  }
  if (c.outcome == Outcome::Conflict) {
    EXPECT_EQ(answer.other_action, c.other);
  }
  // Run after refusals as well, so a bind that changes the keys first and refuses afterwards would
  // be caught.
  EXPECT_EQ(bindings::check(keys), "") << "no answer may leave the keys broken";
}

INSTANTIATE_TEST_SUITE_P(Cases, Rebinding, ::testing::ValuesIn(kRebinds), case_name<RebindCase>);

// Stored keys are checked as a whole before they are used.
TEST(InputBindings, KeysThatBreakARuleAreNotUsed) {
  const auto& in = mf::engine::input_state();
  bindings::Keys keys = bindings::default_keys();
  EXPECT_EQ(bindings::check(keys), "");
  // G is still Grenade's, so it now serves two actions. Writing to the array directly goes around
  // bind(), which would have asked. The defaults are restored before each further case so that
  // only one rule is broken at a time.
  keys[bindings::Jump][1] = id(in, "G");
  EXPECT_NE(bindings::check(keys).find("serves another action"), std::string::npos);
  keys = bindings::default_keys();
  keys[bindings::Jump][0] = bindings::kNone;
  EXPECT_NE(bindings::check(keys).find("JUMP has no key"), std::string::npos);
  keys = bindings::default_keys();
  // Escape is reserved, so a stored set may not use it any more than bind() may.
  keys[bindings::Jump][0] = id(in, "Escape");
  EXPECT_NE(bindings::check(keys), "");
}

// The rebound table drives the buttons: the new key fires, the old one no longer does; a pulse
// button (next gun) goes down once per press of its key.
TEST(InputBindings, TheKeysInUseDriveTheButtons) {
  InputState s;
  bindings::Keys keys = bindings::default_keys();
  // V replaces Mouse0 in the first slot; LeftControl stays in the second. ASSERT stops the test
  // here, since the checks below mean nothing if the change was not made.
  ASSERT_EQ(bindings::bind(keys, bindings::Fire, 0, id(s, "V"), Resolve::Ask).outcome, Outcome::Done);
  ASSERT_EQ(bindings::bind(keys, bindings::NextGun, 0, id(s, "X"), Resolve::Ask).outcome, Outcome::Done);
  // Built after both changes, because apply() reads the table and not the keys.
  const auto table = bindings::table_of(keys, bindings::default_pads());
  s.set_down(id(s, "Mouse0"), true);
  bindings::apply(table, s);
  EXPECT_FALSE(s.held(id(s, "Fire1")));
  s.set_down(id(s, "V"), true);
  bindings::apply(table, s);
  EXPECT_TRUE(s.held(id(s, "Fire1")));
  s.set_down(id(s, "X"), true);
  bindings::apply(table, s);
  EXPECT_TRUE(s.pressed(id(s, "NextWeapon")));
  s.end_frame();
  // X is still down but was not pressed in this frame. If the table followed held keys here, as it
  // does for Fire1, NextWeapon would go down again at the next apply().
  s.set_down(id(s, "NextWeapon"), false);  // the desktop lets it go at each poll
  bindings::apply(table, s);
  EXPECT_FALSE(s.held(id(s, "NextWeapon"))) << "a held key changes guns once";
}

// One change to the default controller buttons: the answer, and the two actions' buttons after.
struct PadCase {
  const char* name;
  int action;
  const char* button;  // nullptr: empty it
  Resolve resolve;
  Outcome outcome;
  // One name and not two, because an action has a single pad button.
  const char* mine;  // "" for none
  int other;
  const char* theirs;
  const char* message;
};

// Jump starts on Pad A, Reload on Pad X, and Use on no button, which it is allowed to lack. With
// one button per action, taking Pad X always leaves Reload with none and is refused, while a swap
// gives it Pad A. Use has nothing to offer for Pad X, so its swap is refused.
const PadCase kPadCases[] = {
    // clang-format off
    {"a free button",               bindings::Use,   "Pad Back", Resolve::Ask,  Outcome::Done,     "Pad Back", -1, "", ""},
    {"another's button: asked",     bindings::Jump,  "Pad X",    Resolve::Ask,  Outcome::Conflict, "Pad A", bindings::Reload, "Pad X", "RELOAD"},
    {"another's button: swapped",   bindings::Jump,  "Pad X",    Resolve::Swap, Outcome::Done,     "Pad X", bindings::Reload, "Pad A", ""},
    {"taken from one that needs it", bindings::Jump, "Pad X",    Resolve::Take, Outcome::Refused,  "Pad A", bindings::Reload, "Pad X", "RELOAD would have no button"},
    {"swapped for no button",       bindings::Use,   "Pad X",    Resolve::Swap, Outcome::Refused,  "", bindings::Reload, "Pad X", "no button"},
    {"Start stays the game's",      bindings::Jump,  "Escape",   Resolve::Ask,  Outcome::Refused,  "Pad A", -1, "", "cannot be bound"},
    {"the D-pad stays the menus'",  bindings::Jump,  "Up",       Resolve::Ask,  Outcome::Refused,  "Pad A", -1, "", "cannot be bound"},
    {"a keyboard key",              bindings::Jump,  "V",        Resolve::Ask,  Outcome::Refused,  "Pad A", -1, "", "cannot be bound"},
    {"empty one that needs it",     bindings::Jump,  nullptr,    Resolve::Ask,  Outcome::Refused,  "Pad A", -1, "", "JUMP needs a button"},
    {"empty one that may go without", bindings::Use, nullptr,    Resolve::Ask,  Outcome::Done,     "", -1, "", ""},
    // clang-format on
};

class PadRebinding : public ::testing::TestWithParam<PadCase> {};

TEST_P(PadRebinding, ChangesOrAnswers) {
  const PadCase& c = GetParam();
  const auto& in = mf::engine::input_state();
  auto name = [&](mf::input::Id b) { return b == bindings::kNone ? std::string() : in.name(b); };
  bindings::Pads pads = bindings::default_pads();
  const auto answer = c.button ? bindings::bind_pad(pads, c.action, id(in, c.button), c.resolve)
                               : bindings::clear_pad(pads, c.action);
  EXPECT_EQ(answer.outcome, c.outcome);
  EXPECT_NE(answer.message.find(c.message), std::string::npos) << answer.message;
  // There is no range guard here as in the key test, so each row must name an existing action.
  EXPECT_EQ(name(pads[static_cast<std::size_t>(c.action)]), c.mine);
  if (c.other >= 0) {
    EXPECT_EQ(name(pads[static_cast<std::size_t>(c.other)]), c.theirs);
  }
  if (c.outcome == Outcome::Conflict) {
    EXPECT_EQ(answer.other_action, c.other);
  }
  EXPECT_EQ(bindings::check_pads(pads), "") << "no answer may leave the buttons broken";
}

INSTANTIATE_TEST_SUITE_P(Cases, PadRebinding, ::testing::ValuesIn(kPadCases), case_name<PadCase>);

// The buttons in use feed the actions: after a swap X jumps and A reloads; a stored set that gives
// a button to two actions is not used.
TEST(InputBindings, ThePadButtonsInUseDriveTheActions) {
  InputState s;
  bindings::Pads pads = bindings::default_pads();
  ASSERT_EQ(bindings::bind_pad(pads, bindings::Jump, id(s, "Pad X"), Resolve::Swap).outcome, Outcome::Done);
  const auto table = bindings::table_of(bindings::default_keys(), pads);
  s.set_down(id(s, "Pad X"), true);
  bindings::apply(table, s);
  EXPECT_TRUE(s.held(id(s, "Jump")));
  EXPECT_FALSE(s.held(id(s, "Reload")));
  // X went down in this same frame, so its release waits for end_frame(). The table is applied
  // after that; applied earlier, it would still find X held and keep Jump down.
  s.set_down(id(s, "Pad X"), false);
  s.set_down(id(s, "Pad A"), true);
  s.end_frame();
  bindings::apply(table, s);
  EXPECT_TRUE(s.held(id(s, "Reload")));
  EXPECT_FALSE(s.held(id(s, "Jump")));
  // Pad X is Jump's since the swap, so giving it to Crouch as well breaks the rule of one action
  // per button.
  pads[bindings::Crouch] = id(s, "Pad X");
  EXPECT_NE(bindings::check_pads(pads).find("serves another action"), std::string::npos);
  EXPECT_EQ(bindings::key_label(id(s, "Pad LT")), "PAD LT");
}

// A touch control holds its action through the table, the joystick adds to the move keys.
TEST(InputBindings, TouchControlsFeedTheirActions) {
  InputState s;
  const auto table = bindings::table_of(bindings::default_keys(), bindings::default_pads());
  s.set_down(id(s, "Touch Sprint"), true);
  s.set_axis(id(s, "Touch Move Y"), 0.6f);
  s.set_axis(id(s, "Touch Move X"), -0.25f);
  // W gives 1 and the joystick 0.6, a sum of 1.6 that must be cut to 1. No key is down for
  // Horizontal, so the joystick's -0.25 arrives unchanged.
  s.set_down(id(s, "W"), true);
  bindings::apply(table, s);
  EXPECT_TRUE(s.held(id(s, "Sprint")));
  EXPECT_FLOAT_EQ(s.axis(id(s, "Vertical")), 1) << "keys and joystick together stay within -1..1";
  EXPECT_FLOAT_EQ(s.axis(id(s, "Horizontal")), -0.25f);
  // The std::string makes this a comparison of text and not of pointers. An action without a touch
  // control gives nullptr, so a caller must test for it before using the name.
  EXPECT_EQ(bindings::touch_source(bindings::Jump), std::string("Touch Jump"));
  EXPECT_EQ(bindings::touch_source(bindings::Crouch), nullptr);
}

}  // namespace
