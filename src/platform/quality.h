#pragma once
// Device-wide display and sound options the game sets at start: texture reduction, per-pixel
// lights, screen sleep, resolution, and the global volume every sound passes through.
#include <array>
#include <optional>
#include <string_view>

namespace mf::quality {

// 0 is full texture resolution; each level would halve it. Kept, clamped to 0..3: the renderer's
// textures have no mip levels to skip, so drawing does not change.
int texture_reduction();
void set_texture_reduction(int level);
// How many point lights light per pixel, clamped to 0..8 (4 by default); the rest light per vertex.
int pixel_light_count();
void set_pixel_light_count(int count);
// Whether the screen is kept on while the game runs.
bool never_sleep();
void set_never_sleep(bool never);

// A requested screen size in pixels.
struct Resolution {
  int width = 0, height = 0;
  bool fullscreen = false;
};
// The resolution the game asked for, if it asked.
std::optional<Resolution> requested_resolution();
// Records the request and passes it to screen::set_resolution (which refuses sizes below 1, logged).
void set_resolution(int width, int height, bool fullscreen);

// The global volume 0..1: the audio listener's volume, which every sound passes through.
float global_volume();
void set_global_volume(float volume);

// The world-look switches the quality preset sets; each is read where it is drawn or spawned.
// Sun shadow map size in texels a side: 0 is no shadows, else clamped to 256..4096 (1024 by default).
int shadow_map_size();
void set_shadow_map_size(int texels);
// The share of optional effects kept (sparks, dust, casings, decals), clamped to 0..1 (1 by default).
float effect_density();
void set_effect_density(float density);
// How far the world is drawn in metres, clamped to 20..2000 (400 by default).
float draw_distance();
void set_draw_distance(float metres);

// The share of the screen's width and height the 3D world is drawn at and scaled up from (the
// interface stays sharp), clamped to 0.5..1 (1 by default).
float render_scale();
void set_render_scale(float scale);
// Whether bright parts of the 3D view bleed light around them (off by default).
bool bloom();
void set_bloom(bool on);
// Whether model materials read their normal, metal-roughness and occlusion maps and the ground its
// detail (on by default); without, each lit pixel reads its colour map alone.
bool detail_maps();
void set_detail_maps(bool on);
// How many point lights (the nearest) light the world at all, 0..8 (8 by default): each one costs
// every lit vertex a loop on software GL.
int point_light_limit();
void set_point_light_limit(int count);

// The quality presets: one row of world-look switches each.
enum class Preset { Low, Medium, High };
inline constexpr int kPresetCount = 3;
struct PresetSettings {
  Preset preset;
  std::string_view name;  // as the command line spells it
  float render_scale;
  int shadow_map_size;
  float effect_density;
  float draw_distance;
  int texture_reduction;
  bool bloom;
  bool detail_maps;
  int point_lights;
};
// The whole table, low to high.
const std::array<PresetSettings, kPresetCount>& presets();
const PresetSettings& preset_settings(Preset preset);
std::string_view preset_name(Preset preset);
// "low", "medium" or "high"; nothing else.
std::optional<Preset> parse_preset(std::string_view name);
// The preset the device-memory gates imply, read from the texture reduction they left: 3 is low,
// anything less medium. High is the player's choice: its bloom costs more than software GL has.
Preset preset_for_texture_reduction(int level);
// Sets every switch of the preset's row and remembers it as the current one.
void apply_preset(Preset preset);
// The preset applied last (medium until one is; the switches keep their own defaults till then).
Preset current_preset();

// Back to the defaults (tests).
void reset();

}  // namespace mf::quality
