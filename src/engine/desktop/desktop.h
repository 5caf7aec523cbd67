#pragma once
// Starts the windowed game: SDL2 window, OpenGL renderer, audio and input.
#include <string>

namespace mf::engine {

struct DesktopOptions {
  int width = 1280, height = 720;
  bool fullscreen = false;
};

// Runs until the window closes; returns the process exit code.
int run_desktop(const DesktopOptions& options);

}  // namespace mf::engine
