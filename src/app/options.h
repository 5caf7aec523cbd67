#pragma once
// The command line of marsfront.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/quality.h"

namespace mf::app {

struct Options {
  bool headless = false;
  std::optional<int> frames;      // headless: stop after N frames
  std::optional<double> seconds;  // headless: stop after S seconds of game time
  double frame_dt = 1.0 / 60.0;   // headless frame time
  std::optional<uint64_t> seed;   // default: from the clock
  std::string data_dir;           // prefs, log, analytics; default $XDG_DATA_HOME/marsfront
  bool fresh_data = false;        // empty the data directory first (tests)
  std::string data_root;          // scenes, templates and settings; default the installed data
  std::string scene;              // start in this scene instead of "Splash"
  std::optional<int> level;       // start this mission (level index) in "Industry"
  std::string script;             // run a scenario script (headless)
  std::string dump;               // write the whole state as JSON at the end
  std::string audio_out;          // headless: mix the sound for real into this WAV file
  int width = 1280, height = 720;
  bool fullscreen = false;
  std::optional<int> device_memory_mb;
  bool offline = false;
  bool no_opener = false;  // never start a program for a web or mail address
  std::optional<bool> debug_build;
  bool verbose = false;
  std::vector<std::pair<double, std::string>> screenshots;
  std::optional<quality::Preset> quality;  // the preset of this run, over the stored choice
  bool bench_render = false;
  bool bench_passes = false;  // with --bench-render: time each pass of the frame
  bool bench_startup = false;
  std::optional<int> bench_frames;   // headless: measure N frames of the started scene
  bool autoplay = false;             // the built-in player plays the missions
  std::string autoplay_shots;        // desktop: keep pictures of the win and save panels here
  int autoplay_levels = 0;           // end the run after this many levels won (0: play on)
  bool autoplay_fight_only = false;  // with autoplay: it leaves every menu and panel to the player
  bool autoplay_lose = false;        // with autoplay: missions start on few hit points and it never fires
  double autoplay_limit = 300;       // seconds of game time per level before the autopilot gives up
  std::string record;                // desktop: write every input with its frame into this journal
  std::string replay;                // headless: play a journal back (its seed and start included)
};

// Parses argv; returns an exit code to stop with (0 for --help), or nullopt to go on.
std::optional<int> parse_options(int argc, char** argv, Options& out);

}  // namespace mf::app
