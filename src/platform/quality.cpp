#include "platform/quality.h"

#include "platform/audio.h"
#include "platform/render.h"

namespace mf::quality {

namespace {
bool g_never_sleep = false;
std::optional<Resolution> g_resolution;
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

void reset() {
  set_texture_reduction(0);
  set_pixel_light_count(4);
  g_never_sleep = false;
  g_resolution.reset();
  audio::set_listener_volume(1.0f);
}

}  // namespace mf::quality
