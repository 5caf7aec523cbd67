#pragma once
// Device-wide display and sound options the game sets at start: texture reduction, per-pixel
// lights, screen sleep, resolution, and the global volume every sound passes through.
#include <optional>

namespace mf::quality {

// 0 is full texture resolution; each level halves it (the renderer skips that many mip levels).
int texture_reduction();
void set_texture_reduction(int level);
int pixel_light_count();
void set_pixel_light_count(int count);
// Whether the screen is kept on while the game runs.
bool never_sleep();
void set_never_sleep(bool never);

struct Resolution {
  int width = 0, height = 0;
  bool fullscreen = false;
};
// The resolution the game asked for, if it asked.
std::optional<Resolution> requested_resolution();
void set_resolution(int width, int height, bool fullscreen);

// The global volume 0..1: the audio listener's volume, which every sound passes through.
float global_volume();
void set_global_volume(float volume);

// Back to the defaults (tests).
void reset();

}  // namespace mf::quality
