// The input journal: what a poll delivers is written and comes back the same; damaged journals are
// refused with the line and what is wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/core/input_state.h"
#include "engine/core/journal.h"
#include "engine/ui/ui_engine.h"

namespace {

namespace journal = mf::engine::journal;
using mf::engine::input_state;

// Records input polls to a journal file, loads it and replays it into the shared input state, then
// feeds the loader damaged files. Only changes made between begin_poll() and end_poll() are
// written, so the round trip also proves what is left out. Since recording and replay use the same
// global state, it is reset before each so that nothing carries over. The last test guards the
// names on which the journal relies to find its inputs.
mf::input::Id id(const char* name) {
  mf::input::Id out = 0;
  EXPECT_TRUE(input_state().lookup(name, out)) << name;
  return out;
}

std::string temp_file(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("mf_journal_" + name)).string();
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// loaded at once.
void write(const std::string& file, const std::string& text) { std::ofstream(file) << text; }

TEST(InputJournal, APollComesBackAsItWasDelivered) {
  const std::string file = temp_file("roundtrip");
  auto& in = input_state();
  in.reset();
  std::string error;
  journal::Header h;
  // This is 2^64 - 59: too big for a signed 64-bit number and not exact in a double, so a seed
  // that passes through either comes back changed.
  h.seed = 18446744073709551557ull;
  h.level = 3;
  h.offline = true;
  h.touch_seen = mf::engine::ui::touch_seen();
  h.options = {{"opt.mouse.sensitivity", 3.16227766f, 0}, {"opt.key.Jump.0", 21, 0}};
  ASSERT_TRUE(journal::record_to(file, h, error)) << error;

  in.set_down(id("Space"), true);  // outside a poll: the game's own write, not the player's
  in.reset();
  journal::begin_poll(1.0 / 60.0);
  in.set_down(id("W"), true);
  in.set_down(id("Mouse0"), true);  // a tap shorter than the frame
  in.set_down(id("Mouse0"), false);
  in.set_axis(id("Mouse X"), 0.1f);  // no short decimal form: it must come back bit for bit
  in.set_axis(id("Mouse Y"), 0.0f);  // unchanged: not written
  journal::end_poll();
  in.end_frame();
  journal::begin_poll(0.0173);
  in.set_down(id("W"), true);  // still down: nothing new
  in.set_down(id("W"), false);
  journal::end_poll();
  journal::stop_recording();

  auto j = journal::load(file, error);
  ASSERT_TRUE(j) << error;
  EXPECT_EQ(j->header.seed, h.seed);
  EXPECT_EQ(j->header.level, 3);
  EXPECT_TRUE(j->header.offline);
  ASSERT_EQ(j->header.options.size(), 2u);
  EXPECT_EQ(j->header.options[0].key, "opt.mouse.sensitivity");
  EXPECT_EQ(j->header.options[0].value, double(3.16227766f)) << "bit for bit";
  EXPECT_EQ(j->header.options[1].value, 21);
  // Each option keeps the number of its own line, and the two were written one after the other.
  EXPECT_EQ(j->header.options[1].line, j->header.options[0].line + 1);
  ASSERT_EQ(j->frames.size(), 2u);
  EXPECT_EQ(j->frames[0].dt, 1.0 / 60.0);
  EXPECT_EQ(j->frames[1].dt, 0.0173);
  // W down, Mouse0 down, Mouse0 up and Mouse X. Mouse Y did not change, so it adds no event; in
  // the second frame only W's release counts.
  EXPECT_EQ(j->frames[0].count, 4u);
  EXPECT_EQ(j->frames[1].count, 1u);

  // Clears what recording left behind, so that everything read below comes from the journal.
  in.reset();
  journal::apply(*j, j->frames[0], nullptr);
  EXPECT_TRUE(in.held(id("W")));
  EXPECT_TRUE(in.pressed(id("Mouse0"))) << "the tap reads as pressed for its frame";
  EXPECT_FALSE(in.held(id("Space")));
  EXPECT_EQ(in.axis(id("Mouse X")), 0.1f);
  // The replayed tap follows the live rule: Mouse0 stays down until the frame ends.
  in.end_frame();
  EXPECT_FALSE(in.held(id("Mouse0")));
  journal::apply(*j, j->frames[1], nullptr);
  EXPECT_TRUE(in.released(id("W")));
  in.reset();
  std::remove(file.c_str());
}

TEST(InputJournal, DamagedJournalsAreRefusedWithTheLine) {
  const std::string head = "marsfront-journal 1\nseed 1\n";
  struct Case {
    const char* what;
    std::string text;
    const char* expected;
  };
  // The frame times are hexadecimal floats: 0x1p-6 is 1/64 s. Apart from the damage it is named
  // for, a row should be valid, or the loader may stop at a different fault first.
  const Case cases[] = {
      {"another file", "hello\n", "line 1: expected \"marsfront-journal 1\""},
      {"cut short", head + "frame 0x1p-6\nk W 1\n", "ends without its end line"},
      {"unknown key", head + "frame 0x1p-6\nk Hyperspace 1\nend 1\n",
       "line 4: unknown key or axis \"Hyperspace\""},
      {"event before a frame", head + "k W 1\nend 0\n", "line 3: an event before the first frame line"},
      {"frame count", head + "frame 0x1p-6\nend 2\n", "counts 2 frames, the journal holds 1"},
      {"bad flag", head + "frame 0x1p-6\nk W 2\nend 1\n", "line 4: cannot read \"k W 2\""},
      {"bad number", head + "frame soon\nend 1\n", "line 3: cannot read \"frame soon\""},
      {"huge axis", head + "frame 0x1p-6\na 0x1p+60 Mouse X\nend 1\n", "line 4: cannot read"},
      {"pointer kind", head + "frame 0x1p-6\np z 0 0x0p+0 0x0p+0\nend 1\n", "line 4: cannot read"},
      {"unknown line", head + "frame 0x1p-6\njump\nend 1\n", "line 4: unknown line \"jump\""},
      {"after the end", head + "end 0\nframe 0x1p-6\n", "line 4: text after the end line"},
      {"option without value", head + "option opt.view.fov\nframe 0x1p-6\nend 1\n", "line 3: cannot read"},
      {"option not a number", head + "option opt.view.fov nan\nframe 0x1p-6\nend 1\n", "line 3: cannot read"},
      {"option after a frame", head + "frame 0x1p-6\noption opt.view.fov 90\nend 1\n", "line 4: cannot read"},
  };
  const std::string file = temp_file("bad");
  for (const auto& c : cases) {
    // Opening the stream empties the file, so nothing of the previous row remains.
    write(file, c.text);
    std::string error;
    EXPECT_FALSE(journal::load(file, error)) << c.what;
    EXPECT_NE(error.find(file), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
  }
  std::string error;
  EXPECT_FALSE(journal::load(temp_file("missing"), error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
  std::remove(file.c_str());
}

}  // namespace

namespace {

// A name given twice would resolve to the first only: a button and an axis would share an id.
TEST(InputJournal, EveryInputNameIsItsOwn) {
  mf::engine::InputState s;
  for (mf::input::Id i = 0; i < s.count(); ++i) {
    mf::input::Id found = 0;
    // lookup() answers with the first input of that name. If ids 2 and 5 shared one, id 5 would
    // come back as 2 and fail below.
    ASSERT_TRUE(s.lookup(s.name(i), found));
    EXPECT_EQ(found, i) << "\"" << s.name(i) << "\" names two inputs";
  }
}

}  // namespace
