// The player's options: every setting's stored key, kind, range and default as one table; stored
// values that are absent, of the wrong type, not a number or out of range; the keys kept apart
// from the game's own.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/prefs.h"
#include "store/keys.h"
#include "store/options.h"

namespace mf::test {
namespace {

namespace po = player_options;

// Holds the player options against a second, hand-written table, then sends values through
// PrefsStore, po::load and po::set and reads them back where they take effect: look, display,
// touch layout, sound, controller and bindings. The fixture empties the store around each test and
// collects log lines, so a silent default can be told from a logged refusal. Tests of stored data
// write raw keys first and call po::load after, since loading is what turns them into live
// options. Tests that change bindings also reset them before they end.
struct Expected {
  po::Id id;
  const char* key;
  po::Kind kind;
  float min, max, fallback;
};

// Written out by hand and not derived from po::table(), so a changed key, range or default fails
// here. A changed key matters: values players stored under the old one would no longer be found.
// LogFloat and Float settings are stored as floats, while Bool, Int and Choice are stored as
// integers. A new setting needs a row here as well.
const Expected kTable[] = {
    // clang-format off
    {po::MouseSensitivity, "opt.mouse.sensitivity",      po::LogFloat, 0.1f, 10,    1},
    {po::ZoomSensitivity,  "opt.mouse.zoom",             po::LogFloat, 0.1f, 10,    1},
    {po::InvertY,          "opt.mouse.invert_y",         po::Bool,     0,    1,     0},
    {po::InvertX,          "opt.mouse.invert_x",         po::Bool,     0,    1,     0},
    {po::RawMouse,         "opt.mouse.raw",              po::Bool,     0,    1,     1},
    {po::FieldOfView,      "opt.view.fov",               po::Int,      60,   110,   97},
    {po::HeadBob,          "opt.view.head_bob",          po::Bool,     0,    1,     1},
    {po::ScreenShake,      "opt.view.shake",             po::Bool,     0,    1,     1},
    {po::WindowMode,       "opt.display.mode",           po::Choice,   0,    2,     0},
    {po::ResolutionWidth,  "opt.display.width",          po::Int,      0,    16384, 0},
    {po::ResolutionHeight, "opt.display.height",         po::Int,      0,    16384, 0},
    {po::Vsync,            "opt.display.vsync",          po::Bool,     0,    1,     1},
    {po::FrameCap,         "opt.display.frame_cap",      po::Int,      0,    144,   0},
    {po::ShowFps,          "opt.display.show_fps",       po::Bool,     0,    1,     0},
    {po::MasterVolume,     "opt.sound.master",           po::Float,    0,    1,     1},
    {po::Subtitles,        "opt.sound.subtitles",        po::Bool,     0,    1,     1},
    {po::SoundCaptions,    "opt.access.captions",        po::Bool,     0,    1,     0},
    {po::ColourBlind,      "opt.access.colour_blind",    po::Bool,     0,    1,     0},
    {po::CrosshairColour,  "opt.access.crosshair_colour", po::Choice,  0,    5,     0},
    {po::CrosshairSize,    "opt.access.crosshair_size",  po::Float,    0.5f, 2,     1},
    {po::ReducedFlashes,   "opt.access.reduced_flashes", po::Bool,     0,    1,     0},
    {po::RenderScale,      "opt.display.render_scale",   po::Float,    0.5f, 1,     1},
    {po::PadSensitivity,   "opt.pad.sensitivity",        po::LogFloat, 0.1f, 10,    1},
    {po::PadDeadZone,      "opt.pad.dead_zone",          po::Float,    0,    0.9f,  0.15f},
    {po::PadCurve,         "opt.pad.curve",              po::Float,    1,    3,     2},
    {po::PadInvertY,       "opt.pad.invert_y",           po::Bool,     0,    1,     0},
    {po::Rumble,           "opt.pad.rumble",             po::Bool,     0,    1,     1},
    // clang-format on
};

// Gives each test an empty store and a record of what was logged while it ran.
class OptionsTable : public ::testing::Test {
 protected:
  void SetUp() override {
    PrefsStore::DeleteAll();
    // The sink captures this, so it must not outlive the test object; TearDown removes it by the
    // id kept in sink_.
    sink_ = log::add_sink([this](LogLevel, std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  // The sink goes first, so lines logged by the final load no longer reach this object. Loading
  // from the emptied store then puts the live options back to their defaults; without it the next
  // test would start with this one's values.
  void TearDown() override {
    log::remove_sink(sink_);
    PrefsStore::DeleteAll();
    po::load();
  }
  // Counts the lines that contain the text, each line once. It gives a number and not a bool
  // because lines_ is never cleared during a test: callers take the count before an action and
  // compare it afterwards.
  int logged(std::string_view text) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& l : lines_) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  int sink_ = 0;
  // Guards lines_, which the sink callback fills and logged() reads, in case a line is logged from
  // another thread.
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Each touch control's place: x and y from the nearer edge (0 for the shipped place), its size.
std::vector<Expected> expected_table() {
  std::vector<Expected> all(std::begin(kTable), std::end(kTable));
  // The order here must match the order of the setting ids from po::TouchFirst on, where each
  // control takes three in a row: x, y, scale.
  static const char* const kControls[] = {"joystick", "fire",   "fire_left", "zoom",
                                          "jump",     "sprint", "reload",    "guns"};
  // Expected holds bare char pointers, so the built keys have to live on after the return. A
  // second call clears and refills this list, which ends the use of any table returned earlier.
  static std::vector<std::string> keys;
  keys.clear();
  keys.reserve(3 * std::size(kControls));
  for (const char* c : kControls)
    for (const char* part : {".x", ".y", ".scale"}) keys.push_back(std::string("opt.touch.") + c + part);
  // Pointers are taken only now that the list has stopped growing. A short string can keep its
  // characters inside the object, so growth that moved the strings would leave earlier c_str()
  // pointers dangling.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Every third entry is a scale. For example i = 5 is opt.touch.fire.scale, id TouchFirst + 5,
    // range 0.5 to 2, default 1; i = 3 is opt.touch.fire.x, range -16384 to 16384, default 0.
    const bool size = i % 3 == 2;
    all.push_back({static_cast<po::Id>(po::TouchFirst + static_cast<int>(i)), keys[i].c_str(), po::Float,
                   size ? 0.5f : -16384, size ? 2.0f : 16384, size ? 1.0f : 0});
  }
  return all;
}

TEST_F(OptionsTable, EverySettingHasItsKeyRangeAndDefault) {
  const std::vector<Expected> table = expected_table();
  // The loop below walks only the expected rows, so a setting added to the options but not to this
  // list would pass unseen without the size check.
  ASSERT_EQ(table.size(), po::table().size());
  for (const Expected& e : table) {
    SCOPED_TRACE(e.key);
    const po::Setting& s = po::setting(e.id);
    // Looking a setting up by id must give the entry that carries the same id; a table out of step
    // with the enum shows here.
    EXPECT_EQ(s.id, e.id);
    EXPECT_EQ(s.key, e.key);
    EXPECT_EQ(s.kind, e.kind);
    EXPECT_FLOAT_EQ(s.min, e.min);
    EXPECT_FLOAT_EQ(s.max, e.max);
    EXPECT_FLOAT_EQ(s.fallback, e.fallback);
    EXPECT_FALSE(s.label.empty());
  }
}

// Compares names only; nothing is stored. If an option and a piece of game progress shared a key,
// saving one would overwrite the other.
TEST_F(OptionsTable, KeysStayApartFromTheGamesKeys) {
  std::vector<std::string_view> game = {
      keys::TotalCoins, keys::LevelsWon, keys::CurrentWeapon, keys::CurrentTexture, keys::HealthKit,
      keys::Grenade,    keys::Auto,      keys::Music,         keys::SoundFX,        keys::FirstTime,
      keys::Privacy,    keys::Splashh,   keys::TotalCredit};
  for (int g = 1; g <= 9; ++g) game.push_back(keys::gun(g));
  std::vector<std::string> mine;
  for (const po::Setting& s : po::table()) mine.emplace_back(s.key);
  // Binding keys are not rows of po::table(), so they are put together here from the action name
  // and slot, such as opt.key.Jump.0, and for the controller opt.pad.button.Jump.
  for (int a = 0; a < input::binding::count(); ++a)
    for (int slot = 0; slot < input::binding::kSlots; ++slot)
      mine.push_back(std::string("opt.key.") + std::string(input::binding::name(a)) + "." +
                     std::to_string(slot));
  for (int a = 0; a < input::binding::count(); ++a)
    mine.push_back(std::string("opt.pad.button.") + std::string(input::binding::name(a)));
  for (std::size_t i = 0; i < mine.size(); ++i) {
    EXPECT_EQ(mine[i].rfind("opt.", 0), 0u) << mine[i];
    for (auto k : game) EXPECT_NE(mine[i], k);
    // Starting at i + 1 compares each pair once and never a key with itself.
    for (std::size_t j = i + 1; j < mine.size(); ++j) EXPECT_NE(mine[i], mine[j]);
  }
}

// Absent: the default, silently. Each bad form: the default, and a line naming the key.
TEST_F(OptionsTable, BadStoredValuesFallBackAndAreLogged) {
  struct Case {
    po::Id id;
    // Picks the type written to the store, which may be the wrong one for the setting on purpose.
    bool as_int;
    float stored;
    float want;
    bool logged;
  };
  // Both ends of a range are accepted: 110 for the field of view and 0.5 for the crosshair size
  // stay. A value outside goes to the default and not to the nearest limit, so 200 loads as 97 and
  // not 110. po::set differs: it limits.
  const Case cases[] = {
      // clang-format off
      {po::MouseSensitivity, false, 2.5f,     2.5f, false},
      {po::MouseSensitivity, false, 0.05f,    1,    true},   // under the range
      {po::MouseSensitivity, false, NAN,      1,    true},
      {po::MouseSensitivity, true,  3,        1,    true},   // stored as the other type
      {po::FieldOfView,      true,  110,      110,  false},
      {po::FieldOfView,      true,  200,      97,   true},
      {po::FieldOfView,      false, 80,       97,   true},
      {po::InvertY,          true,  1,        1,    false},
      {po::InvertY,          true,  2,        0,    true},
      {po::WindowMode,       true,  -1,       0,    true},
      {po::MasterVolume,     false, INFINITY, 1,    true},
      {po::CrosshairSize,    false, 0.5f,     0.5f, false},
      // clang-format on
  };
  for (const Case& c : cases) {
    const po::Setting& s = po::setting(c.id);
    SCOPED_TRACE(std::string(s.key) + " = " + std::to_string(c.stored));
    // Each case starts from an empty store, so the value just written is the only one that load
    // can refuse.
    PrefsStore::DeleteAll();
    if (c.as_int) {
      PrefsStore::SetInt(s.key, static_cast<int32_t>(c.stored));
    } else {
      PrefsStore::SetFloat(s.key, c.stored);
    }
    const int before = logged(s.key);
    po::load();
    EXPECT_FLOAT_EQ(po::value(c.id), c.want);
    // Works both ways: a refused value must add a line naming its key, and an accepted one must
    // add none.
    EXPECT_EQ(logged(s.key) > before, c.logged);
  }
  PrefsStore::DeleteAll();
  po::load();
  // With nothing stored every setting loads as its default, the touch places included, as they are
  // part of po::table().
  for (const po::Setting& s : po::table()) EXPECT_FLOAT_EQ(po::value(s.id), s.fallback) << s.key;
}

// One bad part of a touch control's stored place (or half a place) sends the whole control back to
// its shipped place and size, logged with the key and value; the other controls keep theirs.
TEST_F(OptionsTable, ABadStoredTouchPlaceLeavesThatControlShipped) {
  struct Case {
    float x, y, scale;
    options::TouchPlace want;
    // Null for the case whose stored place is good.
    const char* logged;
  } const cases[] = {
      // clang-format off
      {-500,  240,      1.2f, {-500, 240, 1.2f}, nullptr},
      {99999, 240,      1.2f, {0, 0, 1},         "\"opt.touch.jump.x\" = 99999 is outside"},
      {-500,  NAN,      1.2f, {0, 0, 1},         "\"opt.touch.jump.y\" = nan is outside"},
      {-500,  240,      7,    {0, 0, 1},         "\"opt.touch.jump.scale\" = 7 is outside"},
      {-500,  0,        1,    {0, 0, 1},         "is half a place"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + " x " + std::to_string(c.scale));
    PrefsStore::DeleteAll();
    PrefsStore::SetFloat("opt.touch.jump.x", c.x);
    PrefsStore::SetFloat("opt.touch.jump.y", c.y);
    PrefsStore::SetFloat("opt.touch.jump.scale", c.scale);
    // A second control with a good place, there to show that refusing the jump button's place
    // leaves its neighbours alone.
    PrefsStore::SetFloat("opt.touch.fire.x", -83);
    PrefsStore::SetFloat("opt.touch.fire.y", 83);
    // A string_view must not be built from a null pointer, so the good case skips the search.
    const int before = c.logged ? logged(c.logged) : 0;
    po::load();
    const options::TouchPlace& jump = options::touch_layout()[options::TouchJump];
    EXPECT_FLOAT_EQ(jump.x, c.want.x);
    EXPECT_FLOAT_EQ(jump.y, c.want.y);
    EXPECT_FLOAT_EQ(jump.scale, c.want.scale);
    if (c.logged) {
      EXPECT_GT(logged(c.logged), before);
    }
    EXPECT_FLOAT_EQ(options::touch_layout()[options::TouchFire].x, -83);
  }
  // Stored through the options: limited, and a place on one axis only is none.
  EXPECT_FLOAT_EQ(po::set_touch(options::TouchZoom, {-300, 200, 9}).scale, 2);
  // The limited value is what gets stored, not the 9 that was asked for.
  EXPECT_FLOAT_EQ(PrefsStore::GetFloat("opt.touch.zoom.scale"), 2);
  EXPECT_FLOAT_EQ(po::set_touch(options::TouchZoom, {-300, 0, 1}).x, 0);
  po::reset_touch();
  // A shipped place is x 0, y 0 and scale 1, so the three add up to 1.
  for (const auto& p : options::touch_layout()) EXPECT_FLOAT_EQ(p.x + p.y + p.scale, 1);
}

TEST_F(OptionsTable, ASetValueIsLimitedStoredAndApplied) {
  // po::set returns the value it kept: 50 is over the range and becomes 10. The store and the live
  // look settings must hold that same 10.
  EXPECT_FLOAT_EQ(po::set(po::MouseSensitivity, 50), 10);
  EXPECT_FLOAT_EQ(PrefsStore::GetFloat("opt.mouse.sensitivity"), 10);
  EXPECT_FLOAT_EQ(options::look().mouse, 10);
  // An Int setting is rounded to the nearest whole number, 72.6 to 73, and stored as an integer,
  // hence GetInt on the next line.
  EXPECT_FLOAT_EQ(po::set(po::FieldOfView, 72.6f), 73);
  EXPECT_EQ(PrefsStore::GetInt("opt.view.fov"), 73);
  EXPECT_FLOAT_EQ(options::look().fov, 73);
  po::set(po::InvertY, 1);
  EXPECT_TRUE(options::look().invert_y);
  po::set(po::MasterVolume, 0.25f);
  EXPECT_FLOAT_EQ(audio::master_volume(), 0.25f);
  const uint32_t display = options::display_generation();
  po::set(po::FrameCap, 60);
  EXPECT_EQ(options::display().frame_cap, 60);
  // The generation must grow when a display option changes, so code that remembers the last number
  // it saw can tell there is something new.
  EXPECT_GT(options::display_generation(), display);
  po::set(po::CrosshairColour, 1);
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(options::show().crosshair, (Color{0.3f, 1, 0.3f, 1}));
  po::set(po::PadDeadZone, 0.3f);
  po::set(po::Rumble, 0);
  EXPECT_FLOAT_EQ(input::gamepad_settings().dead_zone, 0.3f);
  EXPECT_FALSE(input::gamepad_settings().rumble);
  // Another start reads what was kept.
  po::load();
  EXPECT_FLOAT_EQ(po::value(po::FieldOfView), 73);
  EXPECT_FLOAT_EQ(po::value(po::MouseSensitivity), 10);
  EXPECT_FLOAT_EQ(input::gamepad_settings().dead_zone, 0.3f);
  // The reset has to reach the live systems too, so rumble and volume are read from input and
  // audio and not only through po::value.
  po::reset_all();
  EXPECT_FLOAT_EQ(po::value(po::FieldOfView), 97);
  EXPECT_TRUE(input::gamepad_settings().rumble);
  EXPECT_FLOAT_EQ(audio::master_volume(), 1);
}

// Stored controller buttons: kept ones are used; a code that is no button, or a set that gives one
// button to two actions, is logged and the default buttons are used.
TEST_F(OptionsTable, StoredControllerButtonsAreUsedOrRefusedWhole) {
  namespace bd = input::binding;
  // With Swap the action that held Pad X takes Jump's old button. That is why Reload is expected
  // on Pad A further down.
  ASSERT_EQ(bd::bind_pad(bd::Jump, input::id("Pad X"), bd::Resolve::Swap).outcome, bd::Outcome::Done);
  po::save_pads();
  // Drops the live binding but not the stored one, so the checks after load can pass only if the
  // buttons came from the store.
  bd::reset_pads();
  po::load();
  EXPECT_EQ(bd::pad(bd::Jump), input::id("Pad X"));
  EXPECT_EQ(bd::pad(bd::Reload), input::id("Pad A"));
  struct Case {
    const char* key;
    int32_t code;
    const char* logged;
  } const cases[] = {
      {"opt.pad.button.Jump", 42, "is not a controller button"},
      {"opt.pad.button.Crouch", 2, "are refused"},  // Pad X, Jump's now
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Stores a complete, valid set first; the single code written over it is then the only thing
    // wrong.
    po::save_pads();
    PrefsStore::SetInt(c.key, c.code);
    const int before = logged(c.logged);
    po::load();
    EXPECT_GT(logged(c.logged), before);
    // One bad entry refuses the whole set: Jump loses its stored Pad X as well, though that entry
    // was fine.
    EXPECT_TRUE(bd::pads_default());
    // The refusal put Jump back on its default, and the next case needs it on Pad X again for
    // Crouch to clash with.
    ASSERT_EQ(bd::bind_pad(bd::Jump, input::id("Pad X"), bd::Resolve::Swap).outcome, bd::Outcome::Done);
  }
  bd::reset_pads();
}

// What a recorded run keeps of the options comes back through the store as it was; a value a
// journal could hold but no option takes is refused with why.
TEST_F(OptionsTable, PlayValuesGoThroughAJournalAndBack) {
  namespace bd = input::binding;
  po::set(po::MouseSensitivity, 3.3f);
  po::set(po::FieldOfView, 75);
  po::set(po::PadDeadZone, 0.4f);
  ASSERT_EQ(bd::bind(bd::Jump, 0, input::id("V")).outcome, bd::Outcome::Done);
  ASSERT_EQ(bd::bind_pad(bd::Jump, input::id("Pad X"), bd::Resolve::Swap).outcome, bd::Outcome::Done);
  // Where a recorded touch lands depends on where the controls are.
  po::set_touch(options::TouchJump, {-500, 240, 1.2f});
  const auto values = po::play_values();
  PrefsStore::DeleteAll();
  po::load();
  // Shows that the emptied store really brought the defaults back, so the checks below cannot pass
  // on leftovers.
  ASSERT_EQ(bd::key(bd::Jump, 0), input::id("Space"));
  // An empty string means the value was taken; otherwise the string says why not. Values go to the
  // store only, so a load must follow before they count.
  for (const auto& v : values) EXPECT_EQ(po::store_play_value(v.key, v.value), "") << v.key;
  po::load();
  EXPECT_FLOAT_EQ(po::value(po::MouseSensitivity), 3.3f);
  EXPECT_FLOAT_EQ(po::value(po::FieldOfView), 75);
  EXPECT_FLOAT_EQ(input::gamepad_settings().dead_zone, 0.4f);
  EXPECT_EQ(bd::key(bd::Jump, 0), input::id("V"));
  EXPECT_EQ(bd::pad(bd::Jump), input::id("Pad X"));
  EXPECT_FLOAT_EQ(options::touch_layout()[options::TouchJump].x, -500);
  EXPECT_FLOAT_EQ(options::touch_layout()[options::TouchJump].scale, 1.2f);
  struct Case {
    const char* key;
    // A double, as it can hold values that no float or whole-number setting can, such as
    // 0.1000000001 or 80.5.
    double value;
    const char* why;
  } const cases[] = {
      {"opt.view.fov", 200, "outside 60..110"},
      {"opt.view.fov", 80.5, "outside"},
      {"opt.mouse.sensitivity", 0.1000000001, "outside"},  // no float is that
      {"opt.key.Jump.0", 500, "is not a key"},
      {"opt.key.Jump.0", 1.5, "is not a key"},
      {"opt.pad.button.Jump", 9, "is not a controller button"},
      {"opt.touch.jump.scale", 3, "outside 0.5..2"},
      {"opt.display.mode", 1, "no option that changes play"},
      {"Coins", 1, "no option that changes play"},
  };
  // An accepted value returns an empty string, in which no reason can be found, so wrongly taking
  // a value fails here too.
  for (const Case& c : cases)
    EXPECT_NE(po::store_play_value(c.key, c.value).find(c.why), std::string::npos) << c.key << " " << c.value;
  bd::reset();
  bd::reset_pads();
}

// The field of view is set as the horizontal angle at 16:9; the camera takes the vertical one.
TEST_F(OptionsTable, FieldOfViewTurnsBetweenHorizontalAndVertical) {
  // The tangent of the half angle is scaled by 9/16. For 97: tan 48.5 is 1.130, times 0.5625 is
  // 0.636, whose arctangent is 32.45, doubled 64.9. For 90 the tangent is 1, which gives 58.7.
  EXPECT_NEAR(options::vertical_fov(97), 64.9f, 0.05f);
  EXPECT_NEAR(options::vertical_fov(90), 58.7f, 0.05f);
  EXPECT_NEAR(options::horizontal_fov(options::vertical_fov(60)), 60, 1e-3f);
}

}  // namespace
}  // namespace mf::test
