// The quality presets' table, what applying a row sets, and which preset a run starts on.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "engine/store/memory_prefs.h"
#include "platform/prefs.h"
#include "platform/quality.h"
#include "store/keys.h"
#include "store/options.h"
#include "store/quality_choice.h"

namespace mf {
namespace {

// Quality settings, the command-line choice and the preferences backend are global, so they are
// cleared on both sides of a test. Declare it first in a test or case, before anything is stored.
struct Reset {
  engine::MemoryPrefs prefs;
  Reset() {
    set_prefs_backend(&prefs);
    quality::reset();
    quality_choice::set_command_line(std::nullopt);
  }
  ~Reset() {
    quality::reset();
    quality_choice::set_command_line(std::nullopt);
    // The backend points at the member above, which is destroyed after this body has run, so the
    // pointer must be cleared here.
    set_prefs_backend(nullptr);
  }
};

TEST(QualityPresets, EachRowIsAppliedWholeAndTheRowsRiseFromLowToHigh) {
  Reset r;
  struct Want {
    quality::Preset preset;
    const char* name;
    bool bloom;
  } const rows[] = {{quality::Preset::Low, "low", false},
                    {quality::Preset::Medium, "medium", false},
                    {quality::Preset::High, "high", true}};
  // The previous row, null for the first one, which has nothing to be compared with.
  const quality::PresetSettings* before = nullptr;
  for (const Want& w : rows) {
    SCOPED_TRACE(w.name);
    const quality::PresetSettings& p = quality::preset_settings(w.preset);
    // Name and preset must convert both ways.
    EXPECT_EQ(quality::parse_preset(w.name), w.preset);
    EXPECT_EQ(quality::preset_name(w.preset), w.name);
    quality::apply_preset(w.preset);
    EXPECT_EQ(quality::current_preset(), w.preset);
    EXPECT_FLOAT_EQ(quality::render_scale(), p.render_scale);
    EXPECT_GE(p.render_scale, 0.5f);
    EXPECT_LE(p.render_scale, 1.0f);
    EXPECT_EQ(quality::shadow_map_size(), p.shadow_map_size);
    EXPECT_FLOAT_EQ(quality::effect_density(), p.effect_density);
    EXPECT_FLOAT_EQ(quality::draw_distance(), p.draw_distance);
    EXPECT_EQ(quality::texture_reduction(), p.texture_reduction);
    EXPECT_EQ(quality::bloom(), w.bloom);
    // Scale and shadow size may be equal in neighbouring rows, while density and distance must
    // grow. Texture reduction runs the other way: a lower number belongs to a higher preset.
    if (before) {
      EXPECT_GE(p.render_scale, before->render_scale);
      EXPECT_GE(p.shadow_map_size, before->shadow_map_size);
      EXPECT_GT(p.effect_density, before->effect_density);
      EXPECT_GT(p.draw_distance, before->draw_distance);
      EXPECT_LT(p.texture_reduction, before->texture_reduction);
    }
    // Keeps the address of the returned reference for the next round, so the settings must outlive
    // this one.
    before = &p;
  }
  // Names match in full and with their case: empty text, a capital letter, an unknown word and a
  // trailing space are each refused.
  for (const char* bad : {"", "Low", "ultra", "high "}) EXPECT_FALSE(quality::parse_preset(bad)) << bad;
}

TEST(QualityPresets, TheRunStartsOnTheCommandLineThenTheStoredChoiceThenTheMemoryGates) {
  struct Case {
    const char* what;
    int gates;                 // the texture level the memory gates left
    // Stored numbers run from 1 for low to 3 for high. Others, such as 9 or -1, are treated as if
    // nothing were stored.
    int stored;                // QualityPreset in the store, 0 for none
    const char* command_line;  // nullptr for none
    quality::Preset preset;
    int texture;
  } const cases[] = {
      {"little memory", 3, 0, nullptr, quality::Preset::Low, 3},
      {"some memory", 2, 0, nullptr, quality::Preset::Medium, 2},
      {"much memory keeps its texture level", 1, 0, nullptr, quality::Preset::Medium, 1},
      {"the gates' gap at 2500 MB", 0, 0, nullptr, quality::Preset::Medium, 0},
      {"stored high", 3, 3, nullptr, quality::Preset::High, 1},
      {"stored low", 1, 1, nullptr, quality::Preset::Low, 3},
      {"stored nonsense", 2, 9, nullptr, quality::Preset::Medium, 2},
      {"stored below range", 2, -1, nullptr, quality::Preset::Medium, 2},
      {"command line over the store", 3, 1, "high", quality::Preset::High, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew in each case, so a stored value or command line cannot leak into the next.
    Reset r;
    if (c.stored) PrefsStore::SetInt(keys::QualityPreset, c.stored);
    if (c.command_line) quality_choice::set_command_line(quality::parse_preset(c.command_line));
    // Has to come before apply_at_start, which picks the preset from this level when nothing else
    // decides: 3 gives low, and 0, 1 or 2 gives medium.
    quality::set_texture_reduction(c.gates);
    quality_choice::apply_at_start();
    EXPECT_EQ(quality::current_preset(), c.preset);
    // A preset picked by the gates leaves their texture level alone, so medium is seen with 0, 1
    // and 2. A stored or command-line preset brings its own: gates at 3 with high stored ends at
    // 1.
    EXPECT_EQ(quality::texture_reduction(), c.texture);
  }
}

TEST(QualityPresets, ThePlayersChoiceIsAppliedAndStoredAndTheButtonWrapsRound) {
  Reset r;
  quality_choice::choose(quality::Preset::High);
  EXPECT_EQ(quality::current_preset(), quality::Preset::High);
  // The choice is written as its number, not its name.
  EXPECT_EQ(PrefsStore::GetInt(keys::QualityPreset), 3);
  EXPECT_EQ(quality_choice::stored(), quality::Preset::High);
  EXPECT_EQ(quality_choice::next(quality::Preset::Low), quality::Preset::Medium);
  // After the last preset the button starts again at the first.
  EXPECT_EQ(quality_choice::next(quality::Preset::High), quality::Preset::Low);
}

// The player's render scale lies over the run's preset until the next preset choice; the command
// line's preset is run as it is; a stored scale outside 0.5..1 or of the wrong type counts as none.
TEST(QualityPresets, ThePlayersRenderScaleLiesOverThePresetUntilTheNextChoice) {
  constexpr std::string_view kScale = "opt.display.render_scale";
  struct Case {
    const char* what;
    int stored_preset;         // 0 for none (the gates: medium)
    // NAN serves as a marker in the table and is not itself stored.
    float scale;               // stored as a float; NAN: stored as an int 1
    const char* command_line;  // nullptr for none
    float want;
  } const cases[] = {
      {"over a stored preset", 1, 0.8f, nullptr, 0.8f},
      {"over the gates' preset", 0, 0.6f, nullptr, 0.6f},
      {"none after a preset choice", 1, 0, nullptr, 0.5f},
      {"the command line's preset as it is", 2, 0.6f, "low", 0.5f},
      {"above the range", 1, 1.5f, nullptr, 0.5f},
      {"below the range", 3, 0.2f, nullptr, 1},
      {"not a float", 1, NAN, nullptr, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset r;
    if (c.stored_preset) PrefsStore::SetInt(keys::QualityPreset, c.stored_preset);
    // Tested with isnan, because NAN compares unequal even to itself.
    if (std::isnan(c.scale)) {
      PrefsStore::SetInt(kScale, 1);
    } else {
      PrefsStore::SetFloat(kScale, c.scale);
    }
    if (c.command_line) quality_choice::set_command_line(quality::parse_preset(c.command_line));
    // Level 2 makes medium the preset for the row that stores none.
    quality::set_texture_reduction(2);
    quality_choice::apply_at_start();
    EXPECT_FLOAT_EQ(quality::render_scale(), c.want);
  }
  // The steps below share one set of preferences, since each depends on what the one before
  // stored.
  Reset r;
  quality_choice::choose(quality::Preset::Medium);
  // Takes effect at once and leaves the preset itself unchanged.
  EXPECT_FLOAT_EQ(player_options::set(player_options::RenderScale, 0.7f), 0.7f);
  EXPECT_FLOAT_EQ(quality::render_scale(), 0.7f);
  EXPECT_EQ(quality::current_preset(), quality::Preset::Medium);
  // Stands in for a new run: the 0.7 has to come back from the store on top of medium.
  quality_choice::apply_at_start();
  EXPECT_FLOAT_EQ(quality::render_scale(), 0.7f);
  quality_choice::choose(quality::Preset::High);
  EXPECT_FLOAT_EQ(quality::render_scale(), 1);
  // The choice has also cleared the stored scale; 0 is outside the range and counts as none.
  EXPECT_FLOAT_EQ(PrefsStore::GetFloat(kScale), 0);
  // A second start proves that the old 0.7 does not return.
  quality_choice::apply_at_start();
  EXPECT_FLOAT_EQ(quality::render_scale(), 1);
}

}  // namespace
}  // namespace mf
