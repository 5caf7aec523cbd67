// The desktop runtime: SDL2 window and GL context, events into the input state, the frame loop
// with real time, screenshots and the render benchmark.
#include "engine/desktop/desktop.h"

#include <SDL.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/core/device_hooks.h"
#include "engine/core/input_state.h"
#include "engine/core/world.h"
#include "engine/desktop/gamepads.h"
#include "engine/desktop/gl_api.h"
#include "engine/desktop/gl_renderer.h"
#include "engine/desktop/png_write.h"
#include "engine/input/bindings.h"
#include "engine/render/gltf.h"
#include "engine/render/render_state.h"
#include "engine/ui/ui_engine.h"
#include "platform/log.h"
#include "platform/options.h"

namespace mf::engine {

namespace gl {
// Resolves each function in MF_GL_FUNCTIONS by name through SDL, which needs a current GL context.
// The first name the driver does not have ends the load: missing then points at that name's string
// literal, so it stays valid after the return, and the pointers after it are not filled.
bool load(const char*& missing) {
#define MF_GL_LOAD(type, name)                                 \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name)); \
  if (!name) {                                                 \
    missing = #name;                                           \
    return false;                                              \
  }
  MF_GL_FUNCTIONS(MF_GL_LOAD)
#undef MF_GL_LOAD
  return true;
}
}  // namespace gl

// Splits at the first x or X, so "1280x720" gives x = 4, w = "1280" and h = "720". "x720",
// "1280x", "0x720" and "1x2x3" are refused, the last because "2x3" is not all digits. On false,
// width and height keep the values the caller gave them.
bool parse_window_size(const std::string& text, int& width, int& height) {
  auto x = text.find_first_of("xX");
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  auto digits = [](const std::string& s) {
    // Five digits at most means 99999 at most, so the std::stoi calls below can neither overflow
    // nor throw.
    return !s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), ::isdigit);
  };
  std::string w = text.substr(0, x), h = text.substr(x + 1);
  if (!digits(w) || !digits(h)) return false;
  int wi = std::stoi(w), hi = std::stoi(h);
  if (wi <= 0 || hi <= 0) return false;
  width = wi;
  height = hi;
  return true;
}

namespace desktop {
void set_pointer_locked(bool locked) { mf::screen::set_pointer_locked(locked); }
bool pointer_locked() { return mf::screen::pointer_locked(); }
}  // namespace desktop

