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

void reset() {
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
