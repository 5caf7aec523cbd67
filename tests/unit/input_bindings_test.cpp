// Keys drive the buttons and axes they are bound to, without undoing buttons set by hand.
#include <gtest/gtest.h>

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

}  // namespace
