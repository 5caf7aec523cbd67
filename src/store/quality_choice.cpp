#include "store/quality_choice.h"

#include "platform/log.h"
#include "platform/prefs.h"
#include "store/keys.h"
#include "store/options.h"

namespace mf::quality_choice {

namespace {
std::optional<quality::Preset> g_command_line;
}  // namespace

void set_command_line(std::optional<quality::Preset> preset) { g_command_line = preset; }

// Stored as 1 + the preset's index, so an absent key (0) is no choice.
std::optional<quality::Preset> stored() {
  if (!PrefsStore::HasKey(keys::QualityPreset)) return std::nullopt;
  const int v = PrefsStore::GetInt(keys::QualityPreset);
  if (v < 1 || v > quality::kPresetCount) {
    log::error(str("store: ", keys::QualityPreset, " holds ", v,
                   ", which names no quality preset (1 low, 2 medium, ",
                   "3 high); the device's default is used"));
    return std::nullopt;
  }
  return static_cast<quality::Preset>(v - 1);
}

void apply_at_start() {
  std::optional<quality::Preset> chosen = g_command_line;
  if (!chosen) chosen = stored();
  if (chosen) {
    quality::apply_preset(*chosen);
  } else {
    const int gates = quality::texture_reduction();
    quality::apply_preset(quality::preset_for_texture_reduction(gates));
    quality::set_texture_reduction(gates);
  }
  // A preset named on the command line is measured as it is: the player's scale waits.
  if (g_command_line) return;
  if (const auto scale = player_options::render_scale_override()) quality::set_render_scale(*scale);
}

void choose(quality::Preset preset) {
  quality::apply_preset(preset);
  PrefsStore::SetInt(keys::QualityPreset, static_cast<int>(preset) + 1);
  // The preset's own scale from now on, until the player moves the slider again.
  PrefsStore::SetFloat(player_options::setting(player_options::RenderScale).key, 0);
}

quality::Preset next(quality::Preset preset) {
  return static_cast<quality::Preset>((static_cast<int>(preset) + 1) % quality::kPresetCount);
}

}  // namespace mf::quality_choice
