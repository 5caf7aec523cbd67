// The command line of marsfront, parsed with CLI11.
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace mf::app {

std::optional<int> parse_options(int argc, char** argv, Options& o) {
  CLI::App cli{"Mars Front: fight through missions on Mars with two friends."};
  cli.set_help_flag("-h,--help", "Show this help and exit");

  cli.add_flag("--headless", o.headless, "Run without a window, sound or input (tests, benchmarks)");
  auto* frames = cli.add_option("--frames", "Stop after N frames")->check(CLI::PositiveNumber);
  auto* seconds =
      cli.add_option(
             "--seconds",
             "Stop after S seconds (headless: of game time; with --bench-render: how long to measure)")
          ->check(CLI::PositiveNumber);
  frames->excludes(seconds);
  cli.add_option("--frame-dt", o.frame_dt, "Headless: seconds per frame (default 1/60)")
      ->check(CLI::Range(0.0001, 0.1));
  auto* seed = cli.add_option("--seed", "Seed of the random generator (default: from the clock)");
  cli.add_option("--data-dir", o.data_dir, "Where progress, settings and logs are kept");
  cli.add_flag("--fresh-data", o.fresh_data,
               "Start with an empty data directory (removes its saved progress)");
  cli.add_option("--data-root", o.data_root, "Where the game's scenes, templates and settings are read from");
  cli.add_option("--scene", o.scene, "Start in this scene (Splash, Main or Industry)");
  auto* level = cli.add_option("--level", "Start this mission (0-based level index) in Industry")
                    ->check(CLI::NonNegativeNumber);
  cli.add_option("--script", o.script, "Run a scenario script headless and report its checks");
  cli.add_option("--dump", o.dump, "Write the whole game state as JSON when the run ends");
  auto* window = cli.add_option("--window", "Window size, WIDTHxHEIGHT (default 1280x720)");
  cli.add_flag("--fullscreen", o.fullscreen, "Start in full screen (F11 toggles)");
  auto* memory = cli.add_option("--device-memory-mb", "Pretend the device has this much memory")
                     ->check(CLI::NonNegativeNumber);
  cli.add_flag("--offline", o.offline, "Pretend the device has no network");
  bool debug_flag = false, release_flag = false;
  auto* dbg = cli.add_flag("--debug-build", debug_flag, "Behave as a debug build");
  auto* rel = cli.add_flag("--release-build", release_flag, "Behave as a release build");
  dbg->excludes(rel);
  cli.add_flag("-v,--verbose", o.verbose, "Log everything, not just warnings and errors");
  std::vector<std::string> shots;
  cli.add_option("--screenshot-at", shots, "SECONDS FILE.png: save the frame at that time (may repeat)")
      ->expected(2)
      ->allow_extra_args(false)
      ->take_all();
  cli.add_flag("--bench-render", o.bench_render, "Measure rendering: frames per second, frame times, memory");
  cli.add_flag("--bench-startup", o.bench_startup,
               "Measure the time from start to the menu's first frame, less the splash's timed wait");
  auto* bench_frames =
      cli.add_option("--bench-frames", "Headless: measure N frames: frames per second, frame times, memory")
          ->check(CLI::PositiveNumber);
  cli.add_flag("--autoplay", o.autoplay,
               "Let the game play the player: fight, take the objectives, exit, go on");
  auto* shots_dir =
      cli.add_option("--autoplay-shots", o.autoplay_shots,
                     "DIR: with --autoplay on the desktop, keep a picture of each win and save panel");
  cli.add_option("--autoplay-levels", o.autoplay_levels, "With --autoplay: end the run after N levels won")
      ->check(CLI::NonNegativeNumber);
  cli.add_option(
         "--autoplay-limit", o.autoplay_limit,
         "SECONDS: with --autoplay, give a level up (and end the run, exit 3) after this much game time")
      ->check(CLI::PositiveNumber);

  try {
    cli.parse(argc, argv);
    if (frames->count()) o.frames = frames->as<int>();
    if (seconds->count()) o.seconds = seconds->as<double>();
    if (seed->count()) o.seed = seed->as<uint64_t>();
    if (level->count()) o.level = level->as<int>();
    if (bench_frames->count()) {
      if (!o.headless)
        throw CLI::ValidationError("--bench-frames", "measures headless runs; give --headless");
      o.bench_frames = bench_frames->as<int>();
    }
    if (shots_dir->count() && (o.headless || !o.autoplay))
      throw CLI::ValidationError("--autoplay-shots", "pictures are taken on the desktop with --autoplay");
    if (memory->count()) o.device_memory_mb = memory->as<int>();
    if (debug_flag) o.debug_build = true;
    if (release_flag) o.debug_build = false;
    if (window->count()) {
      const auto text = window->as<std::string>();
      int w = 0, h = 0;
      char x = 0, rest = 0;
      if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') ||
          w < 320 || h < 200 || w > 16384 || h > 16384) {
        throw CLI::ValidationError("--window",
                                   "expected WIDTHxHEIGHT such as 1280x720, got \"" + text + "\"");
      }
      o.width = w, o.height = h;
    }
    for (std::size_t i = 0; i + 1 < shots.size(); i += 2) {
      char* end = nullptr;
      const double at = std::strtod(shots[i].c_str(), &end);
      if (end == shots[i].c_str() || *end || at < 0) {
        throw CLI::ValidationError("--screenshot-at", "expected SECONDS FILE.png, got \"" + shots[i] + "\"");
      }
      o.screenshots.emplace_back(at, shots[i + 1]);
    }
    if (!o.script.empty()) o.headless = true;
    if (!o.scene.empty() && o.level) {
      throw CLI::ValidationError("--level", "--level starts Industry; do not give --scene with it");
    }
  } catch (const CLI::ParseError& e) {
    return cli.exit(e);
  }
  return std::nullopt;
}

}  // namespace mf::app
