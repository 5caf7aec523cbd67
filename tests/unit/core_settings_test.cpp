// Bad values in data/settings.json and data/physics.json: each is reported with its file, JSON
// pointer and value, the fallback is used, and nothing throws out of the loader.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/settings.h"
#include "engine/physics/bullet_physics.h"
#include "platform/physics.h"
#include "platform/settings.h"
#include "scene_test_support.h"

namespace mf {
namespace {

// Feeds damaged or mistyped JSON to the settings loader and to the physics layer table, then
// checks both what the game-side queries return and what was logged. A test loads the bad text,
// asks for values with a fallback, and searches the captured log for the message. The fixture
// covers the settings only; the layer table tests reset their table themselves. Both stores are
// reached through free functions and outlive a test, so leftovers would leak into the next one.
class SettingsTest : public ::testing::Test {
 protected:
  void TearDown() override { engine::settings::load_text("{}", "no settings"); }
  test::ErrorLog log_;
};

TEST_F(SettingsTest, TextThatIsNotJsonOrHasANumberBeyondADoubleLeavesTheSettingsEmpty) {
  // The first two numbers lie beyond the largest double, about 1.8e308; the third text breaks off
  // after a key.
  const char* texts[] = {R"({"ads": {"sandbox": {"fill_rate": 1e999}}})", R"({"a": -1e400})", R"({"a": )"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Starts out true so that the check below passes only if the call really returned false.
    bool loaded = true;
    EXPECT_NO_THROW(loaded = engine::settings::load_text(text, "s.json"));
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(log_.has("s.json: not valid JSON")) << log_.all();
    EXPECT_FALSE(settings::has("ads"));
    EXPECT_EQ(settings::number("ads.sandbox.fill_rate", 0.5), 0.5);
  }
}

TEST_F(SettingsTest, WrongTypesAndRangesNameFilePointerAndValue) {
  engine::settings::load_text(R"({"n": {"big": 1e300, "huge": 18446744073709551615, "text": "3", "list": [1],
      "nested": {"deep": [[2]]}, "ok": 0.5}, "t": {"num": 4, "obj": {"a": "b"}},
      "l": {"not": "x", "mixed": ["a", 2, ["b"]]}})",
                              "s.json");
  // The settings::number calls run while this array is being built, so their messages are logged
  // before the loop starts. A message may be just the beginning of the logged line; null means
  // that only the value is checked.
  struct Case {
    double got, want;
    const char* message;
  } cases[] = {
      {settings::number("n.big", 1, 0, 1e6), 1, "s.json: /n/big: 1e+300 is outside 0..1e+06; using 1"},
      {settings::number("n.huge", 2, 0, 1e6), 2, "s.json: /n/huge: 18446744073709551615 is outside"},
      {settings::number("n.text", 3), 3, R"(s.json: /n/text: expected a number, got "3"; using 3)"},
      {settings::number("n.list", 4), 4, "s.json: /n/list: expected a number, got [1]; using 4"},
      {settings::number("n.nested.deep", 5), 5, "s.json: /n/nested/deep: expected a number, got [[2]]"},
      {settings::number("n.nested.deep.x", 6), 6, nullptr},
      {settings::number("n.ok", 7, 0, 1), 0.5, nullptr},
  };
  for (const auto& c : cases) {
    // The fallback to "" matters: streaming a null char pointer is not allowed.
    EXPECT_EQ(c.got, c.want) << (c.message ? c.message : "");
    if (c.message) {
      EXPECT_TRUE(log_.has(c.message)) << c.message << "\nlogged:\n" << log_.all();
    }
  }
  EXPECT_EQ(settings::text("t.num", "f"), "f");
  EXPECT_TRUE(log_.has(R"(s.json: /t/num: expected text, got 4; using "f")")) << log_.all();
  EXPECT_EQ(settings::text("t.obj", "g"), "g");
  EXPECT_TRUE(log_.has(R"(s.json: /t/obj: expected text, got {"a":"b"})")) << log_.all();
  EXPECT_TRUE(settings::texts("l.not").empty());
  EXPECT_TRUE(log_.has(R"(s.json: /l/not: expected a list of text, got "x")")) << log_.all();
  // Bad entries are dropped one by one and the good ones stay, while the pointers below keep the
  // positions of the source list, 1 and 2.
  EXPECT_EQ(settings::texts("l.mixed"), std::vector<std::string>{"a"});
  EXPECT_TRUE(log_.has("s.json: /l/mixed/1: expected text, got 2; skipped")) << log_.all();
  EXPECT_TRUE(log_.has(R"(s.json: /l/mixed/2: expected text, got ["b"]; skipped)")) << log_.all();
}

TEST(PhysicsLayerTable, PairsOutOfRangeOrOfTheWrongTypeAreReportedAndLeftOut) {
  test::TempData data;
  // 4294967299 is layer 3 once cut to 32 bits; it must not switch 3 against 5 off.
  data.write("physics.json", R"({"ignore": [[1, 2], [4294967299, 5], [1e12, 6], [-1, 7], [1.5, 8], ["9", 10],
      [[11], 12], [13], 14, [18446744073709551615, 15]]})");
  engine::physics::reset_layer_table();
  test::ErrorLog log;
  bool ok = true;
  EXPECT_NO_THROW(ok = engine::physics::load_layer_table(data.dir() + "/physics.json"));
  // One bad entry is enough for a false result, yet the good pair [1, 2] is still applied.
  EXPECT_FALSE(ok);
  EXPECT_FALSE(physics::layers_collide(1, 2));
  for (int layer : {3, 5, 6, 7, 8, 10, 12, 15}) EXPECT_TRUE(physics::layers_collide(3, layer)) << layer;
  // Entries as the log prints them: without spaces, and with 1e12 written out as a double.
  const char* wrong[] = {"[4294967299,5]",
                         "[1000000000000.0,6]",
                         "[-1,7]",
                         "[1.5,8]",
                         R"(["9",10])",
                         "[[11],12]",
                         "[13]",
                         "14",
                         "[18446744073709551615,15]"};
  // Entry 0 of the list is the valid pair, hence i + 1: wrong[0] is reported as /ignore/1 and
  // wrong[8] as /ignore/9.
  for (std::size_t i = 0; i < std::size(wrong); ++i) {
    const std::string line = "physics.json: /ignore/" + std::to_string(i + 1) +
                             ": expected two layer numbers in 0..31, got " + wrong[i];
    EXPECT_TRUE(log.has(line)) << line << "\nlogged:\n" << log.all();
  }
  engine::physics::reset_layer_table();
}

// A game started with --data-root reads that folder's table, not the build's own.
TEST(PhysicsLayerTable, InstallReadsTheTableOfTheDataRootItIsGiven) {
  test::TempData data;
  data.write("physics.json", R"({"ignore": [[20, 21]]})");
  engine::physics::install(data.dir());
  EXPECT_FALSE(physics::layers_collide(20, 21));
  // Only the listed pair is switched off; layer 20 still meets its other neighbour.
  EXPECT_TRUE(physics::layers_collide(20, 22));
  engine::physics::uninstall();
  engine::physics::reset_layer_table();
}

}  // namespace
}  // namespace mf
