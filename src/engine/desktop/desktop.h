#pragma once
// Starts the windowed game: SDL2 window, OpenGL renderer, audio and input.
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/ui_backend.h"

namespace mf::engine {

struct DesktopOptions {
  int width = 1280, height = 720;  // --window WxH
  bool fullscreen = false;         // --fullscreen (F11 toggles while running)
  bool vsync = true;               // off during --bench-render
  std::string title = "Mars Front";

  // --screenshot-at SECONDS FILE.png, repeatable: the first frame drawn at or after SECONDS of
  // real time since the window opened is written as a PNG.
  struct Screenshot {
    double seconds = 0;
    std::string file;
  };
  std::vector<Screenshot> screenshots;
  bool quit_after_screenshots = true;  // end the run once the last screenshot is written
  // Asked after each frame is drawn: a file name it returns gets that frame as a PNG ("" for
  // none). The autopilot keeps the panels it sees this way.
  std::function<std::string()> screenshot_now;

  // --bench-render [--seconds S]: renders without vsync for S seconds, prints one line
  // "bench-render: ..." with fps, frame-time median and p99 and peak memory, then quits.
  bool bench = false;
  double bench_seconds = 10;
  // --bench-passes with it: one more line "bench-passes: ..." gets each pass's time, measured by
  // waiting for the GPU between passes (so the frame rate it reports is lower).
  bool bench_passes = false;

  // --bench-startup: runs until the first frame of `startup_scene` is shown, prints one line
  // "bench-startup: ..." with the time since the process started, less the scaled game time the
  // first scene waited before asking for it, then quits (after bench_seconds at the latest).
  bool bench_startup = false;
  std::string startup_scene = "Main";

  double quit_after_seconds = 0;  // 0: run until the window closes
  int quit_after_frames = 0;      // 0: no limit

  bool audio = true;  // open the audio device (the mixer fills it)

  // Extra draw commands after the widgets' (tests and benchmarks draw through this).
  std::function<void(ui::DrawList&, int width, int height)> overlay;
  // Pointer events for that overlay, before the widgets see them: true when it took the event.
  enum class Pointer { Down, Up };
  std::function<bool(Pointer, vec2 pos, int width, int height)> overlay_pointer;
  // True while the overlay needs the pointer: mouse look lets it go.
  std::function<bool()> overlay_modal;
  // Escape or Return while the overlay is modal (it alone gets the keys then).
  std::function<void()> overlay_back;
  // The app went to the background (false: focus lost or minimised) or came back (true).
  std::function<void(bool foreground)> app_state;
  // Test hook: make the named shader fail to build, to see the placeholder path.
  std::string fail_shader;
};

// What the run measured (filled when `bench` is set or frames were counted).
struct DesktopReport {
  int frames = 0;
  double seconds = 0;
  double fps = 0;
  double median_ms = 0, p99_ms = 0;
  double peak_memory_mb = 0;
  int width = 0, height = 0;
  int screenshots_written = 0;
};

// Parses "WxH" (e.g. "1280x720"); false when it is not two positive numbers.
bool parse_window_size(const std::string& text, int& width, int& height);

// Opens the window and runs World::get().frame(dt) with real dt until the window closes, the game
// quits or a limit above is reached; returns the process exit code (0, or 1 with a clear message
// on stderr when there is no display or no OpenGL 3.3).
int run_desktop(const DesktopOptions& options, DesktopReport* report = nullptr);

// Where there is no session bus, keeps the window system's D-Bus client from starting one: it would
// fork the whole game to run dbus-launch, and a forked copy of a process with threads can hang on
// a lock before it gets to exec. Call before any thread starts (it sets an environment variable).
void no_session_bus_autolaunch();

namespace desktop {
// Mouse look in missions: the pointer is hidden and held, mouse motion feeds "Mouse X" / "Mouse Y".
// Tab frees the pointer (and takes it again); a panel that is up frees it until the last one closes.
void set_pointer_locked(bool locked);
bool pointer_locked();
}  // namespace desktop

}  // namespace mf::engine
