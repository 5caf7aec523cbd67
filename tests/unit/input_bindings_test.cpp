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
