#include "platform/quality.h"

#include <algorithm>

#include "platform/audio.h"
#include "platform/render.h"

namespace mf::quality {

namespace {
bool g_never_sleep = false;
std::optional<Resolution> g_resolution;
int g_shadow_map_size = 1024;
float g_effect_density = 1.0f;
float g_draw_distance = 400.0f;
float g_render_scale = 1.0f;
bool g_bloom = false;
bool g_detail_maps = true;
int g_point_lights = 8;
Preset g_preset = Preset::Medium;

// Software GL pays per pixel: low draws the world at half the size a side and leaves out the
// shadows; high adds bloom, a full-screen pass that costs as much as the rest of the frame there.
// Medium stays at full size: scaling up is a full-screen pass of its own, which a 75 % view does
// not win back.
// High's shadow map has half as many texels again a side as medium's: sharper edges, while it and
// the still casters' map about it stay within the memory budget.
// clang-format off
constexpr std::array<PresetSettings, kPresetCount> kPresets{{
    // preset        name      scale  shadow  effects  distance  texture  bloom  detail  lights
    {Preset::Low,    "low",    0.5f,  0,      0.35f,   150.0f,   3,       false, false,  0},
    {Preset::Medium, "medium", 1.0f,  1024,   0.7f,    280.0f,   2,       false, false,  2},
    {Preset::High,   "high",   1.0f,  1536,   1.0f,    400.0f,   1,       true,  true,   8},
}};
// clang-format on
}  // namespace

// Texture reduction and per-pixel lights live with the renderer's screen state (render components).
bool never_sleep() { return g_never_sleep; }
void set_never_sleep(bool never) {
  g_never_sleep = never;
  screen::set_sleep_timeout_never(never);
}
std::optional<Resolution> requested_resolution() { return g_resolution; }
void set_resolution(int width, int height, bool fullscreen) {
  g_resolution = Resolution{width, height, fullscreen};
  screen::set_resolution(width, height, fullscreen);
}

// The global volume is the listener's: one switch that every sound passes through.
float global_volume() { return audio::listener_volume(); }
void set_global_volume(float volume) { audio::set_listener_volume(volume); }

int shadow_map_size() { return g_shadow_map_size; }
void set_shadow_map_size(int texels) { g_shadow_map_size = texels <= 0 ? 0 : std::clamp(texels, 256, 4096); }
float effect_density() { return g_effect_density; }
void set_effect_density(float density) { g_effect_density = std::clamp(density, 0.0f, 1.0f); }
float draw_distance() { return g_draw_distance; }
void set_draw_distance(float metres) { g_draw_distance = std::clamp(metres, 20.0f, 2000.0f); }

float render_scale() { return g_render_scale; }
void set_render_scale(float scale) { g_render_scale = std::clamp(scale, 0.5f, 1.0f); }
bool bloom() { return g_bloom; }
void set_bloom(bool on) { g_bloom = on; }
bool detail_maps() { return g_detail_maps; }
int point_light_limit() { return g_point_lights; }
void set_point_light_limit(int count) { g_point_lights = std::clamp(count, 0, 8); }
void set_detail_maps(bool on) { g_detail_maps = on; }

const std::array<PresetSettings, kPresetCount>& presets() { return kPresets; }
const PresetSettings& preset_settings(Preset preset) { return kPresets[static_cast<std::size_t>(preset)]; }
std::string_view preset_name(Preset preset) { return preset_settings(preset).name; }
std::optional<Preset> parse_preset(std::string_view name) {
  for (const PresetSettings& p : kPresets)
    if (p.name == name) return p.preset;
  return std::nullopt;
}
Preset preset_for_texture_reduction(int level) { return level >= 3 ? Preset::Low : Preset::Medium; }
void apply_preset(Preset preset) {
  const PresetSettings& p = preset_settings(preset);
  set_render_scale(p.render_scale);
  set_shadow_map_size(p.shadow_map_size);
  set_effect_density(p.effect_density);
  set_draw_distance(p.draw_distance);
  set_texture_reduction(p.texture_reduction);
  set_bloom(p.bloom);
  set_detail_maps(p.detail_maps);
  set_point_light_limit(p.point_lights);
  g_preset = preset;
}
Preset current_preset() { return g_preset; }

void reset() {
  g_render_scale = 1.0f;
  g_bloom = false;
  g_detail_maps = true;
  g_point_lights = 8;
  g_preset = Preset::Medium;
  g_shadow_map_size = 1024;
  g_effect_density = 1.0f;
  g_draw_distance = 400.0f;
  set_texture_reduction(0);
  set_pixel_light_count(4);
  g_never_sleep = false;
  g_resolution.reset();
  audio::set_listener_volume(1.0f);
}

}  // namespace mf::quality
