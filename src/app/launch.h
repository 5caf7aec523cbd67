#pragma once
// Sets the engine up for a run (data directory, log, store, seed, device, scene source) and starts
// the first scene the way a launch of the app does.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/options.h"

namespace mf::engine {
class SceneSource;
class SqlitePrefs;
}  // namespace mf::engine

namespace mf::app {

class Launch {
 public:
  explicit Launch(Options options);
  ~Launch();
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  // Everything before the first scene. False (after saying why on stderr) when the run cannot go on.
  bool init();

  // Creates what a launch makes before its first scene (the objects that survive scene loads), then
  // loads `scene` at once; "" starts the first scene of the app. False when the scene cannot load.
  bool start(std::string_view scene);
  // Starts the mission with that level index in the mission scene.
  bool start_level(int level);
  bool started() const { return started_; }

  // Runs headless frames until a limit of the options is reached or the game quits.
  void run_headless();

  const Options& options() const { return options_; }
  // The random generator's seed of this run (given or from the clock).
  uint64_t seed() const { return seed_; }
  const std::string& data_dir() const { return data_dir_; }
  std::string first_scene() const;
  // The template of the ad manager the settings choose ("ads.manager": "main" or "variant").
  std::string ad_manager_template() const;

 private:
  void clear_data_dir();

  Options options_;
  std::string data_dir_, data_root_;
  std::unique_ptr<engine::SqlitePrefs> prefs_;
  std::unique_ptr<engine::SceneSource> scenes_;
  bool started_ = false;
  uint64_t seed_ = 0;
};

}  // namespace mf::app
