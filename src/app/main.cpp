// marsfront: the desktop game, a headless run, or a scenario script.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/bench_frames.h"
#include "app/launch.h"
#include "app/options.h"
#include "app/replay.h"
#include "autopilot/autopilot.h"
#include "driver/scenario.h"
#include "driver/state_dump.h"
#include "engine/desktop/desktop.h"
#include "sdk/install.h"
#include "sdk/screen_overlay.h"

namespace {

// Shared by the desktop's focus changes and by the replay, so both reach the adverts the same way.
// Without a sandbox it does nothing.
void fire_app_state(bool foreground) {
  if (auto* sb = mf::sdk::sandbox())
    sb->fire_app_state(foreground ? mf::sdk::AppState::Foreground : mf::sdk::AppState::Background);
}

// A recorded run and its replay end on the same state: this is what they compare.
void print_state_hash() {
  // The hash covers the text of the whole dump, so a difference in any dumped value shows up as a
  // different hash.
  const auto hash = mf::engine::journal::hash_text(mf::app::dump_state().dump());
  std::printf("state hash: %016llx\n", static_cast<unsigned long long>(hash));
  std::fflush(stdout);
}

// Draws the sandbox adverts over the game and passes the window's focus on as the app's state.
void attach_sandbox(mf::engine::DesktopOptions& desktop, mf::sdk::ScreenAdOverlay& overlay) {
  auto* sandbox = mf::sdk::sandbox();
  if (!sandbox) return;
  // The sandbox and the callbacks below refer to the caller's overlay, so it must outlive the
  // desktop run; main detaches it afterwards.
  sandbox->set_overlay(&overlay);
  // Copied into the draw callback: the overlay's time is real seconds since this call, not game
  // time.
  const auto start = std::chrono::steady_clock::now();
  desktop.overlay = [&overlay, start](mf::engine::ui::DrawList& out, int width, int height) {
    const std::chrono::duration<double> now = std::chrono::steady_clock::now() - start;
    overlay.draw(out, width, height, now.count());
  };
  desktop.overlay_pointer = [&overlay](mf::engine::DesktopOptions::Pointer phase, mf::vec2 pos, int width,
                                       int height) {
    // Any phase other than Down is handled as a release.
    return phase == mf::engine::DesktopOptions::Pointer::Down ? overlay.pointer_down(pos, width, height)
                                                              : overlay.pointer_up(pos, width, height);
  };
  desktop.overlay_modal = [&overlay] { return overlay.modal(); };
  desktop.overlay_back = [&overlay] { overlay.back(); };
  // The autopilot leaves an advert as a player would: by its button, once it offers one.
  mf::app::autopilot::watch_adverts([&overlay] {
    // The result tells whether an advert is up, so it is true even while no button is offered yet.
    if (!overlay.modal()) return false;
    if (overlay.button() != mf::sdk::OverlayButton::None) {
      // The layout and both pointer calls use the same 1280x720 size, so the point hits the button
      // whatever the real window size is. The tap goes to its centre: a button at x 1200 and 40
      // wide is pressed at 1220.
      const auto& b = mf::sdk::fullscreen_layout(1280, 720).button;
      const mf::vec2 at(b.x + b.w / 2, b.y + b.h / 2);
      overlay.pointer_down(at, 1280, 720);
      overlay.pointer_up(at, 1280, 720);
    }
    return true;
  });
  desktop.app_state = [](bool foreground) {
    // Journalled here and not in fire_app_state, because the replay calls that function too.
    mf::engine::journal::app_state(foreground);
    fire_app_state(foreground);
  };
}

}  // namespace