namespace {

using mf::input::Id;
// Marks a scancode with no binding. Ids start from 0, so the mark is negative, and ids_ holds int
// to have room for it.
constexpr int kNoId = -1;

// Linux gives ru_maxrss in kilobytes, so one division by 1024 yields megabytes. It is the peak
// over the whole run, not the present use.
double peak_memory_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

// Seconds since the kernel started this process (10 ms steps), so start-up figures include
// loading the program and its libraries; 0 when /proc cannot say.
double seconds_since_process_start() {
  std::ifstream in("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The program name stands in parentheses and may itself hold spaces or a ')', so counting starts
  // after the last one.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  // Field 22 is the start time in clock ticks since boot; the fields after the name start at 3.
  const char* p = stat.c_str() + close + 1;
  unsigned long long start = 0;
  // Each pass skips the blanks, then steps over one field. The start time is read when field 22 is
  // reached; a shorter line leaves start at 0, which gives the result 0 below.
  for (int field = 3; field <= 22 && *p; ++field) {
    while (*p == ' ') ++p;
    if (field == 22) start = std::strtoull(p, nullptr, 10);
    while (*p && *p != ' ') ++p;
  }
  // CLOCK_BOOTTIME goes on counting while the machine sleeps, as the kernel's start time does, so
  // the two can be subtracted. With 100 ticks a second, a start of 12345 is 123.45 s after boot,
  // and a clock at 124.00 s gives 0.55 s.
  timespec now{};
  if (start == 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
  const double since_boot = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
  return std::max(0.0, since_boot - double(start) / double(sysconf(_SC_CLK_TCK)));
}

// Watches for the first shown frame of the scene a start-up is timed to.
class StartupClock {
 public:
  // Takes the scene serial as it stands now, so only a scene load after construction counts as an
  // arrival. It has to be built before the first frame that may load the startup scene.
  explicit StartupClock(const DesktopOptions& o) : options_(o), serial_(World::get().scene_serial()) {}
  // After each frame; true once the figure is printed.
  bool frame_done(int frames) {
    World& w = World::get();
    if (frames == 1) first_frame_ = seconds_since_process_start();
    if (w.scene_serial() != serial_) {
      // Activated at the end of this frame: the next one is its first on screen.
      serial_ = w.scene_serial();
      // Judged afresh at every scene change, so passing through some other scene does not count,
      // and leaving the wanted scene before its next frame clears the mark.
      arrived_ = w.active_scene_name() == options_.startup_scene;
      left_at_ = w.time().now;
      return false;
    }
    if (!arrived_) return false;
    const double total = seconds_since_process_start();
    const auto& load = w.last_background_load();
    // The first scene's own timed wait is the game time before it asked for the next scene (or,
    // loaded at once, the game time it ran).
    const bool background = load.name == options_.startup_scene;
    // Taken off the total to show the cost besides the scripted wait: on screen at 3500 ms with
    // 2000 ms waited prints 1500 ms.
    const double waited = background ? load.asked_at : left_at_;
    std::printf(
        "bench-startup: \"%s\" on screen %.0f ms after the process started; first frame at %.0f ms, "
        "the first scene waited %.0f ms of game time, \"%s\" built in %.0f ms over %d frames; %.0f ms "
        "besides the wait\n",
        options_.startup_scene.c_str(), total * 1000, first_frame_ * 1000, waited * 1000,
        options_.startup_scene.c_str(), background ? load.build_seconds * 1000 : 0.0,
        background ? load.frames : 0, (total - waited) * 1000);
    std::fflush(stdout);
    return true;
  }

 private:
  const DesktopOptions& options_;
  uint64_t serial_;
  bool arrived_ = false;
  double first_frame_ = 0, left_at_ = 0;
};

// SDL calls this on its own audio thread, so audio::mix runs alongside the frame loop. len is in
// bytes and mix takes sample frames: with two channels, 8192 bytes are 1024 frames.
void audio_callback(void*, Uint8* stream, int len) {
  audio::mix(reinterpret_cast<float*>(stream), len / int(sizeof(float) * audio::kChannels));
}

// Joins the SDL window to the engine: poll() turns events into input state and render() draws,
// takes due screenshots and swaps. Presses are remembered by who took them (overlay, UI or game),
// so that the release goes to the same place. It keeps a reference to the options and does not own
// the window, so both must outlive it.
class DesktopPresent final : public PresentBackend {
 public:
  DesktopPresent(const DesktopOptions& o, SDL_Window* w) : options_(o), window_(w) {
    ids_.fill(kNoId);
    auto& in = input_state();
    auto bind = [&](SDL_Scancode sc, const char* name) {
      Id id = 0;
      if (in.lookup(name, id)) ids_[sc] = id;
    };
    // SDL numbers the scancodes A to Z, 1 to 9 and F1 to F12 without gaps, so an offset from the
    // first is enough. Its 0 key comes after 9 and is bound apart.
    for (int i = 0; i < 26; ++i)
      bind(SDL_Scancode(SDL_SCANCODE_A + i), std::string(1, char('A' + i)).c_str());
    for (int i = 1; i <= 9; ++i) bind(SDL_Scancode(SDL_SCANCODE_1 + i - 1), std::to_string(i).c_str());
    bind(SDL_SCANCODE_0, "0");
    for (int i = 1; i <= 12; ++i)
      bind(SDL_Scancode(SDL_SCANCODE_F1 + i - 1), ("F" + std::to_string(i)).c_str());
    bind(SDL_SCANCODE_ESCAPE, "Escape");
    bind(SDL_SCANCODE_AC_BACK, "Escape");
    bind(SDL_SCANCODE_SPACE, "Space");
    bind(SDL_SCANCODE_RETURN, "Return");
    bind(SDL_SCANCODE_KP_ENTER, "Return");
    bind(SDL_SCANCODE_TAB, "Tab");
    bind(SDL_SCANCODE_BACKSPACE, "Backspace");
    bind(SDL_SCANCODE_LSHIFT, "LeftShift");
    bind(SDL_SCANCODE_RSHIFT, "RightShift");
    bind(SDL_SCANCODE_LCTRL, "LeftControl");
    bind(SDL_SCANCODE_RCTRL, "RightControl");
    bind(SDL_SCANCODE_LALT, "LeftAlt");
    bind(SDL_SCANCODE_UP, "Up");
    bind(SDL_SCANCODE_DOWN, "Down");
    bind(SDL_SCANCODE_LEFT, "Left");
    bind(SDL_SCANCODE_RIGHT, "Right");
    for (int b = 0; b < 3; ++b) in.lookup("Mouse" + std::to_string(b), mouse_[b]);
    in.lookup("Mouse X", mouse_x_);
    in.lookup("Mouse Y", mouse_y_);
    in.lookup("Mouse ScrollWheel", wheel_);
    in.lookup("Look X", look_x_);
    in.lookup("Look Y", look_y_);
    in.lookup("NextWeapon", next_);
    in.lookup("PreviousWeapon", previous_);
    // The on-screen touch controls stay hidden until a finger shows this desktop has a touch screen.
    ui::set_touch_seen(false);
    // A sorted copy lets render() walk the shots with one index that moves forward, whatever order
    // the options gave them in.
    shots_ = options_.screenshots;
    std::sort(shots_.begin(), shots_.end(), [](auto& a, auto& b) { return a.seconds < b.seconds; });
    update_size();
    list_resolutions();
  }

  // The display's modes for the options' resolution choice, smallest first, once each.
  void list_resolutions() {
    std::vector<mf::options::Size> sizes;
    const int display = SDL_GetWindowDisplayIndex(window_);
    // SDL lists the largest modes first, so going backwards starts with the small ones. A size
    // comes up once per refresh rate, next to each other, and the check against the last entry
    // drops those repeats.
    for (int i = SDL_GetNumDisplayModes(display) - 1; i >= 0; --i) {
      SDL_DisplayMode m{};
      if (SDL_GetDisplayMode(display, i, &m) != 0 || m.w < 640 || m.h < 360) continue;
      if (!sizes.empty() && sizes.back().width == m.w && sizes.back().height == m.h) continue;
      sizes.push_back({m.w, m.h});
    }
    std::sort(sizes.begin(), sizes.end(),
              [](auto& a, auto& b) { return a.width * a.height < b.width * b.height; });
    sizes.erase(std::unique(sizes.begin(), sizes.end(),
                            [](auto& a, auto& b) { return a.width == b.width && a.height == b.height; }),
                sizes.end());
    mf::options::set_resolutions(std::move(sizes));
  }

  // The gamepads start before the renderer is tried, so shutdown() must also run when this returns
  // false; run_desktop does so on both paths.
  bool init_renderer(std::string& error) {
    gamepads_.start();
    renderer_.set_pass_timing(options_.bench && options_.bench_passes);
    return renderer_.init(error, options_.fail_shader);
  }
  desktop::GlRenderer& renderer() { return renderer_; }
  // Must run while the GL context still exists, since the renderer gives up its GL objects here.
  void shutdown() {
    gamepads_.stop(input_state());
    renderer_.shutdown();
  }

  // The order matters: display changes are applied first, then all waiting events are drained,
  // then the summed axes are written. Bindings and gamepads follow, and the pointer lock and the
  // size come last, so that they see this poll's focus, panel and window changes. Returns false
  // from the poll that meets SDL_QUIT onwards.
  bool poll() override {
    auto& in = input_state();
    // Several motion events can arrive in one poll, so they are summed and written once: xrel 3
    // and then 5 give 8. With no motion the axes are written as 0, which ends the last poll's
    // movement.
    float mx = 0, my = 0, lx = 0, ly = 0, wheel = 0;
    // The wheel sends no release, so the two actions it presses are let go at the start of the
    // next poll.
    in.set_down(next_, false);
    in.set_down(previous_, false);
    apply_requests();
    apply_display();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          closed_ = true;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          bool down = e.type == SDL_KEYDOWN;
          SDL_Scancode sc = e.key.keysym.scancode;
          // A full-screen advert takes every key press, the one that closes it too; releases still
          // reach the game, so that no key stays down behind it.
          const bool advert = overlay_modal();
          // Auto-repeat is left out, or holding F11 would keep switching full screen. key_action
          // may close the overlay, which is why advert was read before it: the closing press is
          // still withheld from the game.
          if (down && !e.key.repeat) key_action(sc);
          if (down && advert) break;
          if (sc >= 0 && sc < SDL_NUM_SCANCODES && ids_[sc] != kNoId) in.set_down(Id(ids_[sc]), down);
          break;
        }
        case SDL_MOUSEMOTION:
          // Mouse events that SDL makes up from touches are skipped, because finger() already
          // handles the real ones.
          if (e.motion.which == SDL_TOUCH_MOUSEID) break;
          if (locked_) {
            // While locked, relative motion counts, as the pointer itself does not move. Screen y
            // grows downwards, so it is subtracted: yrel -4 gives my +4, looking up.
            mx += float(e.motion.xrel);
            my -= float(e.motion.yrel);
          } else {
            ui::pointer_move(0, vec2(float(e.motion.x), float(e.motion.y)));
            ui::pointer_hover(vec2(float(e.motion.x), float(e.motion.y)));
          }
          break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          if (e.button.which != SDL_TOUCH_MOUSEID) mouse_button(e.button);
          break;
        case SDL_MOUSEWHEEL:
          wheel += float(e.wheel.y);
          if (e.wheel.y > 0) in.set_down(next_, true);
          if (e.wheel.y < 0) in.set_down(previous_, true);
          break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
          finger(e.tfinger, lx, ly);
          break;
        case SDL_WINDOWEVENT:
          window_event(e.window.event);
          break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
          gamepads_.handle(e, in);
          break;
        default:
          break;
      }
    }
    in.set_axis(mouse_x_, mx);
    in.set_axis(mouse_y_, my);
    in.set_axis(look_x_, lx);
    in.set_axis(look_y_, ly);
    in.set_axis(wheel_, wheel);
    input_bindings::apply(input_bindings::active(), in);
    const uint64_t now = SDL_GetPerformanceCounter();
    // Real time between polls, taken from the performance counter, so that gamepad handling does
    // not depend on the game's time scale.
    const double since = double(now - last_poll_) / double(SDL_GetPerformanceFrequency());
    last_poll_ = now;
    gamepads_.update(static_cast<float>(since), ui::top_panel() != nullptr || overlay_modal(), in);
    update_lock();
    update_size();
    return !closed_;
  }

