#pragma once
// The engine's side of rendering: the live cameras, renderers and lights (kept as components
// enable and disable, so a frame never searches the scene), and the screen the desktop reports.
#include <cstdint>
#include <vector>

#include "platform/render.h"

namespace mf::engine::render {

struct Live {
  std::vector<Renderer*> renderers;
  std::vector<Light*> lights;
  std::vector<Camera*> cameras;  // kept sorted by depth, then enable order
};
Live& live();

struct ScreenState {
  int width = 1280, height = 720;
  bool fullscreen = false;
  // A resolution asked for by game code, for the window to apply.
  bool request_pending = false;
  int request_width = 0, request_height = 0;
  bool request_fullscreen = false;
  bool sleep_never = false;
  int texture_reduction = 0;
  int pixel_lights = 4;
  // The size the 3D view is drawn at and scaled up from, when smaller than the screen (a full-screen
  // resolution the game asked for); 0 draws it at the screen's size.
  int render_width = 0, render_height = 0;
  // Mouse look asked for by the game, and whether the player freed the pointer meanwhile.
  bool lock_wanted = false;
  bool lock_freed = false;
};
ScreenState& screen_state();
// The desktop calls this when the drawable size changes.
void set_screen_size(int width, int height, bool fullscreen);

}  // namespace mf::engine::render