// Exit codes set here: 1 when the start, the recording or the dump fails, 2 when a journal cannot
// be read or applied, 3 when the autopilot gave up. Option parsing, scenarios and the desktop loop
// supply their own.
int main(int argc, char** argv) {
  mf::app::Options options;
  if (auto code = mf::app::parse_options(argc, argv, options)) return *code;
  if (!options.headless) mf::engine::no_session_bus_autolaunch();
  std::optional<mf::engine::journal::Journal> journal;
  if (!options.replay.empty()) {
    std::string error;
    journal = mf::engine::journal::load(options.replay, error);
    if (!journal) {
      std::fprintf(stderr, "marsfront: %s\n", error.c_str());
      return 2;
    }
    // Must happen before Launch is built, as it takes a copy of the options. A negative level in
    // the header means none was recorded, and the scene is used instead.
    options.seed = journal->header.seed;
    if (journal->header.level >= 0) options.level = journal->header.level;
    options.scene = journal->header.scene;
    options.offline = journal->header.offline;
  }

  mf::app::Launch launch(options);
  if (!launch.init()) return 1;
  if (journal) {
    std::string error;
    // Sits between init, which opens the store, and start, which loads the player's options from
    // it.
    if (!mf::app::apply_recorded_options(*journal, options.replay, error)) {
      std::fprintf(stderr, "marsfront: %s\n", error.c_str());
      return 2;
    }
  }
  if (options.autoplay) {
    mf::app::autopilot::enable(true, options.autoplay_limit);
    mf::app::autopilot::quit_after(options.autoplay_levels);
    mf::app::autopilot::quit_on_give_up(true);
    // Fighting only flips both switches: menus are not played and panels are left alone.
    mf::app::autopilot::play_menus(!options.autoplay_fight_only);
    mf::app::autopilot::leave_panels(options.autoplay_fight_only);
    mf::app::autopilot::play_to_lose(options.autoplay_lose);
  }

  if (!options.script.empty()) {
    // With neither a scene nor a level given, the scenario begins with no scene started.
    if (!options.scene.empty() || options.level) {
      if (!(options.level ? launch.start_level(*options.level) : launch.start(options.scene))) return 1;
    }
    // Returns at once, so the dump path is handed over and the exit code handling at the end does
    // not apply.
    return mf::app::run_scenario(launch, options.script, options.dump);
  }

  const bool started = options.level ? launch.start_level(*options.level) : launch.start(options.scene);
  if (!started) {
    std::fprintf(stderr, "marsfront: the first scene did not load; see %s/marsfront.log\n",
                 launch.data_dir().c_str());
    return 1;
  }

  int code = 0;
  if (options.headless && options.bench_frames) {
    const auto result = mf::app::bench_frames(*options.bench_frames, options.frame_dt);
    std::printf("bench %s: %s\n",
                options.level ? ("level " + std::to_string(*options.level)).c_str() : "scene",
                mf::app::describe(result).c_str());
  } else if (journal) {
    // Tested before the plain headless case because --replay also sets headless; the other order
    // would run the scene without its recorded input.
    mf::app::run_replay(*journal, &fire_app_state);
    print_state_hash();
  } else if (options.headless) {
    launch.run_headless();
  } else {
    mf::engine::DesktopOptions desktop;
    desktop.width = options.width;
    desktop.height = options.height;
    desktop.fullscreen = options.fullscreen;
    for (const auto& [at, file] : options.screenshots) desktop.screenshots.push_back({at, file});
    if (!options.autoplay_shots.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(options.autoplay_shots, ec);
      if (ec)
        std::fprintf(stderr, "marsfront: --autoplay-shots: cannot make %s: %s\n",
                     options.autoplay_shots.c_str(), ec.message().c_str());
      mf::app::autopilot::keep_panels(options.autoplay_shots);
      desktop.screenshot_now = [] { return mf::app::autopilot::screenshot_wanted(); };
      // Panel pictures are taken throughout the run, so saving one must not end it.
      desktop.quit_after_screenshots = false;
    }
    desktop.bench = options.bench_render;
    desktop.bench_passes = options.bench_passes;
    desktop.bench_startup = options.bench_startup;
    if (options.seconds) {
      // For a benchmark the seconds are the length of the measurement; only an ordinary run uses
      // them as the time to quit.
      desktop.bench_seconds = *options.seconds;
      if (!options.bench_render && !options.bench_startup) desktop.quit_after_seconds = *options.seconds;
    }
    if (options.frames) desktop.quit_after_frames = *options.frames;
    mf::sdk::ScreenAdOverlay ad_overlay;
    attach_sandbox(desktop, ad_overlay);
    if (!options.record.empty()) {
      std::string error;
      // Recording starts after the first scene has loaded and before the first desktop frame.
      if (!mf::app::start_recording(launch, error)) {
        std::fprintf(stderr, "marsfront: %s\n", error.c_str());
        return 1;
      }
    }
    code = mf::engine::run_desktop(desktop);
    // Asked again, since what counts is whether the journal is still recording when the loop ends.
    if (mf::engine::journal::recording()) {
      mf::engine::journal::stop_recording();
      print_state_hash();
    }
    // Both hooks refer to ad_overlay, which is destroyed at the end of this block, while the
    // sandbox lasts until Launch is destroyed.
    mf::app::autopilot::watch_adverts(nullptr);
    if (auto* sandbox = mf::sdk::sandbox()) sandbox->set_overlay(nullptr);
  }
  // A run the autopilot gave up on did not play the game through; scripts and CI must see that.
  if (options.autoplay && mf::app::autopilot::gave_up()) code = code ? code : 3;
  // An earlier failure keeps its code: a run that gave up and also cannot write its dump exits
  // with 3, not 1.
  if (!options.dump.empty() && !mf::app::write_state(options.dump)) code = code ? code : 1;
  return code;
}