  // Screenshots are read after drawing and before the swap, because the back buffer's contents are
  // undefined once swapped. The frame cap waits last, when the picture has been handed over.
  void render() override {
    ui_list_.clear();
    ui::collect(ui_list_, width_, height_);
    if (options_.overlay) options_.overlay(ui_list_, width_, height_);
    renderer_.render(width_, height_, ui_list_);
    double t = elapsed();
    // One frame can serve several shots: with shots at 1.00 s and 1.01 s and a frame at 1.02 s,
    // both files are written from that frame.
    while (next_shot_ < shots_.size() && t >= shots_[next_shot_].seconds)
      write_shot(shots_[next_shot_++].file);
    if (options_.screenshot_now) {
      const std::string file = options_.screenshot_now();
      if (!file.empty()) write_shot(file);
    }
    SDL_GL_SwapWindow(window_);
    hold_frame_cap();
  }

  // The count of written files rises only on success, but render() has already moved past the
  // shot. A failed file is therefore not tried again and does not keep screenshots_done() from
  // turning true.
  void write_shot(const std::string& file) {
    renderer_.read_pixels(width_, height_, pixels_);
    if (desktop::write_png(file, width_, height_, pixels_)) {
      ++shots_written_;
      log::info(str("screenshot written: ", file, " (", width_, " x ", height_, ")"));
    } else {
      log::error(str("screenshot ", file, " could not be written"));
    }
  }

