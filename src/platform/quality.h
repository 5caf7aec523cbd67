#pragma once
// Device-wide display and sound options the game sets at start: texture reduction, per-pixel
// lights, screen sleep, resolution, and the global volume every sound passes through.
#include <optional>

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

// Back to the defaults (tests).
void reset();

}  // namespace mf::quality
