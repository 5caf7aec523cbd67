// The command line of marsfront, parsed with CLI11.
#include "app/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>

#include "store/level_traits.h"

namespace mf::app {

namespace {

// Upper limit for counts that are stored as int, so the conversion after parsing cannot overflow.
constexpr int kIntMax = std::numeric_limits<int>::max();
// A day of game time: longer runs only lose time to rounding, and the frame count stays in range.
constexpr double kMaxSeconds = 86400;

// A finite number from lo to hi: CLI11's own ranges let "nan" through.
CLI::Validator finite_range(double lo, double hi) {
  const std::string range = CLI::detail::to_string(lo) + " to " + CLI::detail::to_string(hi);
  // The lambda keeps its own copies of the bounds and the text, because it runs during parsing,
  // long after this function has returned. An empty result means the value is accepted.
  return CLI::Validator(
      [lo, hi, range](std::string& text) -> std::string {
        double v = 0;
        // NaN compares false with both bounds, so without the isfinite test it would count as in
        // range.
        if (!CLI::detail::lexical_cast(text, v) || !std::isfinite(v) || v < lo || v > hi) {
          return "expected a number from " + range + ", got \"" + text + "\"";
        }
        return {};
      },
      "NUMBER in [" + range + "]");
}

// The folder the file goes to must exist; the file need not.
const CLI::Validator kFileInExistingFolder(
    [](std::string& text) -> std::string {
      namespace fs = std::filesystem;
      std::error_code ec;
      // The error_code overloads report a missing or unreadable path as false instead of throwing
      // out of the validator.
      if (fs::is_directory(text, ec)) return "\"" + text + "\" is a folder; expected a file name";
      const fs::path folder = fs::path(text).parent_path();
      // A bare name such as "state.json" has an empty parent and goes to the current folder, so
      // there is nothing to check; "out/state.json" needs "out" to exist.
      if (!folder.empty() && !fs::is_directory(folder, ec)) {
        return "no folder \"" + folder.string() + "\" to write \"" + text + "\" into";
      }
      return {};
    },
    "FILE");

template <class Int>
bool parse_int(std::string_view text, Int& out) {
  // from_chars stops at the first character that does not fit, so the end must be compared too:
  // "12x" parses as 12 but is refused. Empty text and numbers too large for Int come back as an
  // error.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// CLI11 reads "-1" as the largest seed; from_chars takes digits only.
const CLI::Validator kSeed(
    [](std::string& text) -> std::string {
      uint64_t v = 0;
      if (!parse_int(std::string_view(text), v))
        return "expected a whole number from 0 to 2^64-1, got \"" + text + "\"";
      return {};
    },
    "UINT64");

}  // namespace

// Works in two stages. CLI11 first parses and runs the check attached to each option; then the
// rules that span several options are tested by hand, throwing the same exception type so that
// both kinds of error end in one handler. Returns nothing when the run should go on, otherwise the
// exit code. On an exit code, o may be partly filled.
std::optional<int> parse_options(int argc, char** argv, Options& o) {
  CLI::App cli{"Mars Front: fight through missions on Mars with two friends."};
  cli.set_help_flag("-h,--help", "Show this help and exit");

  cli.add_flag("--headless", o.headless, "Run without a window, sound or input (tests, benchmarks)");
  // Options kept as pointers have no variable bound to them. They are read after parsing only if
  // they were given, so the optional fields can tell "absent" from a value.
  auto* frames = cli.add_option("--frames", "Stop after N frames")->check(CLI::Range(1, kIntMax));
  auto* seconds =
      cli.add_option(
             "--seconds",
             "Stop after S seconds (headless: of game time; with --bench-render: how long to measure)")
          ->check(finite_range(0.0001, kMaxSeconds));
  // Both set the same frame limit in a headless run, where the seconds would silently win.
  frames->excludes(seconds);
  // The lower bound stays above zero because the headless loop divides the seconds by this step:
  // 10 seconds at 0.1 make 100 frames. A day at 0.0001 makes 864 million.
  cli.add_option("--frame-dt", o.frame_dt, "Headless: seconds per frame (default 1/60)")
      ->check(finite_range(0.0001, 0.1));
  auto* seed =
      cli.add_option("--seed", "Seed of the random generator (default: from the clock)")->check(kSeed);
  cli.add_option("--data-dir", o.data_dir, "Where progress, settings and logs are kept");
  cli.add_flag("--fresh-data", o.fresh_data,
               "Start with an empty data directory (removes its saved progress)");
  cli.add_option("--data-root", o.data_root, "Where the game's scenes, templates and settings are read from")
      ->check(CLI::ExistingDirectory);
  // Not checked here; Launch::start refuses a scene that does not exist.
  cli.add_option("--scene", o.scene, "Start in this scene (Splash, Main or Industry)");
  // Indexes start at 0, so the highest one accepted is one less than the number of playable
  // levels.
  auto* level = cli.add_option("--level", "Start this mission (0-based level index) in Industry")
                    ->check(CLI::Range(0, kPlayableLevels - 1));
  cli.add_option("--script", o.script, "Run a scenario script headless and report its checks")
      ->check(CLI::ExistingFile);
  cli.add_option("--dump", o.dump, "Write the whole game state as JSON when the run ends")
      ->check(kFileInExistingFolder);
  auto* audio_out = cli.add_option("--audio-out", o.audio_out,
                                   "FILE.wav: headless, mix the game's sound for real and write it there")
                        ->check(kFileInExistingFolder);
  auto* window = cli.add_option("--window", "Window size, WIDTHxHEIGHT (default 1280x720)");
  cli.add_flag("--fullscreen", o.fullscreen, "Start in full screen (F11 toggles)");
  // The upper limit is 1048576 MB, one tebibyte; 0 is accepted.
  auto* memory = cli.add_option("--device-memory-mb", "Pretend the device has this much memory")
                     ->check(CLI::Range(0, 1 << 20));
  cli.add_flag("--offline", o.offline, "Pretend the device has no network");
  cli.add_flag("--no-opener", o.no_opener,
               "Never start a browser or mail program for an address; it is only logged (tests)");
  // Two flags feed one optional value. With neither given it stays unset, and Launch leaves the
  // device's own setting alone.
  bool debug_flag = false, release_flag = false;
  auto* dbg = cli.add_flag("--debug-build", debug_flag, "Behave as a debug build");
  auto* rel = cli.add_flag("--release-build", release_flag, "Behave as a release build");
  dbg->excludes(rel);
  cli.add_flag("-v,--verbose", o.verbose, "Log everything, not just warnings and errors");
  std::vector<std::string> shots;
  // Each use takes exactly two values, and the values of all uses are joined in one flat list: "1
  // a.png" and "2 b.png" arrive as 1, a.png, 2, b.png. Refusing extra arguments keeps one use from
  // swallowing what follows it.
  cli.add_option("--screenshot-at", shots, "SECONDS FILE.png: save the frame at that time (may repeat)")
      ->expected(2)
      ->allow_extra_args(false)
      ->take_all();
  auto* preset = cli.add_option("--quality", "Quality preset for this run: low, medium or high")
                     ->check(CLI::Validator(
                         [](std::string& text) -> std::string {
                           // The same function converts the value after parsing, so the check and
                           // the conversion cannot disagree.
                           if (quality::parse_preset(text)) return {};
                           return "expected low, medium or high, got \"" + text + "\"";
                         },
                         "low|medium|high"));
  cli.add_flag("--bench-render", o.bench_render, "Measure rendering: frames per second, frame times, memory");
  cli.add_flag("--bench-passes", o.bench_passes,
               "With --bench-render: time each pass of the frame too (waits for the GPU between them)");
  cli.add_flag("--bench-startup", o.bench_startup,
               "Measure the time from start to the menu's first frame, less the splash's timed wait");
  auto* bench_frames =
      cli.add_option("--bench-frames", "Headless: measure N frames: frames per second, frame times, memory")
          ->check(CLI::Range(1, kIntMax));
  cli.add_flag("--autoplay", o.autoplay,
               "Let the game play the player: fight, take the objectives, exit, go on");
  auto* shots_dir =
      cli.add_option("--autoplay-shots", o.autoplay_shots,
                     "DIR: with --autoplay on the desktop, keep a picture of each win and save panel");
  cli.add_flag("--autoplay-fight-only", o.autoplay_fight_only,
               "With --autoplay: fight and walk only; every menu and panel is left to the player");
  cli.add_flag("--autoplay-lose", o.autoplay_lose,
               "With --autoplay: start each mission on 15 hit points and never fire (to see a loss)");
  cli.add_option("--autoplay-levels", o.autoplay_levels, "With --autoplay: end the run after N levels won")
      ->check(CLI::Range(0, kIntMax));
  cli.add_option(
         "--autoplay-limit", o.autoplay_limit,
         "SECONDS: with --autoplay, give a level up (and end the run, exit 3) after this much game time")
      ->check(finite_range(0.001, kMaxSeconds));

  auto* record = cli.add_option("--record", o.record,
                                "FILE: desktop, write every input with its frame and the run's seed")
                     ->check(kFileInExistingFolder);
  auto* replay = cli.add_option("--replay", o.replay,
                                "FILE: play a recorded journal back headless and print the state hash")
                     ->check(CLI::ExistingFile);
  record->excludes(replay);
  // The journal brings its own seed, start and length, so these options would contradict it.
  for (auto* taken : {seed, level, frames, seconds}) replay->excludes(taken);

  try {
    cli.parse(argc, argv);
    if (frames->count()) o.frames = frames->as<int>();
    if (seconds->count()) o.seconds = seconds->as<double>();
    if (seed->count()) o.seed = seed->as<uint64_t>();
    if (level->count()) o.level = level->as<int>();
    if (bench_frames->count()) {
      // Runs before --script turns headless on further down, so only an explicit --headless
      // satisfies it.
      if (!o.headless)
        throw CLI::ValidationError("--bench-frames", "measures headless runs; give --headless");
      o.bench_frames = bench_frames->as<int>();
    }
    if (shots_dir->count() && (o.headless || !o.autoplay))
      throw CLI::ValidationError("--autoplay-shots", "pictures are taken on the desktop with --autoplay");
    if (preset->count()) o.quality = quality::parse_preset(preset->as<std::string>());
    if (memory->count()) o.device_memory_mb = memory->as<int>();
    // The flags exclude each other, so at most one of these two assignments happens.
    if (debug_flag) o.debug_build = true;
    if (release_flag) o.debug_build = false;
    if (window->count()) {
      const auto text = window->as<std::string>();
      const auto x = text.find_first_of("xX");
      int w = 0, h = 0;
      // For "1280x720" the separator is at 4, leaving "1280" and "720". The tests run left to
      // right, so the text is cut only once a separator was found. "1280x" fails on its empty
      // half, and "1280x720x2" because the second half is not all digits.
      if (x == std::string::npos || !parse_int(std::string_view(text).substr(0, x), w) ||
          !parse_int(std::string_view(text).substr(x + 1), h) || w < 320 || h < 200 || w > 16384 ||
          h > 16384) {
        throw CLI::ValidationError("--window",
                                   "expected WIDTHxHEIGHT from 320x200 to 16384x16384, got \"" + text + "\"");
      }
      o.width = w, o.height = h;
    }
    // Steps through the flat list in pairs of time and file. Writing the bound as i + 1 avoids
    // subtracting from an unsigned size, which would wrap around on an empty list.
    for (std::size_t i = 0; i + 1 < shots.size(); i += 2) {
      double at = 0;
      // Checked by hand because times and file names share one list, so a validator on the option
      // would see both.
      if (!CLI::detail::lexical_cast(shots[i], at) || !std::isfinite(at) || at < 0 || at > kMaxSeconds) {
        throw CLI::ValidationError("--screenshot-at", "expected SECONDS FILE.png with SECONDS from 0 to " +
                                                          CLI::detail::to_string(kMaxSeconds) + ", got \"" +
                                                          shots[i] + "\"");
      }
      o.screenshots.emplace_back(at, shots[i + 1]);
    }
    if (replay->count()) {
      // These are plain fields rather than option pointers, so their conflict with --replay is
      // tested here instead of through excludes.
      if (!o.scene.empty() || !o.script.empty() || o.bench_frames || o.autoplay)
        throw CLI::ValidationError("--replay",
                                   "the journal holds the start and the input; give no --scene, "
                                   "--script, --bench-frames or --autoplay with it");
      // Set before the --audio-out test below, so a replay can write its sound without --headless
      // being given.
      o.headless = true;
    }
    // Recording is started only in the desktop branch of main, which a headless run never enters.
    if (record->count() && (o.headless || !o.script.empty() || o.autoplay))
      throw CLI::ValidationError("--record",
                                 "records the player's input on the desktop; give no --headless, "
                                 "--script or --autoplay with it");
    // Also has to come before the --audio-out test, so that a script run counts as headless there.
    if (!o.script.empty()) o.headless = true;
    if (audio_out->count() && !o.headless)
      throw CLI::ValidationError("--audio-out",
                                 "records headless runs; on the desktop use SDL_AUDIODRIVER=disk");
    // If both got through, main would start the level and ignore the scene without a word.
    if (!o.scene.empty() && o.level) {
      throw CLI::ValidationError("--level", "--level starts Industry; do not give --scene with it");
    }
  } catch (const CLI::ParseError& e) {
    // Prints the message and gives the matching exit code. A request for help arrives here as
    // well, since CLI11 reports it as an exception, and yields 0.
    return cli.exit(e);
  }
  return std::nullopt;
}

}  // namespace mf::app
