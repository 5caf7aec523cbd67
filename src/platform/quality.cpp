#include "platform/quality.h"

#include <algorithm>
#include <atomic>

namespace mf::quality {

namespace {
// Written and read on the main thread, except the volume, which the mixer may read.
int g_texture_reduction = 0;
int g_pixel_lights = 4;
bool g_never_sleep = false;
std::optional<Resolution> g_resolution;
std::atomic<float> g_volume{1.0f};
std::atomic<VolumeSink> g_volume_sink{nullptr};
}  // namespace

int texture_reduction() { return g_texture_reduction; }
void set_texture_reduction(int level) { g_texture_reduction = std::clamp(level, 0, 3); }
int pixel_light_count() { return g_pixel_lights; }
void set_pixel_light_count(int count) { g_pixel_lights = std::max(count, 0); }
bool never_sleep() { return g_never_sleep; }
void set_never_sleep(bool never) { g_never_sleep = never; }
std::optional<Resolution> requested_resolution() { return g_resolution; }
void set_resolution(int width, int height, bool fullscreen) {
  g_resolution = Resolution{width, height, fullscreen};
}

float global_volume() { return g_volume.load(); }
void set_global_volume(float volume) {
  volume = std::clamp(volume, 0.0f, 1.0f);
  g_volume.store(volume);
  if (VolumeSink sink = g_volume_sink.load()) sink(volume);
}
void set_volume_sink(VolumeSink sink) { g_volume_sink.store(sink); }

void reset() {
  g_texture_reduction = 0;
  g_pixel_lights = 4;
  g_never_sleep = false;
  g_resolution.reset();
  g_volume.store(1.0f);
}

}  // namespace mf::quality