  // Counts from restart_clock(), which run_desktop calls just before the loop, so shot times and
  // the quitting time leave out window and renderer start-up.
  double elapsed() const {
    return double(SDL_GetPerformanceCounter() - start_) / double(SDL_GetPerformanceFrequency());
  }
  // False when no shots were asked for, so quitting after the screenshots does not end a run that
  // has none.
  bool screenshots_done() const { return !shots_.empty() && next_shot_ >= shots_.size(); }
  int screenshots_written() const { return shots_written_; }
  int width() const { return width_; }
  int height() const { return height_; }
  void restart_clock() { start_ = SDL_GetPerformanceCounter(); }

 private:
  // The overlay's callbacks are optional; an unset one reads as no modal overlay.
  bool overlay_modal() const { return options_.overlay_modal && options_.overlay_modal(); }

  // Actions of the window itself, apart from the game's bindings. F11 works even under a modal
  // overlay; otherwise such an overlay comes first, and Escape, Back or Return goes to its back
  // action. Tab frees or retakes the pointer only where the game wants it held and no panel is up.
  void key_action(SDL_Scancode sc) {
    auto& s = render::screen_state();
    if (sc == SDL_SCANCODE_F11) {
      // The SDL_WINDOW_FULLSCREEN bit is also part of SDL_WINDOW_FULLSCREEN_DESKTOP, so this test
      // catches both kinds of full screen.
      bool fs = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
      SDL_SetWindowFullscreen(window_, fs ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else if (overlay_modal()) {
      if ((sc == SDL_SCANCODE_ESCAPE || sc == SDL_SCANCODE_AC_BACK || sc == SDL_SCANCODE_RETURN) &&
          options_.overlay_back)
        options_.overlay_back();
    } else if (sc == SDL_SCANCODE_TAB && s.lock_wanted && !ui::top_panel()) {
      // Escape pauses instead (the game's part); a panel that is up frees the pointer by itself.
      s.lock_freed = !s.lock_freed;
    }
  }

  void window_event(Uint8 what) {
    if (what == SDL_WINDOWEVENT_FOCUS_LOST) focused_ = false;
    if (what == SDL_WINDOWEVENT_FOCUS_GAINED) focused_ = true;
    if (what == SDL_WINDOWEVENT_MINIMIZED) minimised_ = true;
    if (what == SDL_WINDOWEVENT_RESTORED || what == SDL_WINDOWEVENT_MAXIMIZED) minimised_ = false;
    // In the foreground means focused and not minimised. Minimising may send both a focus loss and
    // a minimise event; app_state is called for the change alone, so it hears of it once.
    const bool foreground = focused_ && !minimised_;
    if (foreground == foreground_) return;
    foreground_ = foreground;
    if (options_.app_state) options_.app_state(foreground);
  }

  bool to_overlay(DesktopOptions::Pointer phase, vec2 pos) {
    return options_.overlay_pointer && options_.overlay_pointer(phase, pos, width_, height_);
  }

  // A press goes to the first taker: the game at once when the pointer is locked, else the
  // overlay, the UI, the click that retakes the pointer, and last the game. Only the left button
  // can reach the overlay or the UI. Buttons other than left, right and middle are ignored.
  void mouse_button(const SDL_MouseButtonEvent& b) {
    int index = b.button == SDL_BUTTON_LEFT     ? 0
                : b.button == SDL_BUTTON_RIGHT  ? 1
                : b.button == SDL_BUTTON_MIDDLE ? 2
                                                : -1;
    if (index < 0) return;
    auto& in = input_state();
    vec2 pos(float(b.x), float(b.y));
    if (b.type == SDL_MOUSEBUTTONDOWN) {
      if (locked_) {
        in.set_down(mouse_[index], true);
        to_game_[index] = true;
        return;
      }
      if (index == 0 && to_overlay(DesktopOptions::Pointer::Down, pos)) {
        to_overlay_ = true;
        return;
      }
      if (index == 0 && ui::pointer_down(0, pos)) {
        to_ui_ = true;
        return;
      }
      auto& s = render::screen_state();
      if (s.lock_wanted && s.lock_freed) {
        s.lock_freed = false;  // a click on the scene takes the pointer back, and is not a shot
        return;
      }
      in.set_down(mouse_[index], true);
      to_game_[index] = true;
    } else {
      // A release follows its press by the flags, not by where the pointer is now. A button
      // pressed on the UI and let go over the scene ends in the UI, and one pressed in the game is
      // let go even if the lock changed in between.
      if (index == 0 && to_overlay_) {
        to_overlay(DesktopOptions::Pointer::Up, pos);
        to_overlay_ = false;
      }
      if (index == 0 && to_ui_) {
        ui::pointer_up(0, pos);
        to_ui_ = false;
      }
      // A click that was taken elsewhere never set the game's button down, so there is nothing to
      // release for it.
      if (to_game_[index]) in.set_down(mouse_[index], false);
      to_game_[index] = false;
    }
  }

  // Each finger keeps one slot from down to up, and that slot decides where its events go:
  // overlay, UI or looking around. The look movement is added to lx and ly, which poll() writes as
  // axes after all events.
  void finger(const SDL_TouchFingerEvent& f, float& lx, float& ly) {
    int slot = -1, free_slot = -1;
    for (int i = 0; i < int(fingers_.size()); ++i) {
      if (fingers_[i].active && fingers_[i].id == f.fingerId) slot = i;
      if (!fingers_[i].active && free_slot < 0) free_slot = i;
    }
    // SDL gives touch positions as fractions of the window: x 0.25 on a width of 1920 is pixel
    // 480.
    vec2 pos(f.x * float(width_), f.y * float(height_));
    if (f.type == SDL_FINGERDOWN) {
      ui::set_touch_seen(true);
      // With all ten slots taken a further finger is ignored; its later events find no slot and
      // return below.
      if (slot >= 0 || free_slot < 0) return;
      auto& s = fingers_[free_slot];
      if (to_overlay(DesktopOptions::Pointer::Down, pos)) {
        s = Finger{true, f.fingerId, false, true};
      } else {
        // UI pointer 0 is the mouse, so finger slots use 1 to 10. If the UI does not take the
        // press, the finger turns the view until it lifts.
        s = Finger{true, f.fingerId, ui::pointer_down(free_slot + 1, pos), false};
      }
      return;
    }
    if (slot < 0) return;
    auto& s = fingers_[slot];
    if (f.type == SDL_FINGERMOTION) {
      if (s.overlay) return;
      if (s.ui) {
        ui::pointer_move(slot + 1, pos);
      } else {
        // The deltas are fractions as well: dx 0.01 on a width of 1920 adds 19.2 pixels. y is
        // turned round to match the mouse.
        lx += f.dx * float(width_);
        ly -= f.dy * float(height_);
      }
    } else {
      if (s.overlay) to_overlay(DesktopOptions::Pointer::Up, pos);
      if (s.ui) ui::pointer_up(slot + 1, pos);
      // Frees the slot. The old finger id stays in it, which is why the search above also checks
      // active.
      s.active = false;
    }
  }

  // Carries out a window change left in the screen state. The pending flag is cleared first, so
  // each request is applied once.
  void apply_requests() {
    auto& s = render::screen_state();
    if (!s.request_pending) return;
    s.request_pending = false;
    SDL_SetWindowFullscreen(window_, s.request_fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Resized after leaving full screen, so that the new size applies to the ordinary window.
    if (!s.request_fullscreen) SDL_SetWindowSize(window_, s.request_width, s.request_height);
    // Full screen keeps the desktop's mode; the asked-for size is where the 3D view is drawn.
    s.render_width = s.request_fullscreen ? s.request_width : 0;
    s.render_height = s.request_fullscreen ? s.request_height : 0;
  }

  // The player's display options, once per change.
  void apply_display() {
    const uint32_t generation = mf::options::display_generation();
    if (generation == display_generation_) return;
    // display_generation_ starts at 0, which stands for nothing applied yet, so this is true for
    // the first set of options alone.
    const bool first = display_generation_ == 0;
    display_generation_ = generation;
    const mf::options::Display& d = mf::options::display();
    SDL_SetHint(SDL_HINT_MOUSE_RELATIVE_SYSTEM_SCALE, d.raw_mouse ? "0" : "1");
    // The player's choice can switch vsync off but not force it on: the command line must allow it
    // too, and a benchmark runs without it so that the display's rate does not limit the figures.
    const bool vsync = d.vsync && options_.vsync && !options_.bench;
    if (SDL_GL_SetSwapInterval(vsync ? 1 : 0) != 0 && vsync)
      log::warn(str("vsync is not available (SDL: ", SDL_GetError(), ")"));
    // The defaults leave the window as the command line opened it.
    if (first && d.mode == mf::options::Windowed && d.width <= 0) return;
    const Uint32 want = d.mode == mf::options::Fullscreen   ? SDL_WINDOW_FULLSCREEN
                        : d.mode == mf::options::Borderless ? SDL_WINDOW_FULLSCREEN_DESKTOP
                                                            : 0;
    if (d.mode == mf::options::Fullscreen && d.width > 0) {
      // Format and refresh rate are left at 0, meaning no special wish. SDL returns null when no
      // mode fits, and the window then keeps the display mode it had.
      SDL_DisplayMode asked{0, d.width, d.height, 0, nullptr}, got{};
      if (SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(window_), &asked, &got))
        SDL_SetWindowDisplayMode(window_, &got);
    }
    if (SDL_SetWindowFullscreen(window_, want) != 0)
      log::warn(str("display: the window mode cannot be set (SDL: ", SDL_GetError(), ")"));
    // The size is set after the mode change, once the window is no longer full screen. A width of
    // 0 or less leaves the size alone.
    if (d.mode == mf::options::Windowed && d.width > 0) SDL_SetWindowSize(window_, d.width, d.height);
    log::info(str("display: mode ", d.mode, ", ", d.width, " x ", d.height, ", vsync ", vsync ? "on" : "off",
                  ", frame cap ", d.frame_cap));
  }

  // Sleeps the rest of the frame's share under the player's frame cap.
  void hold_frame_cap() {
    const int cap = mf::options::display().frame_cap;
    const uint64_t now = SDL_GetPerformanceCounter(), freq = SDL_GetPerformanceFrequency();
    if (cap > 0 && !options_.bench) {
      // At a cap of 60 and a counter of 1,000,000,000 ticks a second, a frame's share is
      // 16,666,666 ticks. If 10 ms have gone by, 6,666,666 ticks remain and the delay is 6 ms,
      // rounded down.
      const uint64_t due = last_frame_ + freq / static_cast<uint64_t>(cap);
      if (now < due) SDL_Delay(static_cast<Uint32>((due - now) * 1000 / freq));
    }
    // Read again after the sleep, so each frame's share starts where the last one really ended,
    // and a slow frame is not made up for by shorter ones.
    last_frame_ = SDL_GetPerformanceCounter();
  }

  void update_lock() {
    auto& s = render::screen_state();
    const bool panel = ui::top_panel() != nullptr;
    // Mouse look comes back when the last panel closes, even if the player had freed the pointer.
    if (panel_was_up_ && !panel) s.lock_freed = false;
    panel_was_up_ = panel;
    // The pointer is held only while the game wants it, the player has not freed it, the window
    // has focus, and neither a modal overlay nor a panel is up. SDL is called just when the answer
    // changes.
    bool want = s.lock_wanted && !s.lock_freed && focused_ && !overlay_modal() && !panel;
    if (want != locked_) {
      SDL_SetRelativeMouseMode(want ? SDL_TRUE : SDL_FALSE);
      log::info(want ? "pointer: held for mouse look" : "pointer: free");
      if (want) {
        ui::pointer_gone();
      } else {
        // The freed pointer lights what it is over before it first moves.
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        ui::pointer_hover(vec2(float(x), float(y)));
      }
      locked_ = want;
    }
  }

  void update_size() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    // Kept at 1 or more, so that nothing later has to work with an empty picture. The drawable
    // size is in pixels and can be larger than the window's size on a high-density display.
    width_ = std::max(1, w);
    height_ = std::max(1, h);
    render::set_screen_size(width_, height_, (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0);
  }

  struct Finger {
    bool active = false;
    SDL_FingerID id = 0;
    bool ui = false;
    bool overlay = false;
  };

  const DesktopOptions& options_;
  SDL_Window* window_;
  desktop::GlRenderer renderer_;
  ui::DrawList ui_list_;
  std::vector<uint8_t> pixels_;
  std::array<int, SDL_NUM_SCANCODES> ids_{};
  Id mouse_[3] = {0, 0, 0};
  Id mouse_x_ = 0, mouse_y_ = 0, wheel_ = 0, look_x_ = 0, look_y_ = 0, next_ = 0, previous_ = 0;
  // Who took the press that is now held: the game for each button, or the UI or the overlay for
  // the left one. mouse_button() sets these on a press and clears them on the release.
  bool to_game_[3] = {false, false, false};
  bool to_ui_ = false, to_overlay_ = false;
  std::array<Finger, 10> fingers_{};
  bool panel_was_up_ = false;
  bool locked_ = false, focused_ = true, minimised_ = false, foreground_ = true, closed_ = false;
  int width_ = 1, height_ = 1;
  std::vector<DesktopOptions::Screenshot> shots_;
  std::size_t next_shot_ = 0;
  int shots_written_ = 0;
  uint64_t start_ = SDL_GetPerformanceCounter();
  uint64_t last_frame_ = 0;
  uint32_t display_generation_ = 0;
  uint64_t last_poll_ = SDL_GetPerformanceCounter();
  desktop::Gamepads gamepads_;
};

// Reports to both the log and stderr, and returns the exit code 1 so that callers can write return
// fail(...).
int fail(const std::string& message) {
  log::error(message);
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

}  // namespace

namespace {

// The desktop's share chooser: a "Share Via" box whose buttons copy the text or write an e-mail.
void share_via_box(SDL_Window* window, const ShareRequest& r) {
  enum { kCopy = 1, kMail = 2, kCancel = 3 };
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kCancel, "Cancel"},
      {0, kMail, "E-mail"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kCopy, "Copy to clipboard"}};
  const SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION, window,  r.title.c_str(), r.text.c_str(),
                               SDL_arraysize(buttons),     buttons, nullptr};
  // Closing the box without a button leaves neither copy nor mail chosen, so nothing happens.
  // SDL_ShowMessageBox blocks until the player answers, and the frame loop stands still meanwhile.
  int chosen = kCancel;
  if (SDL_ShowMessageBox(&box, &chosen) != 0) {
    log::error(str("share: the \"", r.title, "\" panel could not open (SDL: ", SDL_GetError(), ")"));
    return;
  }
  if (chosen == kCopy) {
    if (SDL_SetClipboardText(r.text.c_str()) != 0)
      log::error(str("share: the clipboard refused the text (SDL: ", SDL_GetError(), ")"));
    else
      log::info("share: the text is on the clipboard");
  } else if (chosen == kMail) {
    open_mail(r.subject, r.text);
  }
}

}  // namespace

