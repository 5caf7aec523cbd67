// Keys drive the buttons and axes they are bound to, without undoing buttons set by hand.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "engine/core/input_state.h"
#include "engine/input/bindings.h"

namespace {

using mf::engine::InputState;
namespace bindings = mf::engine::input_bindings;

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

  s.end_frame();
  s.set_down(r, false);
  bindings::apply_key(table, s, r);
  EXPECT_FALSE(s.held(reload));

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
  s.set_down(g, false);
  bindings::apply(table, s);
  EXPECT_TRUE(s.pressed(grenade)) << "the frame after the tap must see the press";
  EXPECT_TRUE(s.held(g));
  EXPECT_FALSE(s.released(g)) << "the release waits for the end of the frame";
  s.end_frame();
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
  s.set_down(g, false);
  s.set_down(g, true);
  s.end_frame();
  EXPECT_TRUE(s.held(g));
  EXPECT_FALSE(s.released(g));

  // A key held over frames goes up at once.
  s.set_down(g, false);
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
  int action, slot;
  const char* key;  // nullptr: empty the slot
  Resolve resolve;
  Outcome outcome;
  const char* mine[2];  // the action's keys after ("" for an empty slot)
  int other;            // the other action checked (-1: none)
  const char* theirs[2];
  const char* message;  // part of the answer's message ("" for none)
};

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

class Rebinding : public ::testing::TestWithParam<RebindCase> {};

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
  const auto answer = c.key ? bindings::bind(keys, c.action, c.slot, id(in, c.key), c.resolve)
                            : bindings::clear(keys, c.action, c.slot);
  EXPECT_EQ(answer.outcome, c.outcome);
  EXPECT_NE(answer.message.find(c.message), std::string::npos) << answer.message;
  if (c.action < bindings::kActionCount) {
    EXPECT_EQ(names(keys, c.action), std::string(c.mine[0]) + "," + (c.mine[1] ? c.mine[1] : ""));
  }
  if (c.other >= 0) {
    EXPECT_EQ(names(keys, c.other), std::string(c.theirs[0]) + "," + (c.theirs[1] ? c.theirs[1] : ""));
  }
  if (c.outcome == Outcome::Conflict) {
    EXPECT_EQ(answer.other_action, c.other);
  }
  EXPECT_EQ(bindings::check(keys), "") << "no answer may leave the keys broken";
}

INSTANTIATE_TEST_SUITE_P(Cases, Rebinding, ::testing::ValuesIn(kRebinds), [](const auto& test) {
  std::string n = test.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// Stored keys are checked as a whole before they are used.
TEST(InputBindings, KeysThatBreakARuleAreNotUsed) {
  const auto& in = mf::engine::input_state();
  bindings::Keys keys = bindings::default_keys();
  EXPECT_EQ(bindings::check(keys), "");
  keys[bindings::Jump][1] = id(in, "G");
  EXPECT_NE(bindings::check(keys).find("serves another action"), std::string::npos);
  keys = bindings::default_keys();
  keys[bindings::Jump][0] = bindings::kNone;
  EXPECT_NE(bindings::check(keys).find("JUMP has no key"), std::string::npos);
  keys = bindings::default_keys();
  keys[bindings::Jump][0] = id(in, "Escape");
  EXPECT_NE(bindings::check(keys), "");
}

// The rebound table drives the buttons: the new key fires, the old one no longer does; a pulse
// button (next gun) goes down once per press of its key.
TEST(InputBindings, TheKeysInUseDriveTheButtons) {
  InputState s;
  bindings::Keys keys = bindings::default_keys();
  ASSERT_EQ(bindings::bind(keys, bindings::Fire, 0, id(s, "V"), Resolve::Ask).outcome, Outcome::Done);
  ASSERT_EQ(bindings::bind(keys, bindings::NextGun, 0, id(s, "X"), Resolve::Ask).outcome, Outcome::Done);
  const auto table = bindings::table_of(keys);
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
  s.set_down(id(s, "NextWeapon"), false);  // the desktop lets it go at each poll
  bindings::apply(table, s);
  EXPECT_FALSE(s.held(id(s, "NextWeapon"))) << "a held key changes guns once";
}

}  // namespace
