// The volume handlers of the menu's and the mission's settings panels and of SoundFXScript, as one
// table: stored values, sources and slider before and after one press.
#include <gtest/gtest.h>

#include <cmath>

#include "core_support.h"
#include "frontend/main_script.h"
#include "frontend/sound_fx_script.h"
#include "mission/game_manager.h"
#include "platform/prefs.h"
#include "store/keys.h"

namespace mf::test {
namespace {

// Not a number equals nothing, itself included, so it cannot be mistaken for a real volume;
// expect_near() tests for it with isnan.
constexpr float kAny = NAN;  // not checked

// Selects which component OnePress builds. The three have handlers of the same names but hold
// different sources and sliders.
enum Who { Menu, Mission, Panel };

// The rows fill these fields by position, so a new field or a changed order has to be carried
// through the whole table.
struct VolumeCase {
  const char* name;
  Who who;
  const char* op;
  float music, fx;  // stored before
  float bg, src;    // background and every effect source before
  float enemy;      // the mission's enemy source before
  float slider;     // the moved slider's value (slider handlers)
  float want_music, want_fx, want_bg, want_src, want_slider, want_enemy;
};

// A button moves the stored value by 0.1 and stops at 0 and 1, and the slider follows it: .5 down
// gives .4. In the mission, music stored at .6 goes to .5 and the background to 0, while .7 goes
// to .8 and the background to .3. The effects slider is the exception to the trailing enemies:
// moved to .7, it sets them to .7 at once. EnemySound only copies the stored .3 to the enemies and
// leaves the effect sources at 1.
const VolumeCase kCases[] = {
    // clang-format off
    {"menu music up at the top",      Menu, "MusicHigh",   1, 1,   1, 1,   0, 0,    1, 1,     1, kAny, 1, kAny},
    {"menu music down",               Menu, "MusicLow",    .5f, 1, .5f, 1, 0, 0,    .4f, 1,   .4f, kAny, .4f, kAny},
    {"menu music down at zero",       Menu, "MusicLow",    0, 1,   0, 1,   0, 0,    0, 1,     0, kAny, 0, kAny},
    {"menu music slider",             Menu, "MusicSlider", 1, 1,   1, 1,   0, .3f,  .3f, 1,   .3f, kAny, .3f, kAny},
    {"menu effects down",             Menu, "SoundLow",    1, .5f, 1, .5f, 0, 0,    1, .4f,   kAny, .4f, .4f, kAny},
    {"menu effects up at the top",    Menu, "SoundHigh",   1, 1,   1, 1,   0, 0,    1, 1,     kAny, 1, 1, kAny},
    {"menu effects slider",           Menu, "SoundSlider", 1, 1,   1, 1,   0, .2f,  1, .2f,   kAny, .2f, .2f, kAny},
    // The mission plays 0.5 below the stored music; a step moves the stored value.
    {"mission music up after start",  Mission, "MusicHigh", 1, 1,  .5f, 1, 1, 0,    1, 1,     .5f, kAny, 1, kAny},
    {"mission music down",            Mission, "MusicLow", .6f, 1, .1f, 1, 1, 0,    .5f, 1,   0, kAny, .5f, kAny},
    {"mission music up from low",     Mission, "MusicHigh", .7f, 1, .2f, 1, 1, 0,   .8f, 1,   .3f, kAny, .8f, kAny},
    {"mission music slider",          Mission, "MusicSlider", 1, 1, .5f, 1, 1, .8f, .8f, 1,   .3f, kAny, .8f, kAny},
    // The enemies take the value stored before the press: they trail one step.
    {"mission effects up",            Mission, "SoundHigh", 1, .5f, .5f, .5f, .5f, 0, 1, .6f, kAny, .6f, .6f, .5f},
    {"mission effects down",          Mission, "SoundLow", 1, .5f, .5f, .5f, .9f, 0,  1, .4f, kAny, .4f, .4f, .5f},
    {"mission effects down at zero",  Mission, "SoundLow", 1, 0, .5f, 0, 1, 0,       1, 0,    kAny, 0, 0, 0},
    {"mission effects slider",        Mission, "SoundSlider", 1, 1, .5f, 1, 1, .7f,  1, .7f,  kAny, .7f, .7f, .7f},
    {"mission enemy sound",           Mission, "EnemySound", 1, .3f, .5f, 1, 1, 0,    1, .3f,  kAny, 1, kAny, .3f},
    {"panel effects down",            Panel, "SoundLow",   1, .5f, 0, .5f, 0, 0,     1, .4f,  kAny, .4f, .4f, kAny},
    {"panel effects up at the top",   Panel, "SoundHigh",  1, 1,   0, 1,   0, 0,     1, 1,    kAny, 1, 1, kAny},
    {"panel effects slider",          Panel, "SoundSlider", 1, 1,  0, 1,   0, .9f,   1, .9f,  kAny, .9f, .9f, kAny},
    // clang-format on
};

class MenuVolumeTest : public CoreTest, public ::testing::WithParamInterface<VolumeCase> {};

// Made with playOnAwake off, as only the volume matters here. With a parent given, the source sits
// on a child object, the way an enemy carries its voice.
Ref<AudioSource> source(const std::string& name, float v, const Ref<GameObject>& parent = {}) {
  auto s = GameObject::create(name, parent)->add_component<AudioSource>();
  s->playOnAwake = false;
  s->volume = v;
  return s;
}
Ref<Slider> slider(const std::string& name) { return GameObject::create(name)->add_component<Slider>(); }

// The NaN test has to come first, since a comparison with NaN would fail the check. The tolerance
// takes up the rounding of steps of 0.1 in float.
void expect_near(float want, float got, const char* what) {
  if (std::isnan(want)) return;
  EXPECT_NEAR(want, got, 1e-4) << what;
}

TEST_P(MenuVolumeTest, OnePress) {
  const VolumeCase& c = GetParam();
  // Cleared first, so that no value stored by an earlier case can reach this one.
  PrefsStore::DeleteAll();
  PrefsStore::SetFloat(keys::Music, c.music);
  PrefsStore::SetFloat(keys::SoundFX, c.fx);
  Ref<Component> target;
  Ref<AudioSource> bg, first, enemy, gun;
  Ref<Slider> moved;
  std::vector<Ref<AudioSource>> effects;
  // The operation's name decides which slider is set beforehand and checked afterwards: MusicLow
  // takes the music slider, SoundHigh and EnemySound the effects slider.
  const bool music_op = std::string_view(c.op).find("Music") != std::string_view::npos;
  if (c.who == Menu) {
    auto m = GameObject::create("Menu")->add_component<MainScript>();
    m->background = bg = source("Music", c.bg);
    m->Music = slider("Music slider");
    m->SoundFX = slider("Sound slider");
    m->AllSounds = first = source("All", c.src);
    m->allsoundsopen = source("Open", c.src);
    m->allsoundsclose = source("Close", c.src);
    m->allgunsreloadsounds = {gun = source("Gun", c.src)};
    // Every effect source of the component goes in here, the gun's reload sound included, because
    // one press has to bring them all to the same volume.
    effects = {m->AllSounds, m->allsoundsopen, m->allsoundsclose, gun};
    moved = music_op ? m->Music : m->SoundFX;
    target = m;
  } else if (c.who == Mission) {
    auto g = GameObject::create("Manager")->add_component<GameManager>();
    g->set_enabled(false);  // only its handlers run here
    g->background = bg = source("Music", c.bg);
    g->Music = slider("Music slider");
    g->SoundFX = slider("Sound slider");
    g->AllSounds = {first = source("A", c.src), source("B", c.src)};
    effects = g->AllSounds;
    auto alien = GameObject::create("Alien");
    enemy = source("Voice", c.enemy, alien);
    // The list holds the enemy object, not its source, so the handler has to find the voice on the
    // child below it.
    g->AllEnemies = {alien};
    moved = music_op ? g->Music : g->SoundFX;
    target = g;
  } else {
    auto p = GameObject::create("Panel")->add_component<SoundFXScript>();
    // Disabled so that only the handler changes the volumes set up here.
    p->set_enabled(false);
    p->AllSounds = first = source("All", c.src);
    p->allsoundsopen = source("Open", c.src);
    p->allsoundsclose = source("Close", c.src);
    p->SoundFX = moved = slider("Sound slider");
    effects = {p->AllSounds, p->allsoundsopen, p->allsoundsclose};
    target = p;
  }
  // Set without notification, so that placing the slider triggers no handler and the call below is
  // the only press.
  moved->set_value_without_notify(c.slider);
  // Looked up by name in the component's class information, which lets one test body serve all
  // three classes. An unknown name ends the test here, before the pointer is used.
  const OpDesc* op = target->info().op(c.op);
  ASSERT_NE(op, nullptr) << c.op;
  // The argument is empty, so a slider handler has to read the new volume from the slider itself.
  op->call(*target, OpArg{});

  expect_near(c.want_music, PrefsStore::GetFloat(keys::Music), "stored Music");
  expect_near(c.want_fx, PrefsStore::GetFloat(keys::SoundFX), "stored SoundFX");
  // The sound panel has no background source, so bg stays empty there and the check is skipped.
  if (bg) expect_near(c.want_bg, bg->volume, "background");
  for (const auto& s : effects) expect_near(c.want_src, s->volume, s->object().name().c_str());
  expect_near(c.want_slider, moved->value, "slider");
  // Set for the mission only; the menu and the panel have no enemies.
  if (enemy) expect_near(c.want_enemy, enemy->volume, "enemy source");
}

// Test names may hold only letters, digits and underscores, so each other character is replaced:
// "menu music down" becomes menu_music_down. Two rows must not end up with the same name.
INSTANTIATE_TEST_SUITE_P(Table, MenuVolumeTest, ::testing::ValuesIn(kCases), [](const auto& param_info) {
  std::string n = param_info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

}  // namespace
}  // namespace mf::test