// Sets an address that no bus can be reached at, so that a D-Bus client library does not start a
// bus of its own. It has to run before anything connects to the bus, and before other threads
// start, since setenv is not safe beside readers of the environment. An address already set is
// kept.
void no_session_bus_autolaunch() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  // A user bus at the usual place is found without a fork; only its absence leads to the launch.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    if (access((std::string(runtime) + "/bus").c_str(), F_OK) == 0) return;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

// Opens SDL, the window, the GL context, the GL functions and then audio, runs frames until a
// reason to stop, and closes them again. Each failed step before audio undoes what was opened
// before it and returns 1. The report is filled only if the renderer started; otherwise the
// caller's copy is untouched.
int run_desktop(const DesktopOptions& options, DesktopReport* report) {
  SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    return fail(
        str("no display found (SDL: ", SDL_GetError(), "); run with --headless to play without a window"));
  }
  // SDL picks the pixel format when it creates the window, so these must be set before that.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int w = std::max(1, options.width), h = std::max(1, options.height);
  SDL_Window* window =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window) {
    // Copied before the clean-up, because later SDL calls may overwrite or clear the error text.
    std::string why = SDL_GetError();
    SDL_Quit();
    return fail(str("the game window could not be created (SDL: ", why,
                    "); run with --headless to play without a window"));
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    std::string why = SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return fail(
        str("OpenGL 3.3 is not available (SDL: ", why, "); run with --headless to play without a window"));
  }
  const char* missing = "";
  // Works at this point because SDL_GL_CreateContext has also made the new context current.
  if (!gl::load(missing)) {
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return fail(str("the OpenGL driver lacks ", missing, "; run with --headless to play without a window"));
  }
  bool vsync = options.vsync && !options.bench;
  if (SDL_GL_SetSwapInterval(vsync ? 1 : 0) != 0 && vsync)
    log::warn(str("vsync is not available (SDL: ", SDL_GetError(), ")"));

  // Stays 0 when audio is off or fails. Sound is optional: a failure is only logged, and the close
  // at the end is skipped.
  SDL_AudioDeviceID audio_device = 0;
  if (options.audio && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{}, have{};
    want.freq = audio::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = audio::kChannels;
    want.samples = 1024;
    want.callback = audio_callback;
    // The last 0 allows no change of format, so SDL converts if the device differs and the
    // callback can count on float samples with kChannels channels.
    audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_device) {
      // SDL opens devices paused; the callback is not called until this.
      SDL_PauseAudioDevice(audio_device, 0);
    } else {
      log::warn(str("no audio device (SDL: ", SDL_GetError(), "); the game runs silent"));
    }
  } else if (options.audio) {
    log::warn(str("no audio (SDL: ", SDL_GetError(), "); the game runs silent"));
  }

  int code = 0;
  {
    // Lives in its own block, so that it and its renderer are destroyed before the GL context and
    // the window below.
    DesktopPresent present(options, window);
    std::string error;
    if (!present.init_renderer(error)) {
      code = fail("the renderer could not start: " + error);
    } else {
      World::get().set_present(&present);
      set_share_chooser([window](const ShareRequest& r) { share_via_box(window, r); });
      std::vector<double> frame_ms;
      // Room for 65536 frame times, about 18 minutes at 60 fps. The loop stops recording at that
      // capacity, so the list never reallocates in the middle of a measurement.
      frame_ms.reserve(1 << 16);
      const uint64_t freq = SDL_GetPerformanceFrequency();
      present.restart_clock();
      uint64_t last = SDL_GetPerformanceCounter(), bench_start = last;
      int frames = 0;
      // The first frame has no earlier one to measure, so it gets a sixtieth of a second; later
      // frames get the measured time.
      double dt = 1.0 / 60.0;
      StartupClock startup(options);
      // Assumed until frame_done() prints the figure. In a start-up benchmark, leaving the loop in
      // another way keeps it true and turns the exit code to 1.
      bool timed_out = options.bench_startup;
      while (true) {
        World::get().frame(dt);
        ++frames;
        if (options.bench_startup && startup.frame_done(frames)) {
          timed_out = false;
          break;
        }
        uint64_t now = SDL_GetPerformanceCounter();
        // Spans the whole turn of the loop, the swap and the frame cap's sleep included, so it is
        // the time from picture to picture.
        dt = double(now - last) / double(freq);
        last = now;
        // The first frames build shaders and buffers; leave them out of the figures.
        if (frames == 10) {
          bench_start = now;
          present.renderer().reset_totals();
        }
        if (frames > 10 && frame_ms.size() < frame_ms.capacity()) frame_ms.push_back(dt * 1000.0);
        double t = present.elapsed();
        if (World::get().quit_requested()) break;
        if (options.quit_after_frames > 0 && frames >= options.quit_after_frames) break;
        if (options.quit_after_seconds > 0 && t >= options.quit_after_seconds) break;
        if (options.quit_after_screenshots && present.screenshots_done()) break;
        // Benchmark time runs from the tenth frame. Before that bench_start is still the loop's
        // start, so the frame check keeps slow first frames from ending the run with nothing
        // measured.
        if (options.bench && double(now - bench_start) / double(freq) >= options.bench_seconds && frames > 10)
          break;
        // Here bench_seconds is the longest to wait for the startup scene, counted from the start
        // of the loop.
        if (options.bench_startup && t >= options.bench_seconds) break;
      }
      if (timed_out) {
        std::printf("bench-startup: \"%s\" was not shown within %.0f s\n", options.startup_scene.c_str(),
                    options.bench_seconds);
        code = 1;
      }
      // The chooser holds the window and the world holds a pointer to present. Both are taken back
      // before either object goes away.
      set_share_chooser(nullptr);
      World::get().set_present(nullptr);
      DesktopReport r;
      r.frames = static_cast<int>(frame_ms.size());
      r.seconds = double(last - bench_start) / double(freq);
      r.fps = r.seconds > 0 ? double(r.frames) / r.seconds : 0;
      if (!frame_ms.empty()) {
        std::sort(frame_ms.begin(), frame_ms.end());
        r.median_ms = frame_ms[frame_ms.size() / 2];
        // Sorted times make this a lookup by rank: of 200 frames, index 100 is the median and
        // index 198, the second slowest, is the p99.
        r.p99_ms = frame_ms[std::min(frame_ms.size() - 1, frame_ms.size() * 99 / 100)];
      }
      r.peak_memory_mb = peak_memory_mb();
      r.width = present.width();
      r.height = present.height();
      r.screenshots_written = present.screenshots_written();
      if (options.bench) {
        const auto& models = mf::render::model_load_stats();
        std::printf(
            "bench-render: %dx%d, %d frames in %.1f s: %.1f fps, frame median %.2f ms, p99 %.2f ms, peak "
            "memory %.0f MB, %d model files loaded in %.0f ms, quality %s (3D at %.0f %%)\n",
            r.width, r.height, r.frames, r.seconds, r.fps, r.median_ms, r.p99_ms, r.peak_memory_mb,
            models.files, models.seconds * 1000,
            std::string(mf::quality::preset_name(mf::quality::current_preset())).c_str(),
            double(mf::quality::render_scale()) * 100);
        const auto& renderer = present.renderer();
        std::printf("bench-passes: %s\n",
                    desktop::describe_passes(renderer.totals(), renderer.total_frames(), options.bench_passes)
                        .c_str());
        std::fflush(stdout);
      }
      if (report) *report = r;
    }
    present.shutdown();
  }
  // Closed first, so that the audio callback no longer runs while the rest is taken down.
  if (audio_device) SDL_CloseAudioDevice(audio_device);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return code;
}

}  // namespace mf::engine
