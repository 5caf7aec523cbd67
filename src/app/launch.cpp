// The set-up of a run, its first scene and the headless frame loop.
#include "app/launch.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/audio/audio_engine.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/physics/bullet_physics.h"
#include "engine/render/mesh.h"
#include "engine/scene/json_scene_source.h"
#include "engine/store/sqlite_prefs.h"
#include "engine/ui/ui_engine.h"
#include "platform/assets.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "sdk/install.h"
#include "store/keys.h"
#include "store/options.h"
#include "store/progress.h"
#include "store/quality_choice.h"
#include "store/session.h"

namespace fs = std::filesystem;

namespace mf::app {

namespace {

constexpr const char* kMissionScene = "Industry";
volatile std::sig_atomic_t g_interrupted = 0;

std::string default_data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return std::string(xdg) + "/marsfront";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/marsfront";
  return "./marsfront-data";
}

}  // namespace

Launch::Launch(Options options) : options_(std::move(options)) {}

Launch::~Launch() {
  engine::audio::stop_recording();
  sdk::uninstall_sandbox();  // no network thread may call into the world while it is torn down
  // Scene objects may still reach the store in on_destroy; tear them down while it is there.
  engine::World::reset();
  engine::physics::uninstall();
  set_prefs_backend(nullptr);
}

std::string Launch::first_scene() const { return settings::text("launch.first_scene", "Splash"); }

std::string Launch::ad_manager_template() const {
  if (!settings::has("ads.manager")) return "AdManager";
  const std::string kind = settings::text("ads.manager", "main");
  if (kind == "main") return "AdManager";
  if (kind == "variant") return "AdManagerVariant";
  log::error(str("settings: /ads/manager: \"", kind,
                 "\" is neither \"main\" nor \"variant\"; the main ad manager runs"));
  return "AdManager";
}

void Launch::clear_data_dir() {
  std::error_code ec;
  if (!fs::exists(data_dir_, ec)) return;
  // Only the files the game itself writes: the directory may be one the player chose.
  for (const auto& entry : fs::directory_iterator(data_dir_, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("prefs.db", 0) == 0 || name == "marsfront.log" || name == "analytics.jsonl") {
      fs::remove(entry.path(), ec);
      if (ec) log::error(str("--fresh-data: cannot remove ", entry.path().string(), ": ", ec.message()));
    }
  }
}

bool Launch::init() {
  data_dir_ = options_.data_dir.empty() ? default_data_dir() : options_.data_dir;
  data_root_ = options_.data_root.empty() ? std::string(MF_DATA_DIR) : options_.data_root;

  log::set_verbose(options_.verbose);
  std::error_code ec;
  fs::create_directories(data_dir_, ec);
  if (ec) {
    log::error(str("data directory ", data_dir_, " cannot be created (", ec.message(),
                   "); progress will not be kept"));
  } else {
    if (options_.fresh_data) clear_data_dir();
    log::set_file(data_dir_ + "/marsfront.log");
  }

  prefs_ = engine::SqlitePrefs::open(data_dir_);
  set_prefs_backend(prefs_.get());

  seed_ = options_.seed ? *options_.seed
                        : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  random::seed(seed_);
  if (options_.device_memory_mb) device::set_memory_mb(*options_.device_memory_mb);
  if (options_.offline) device::set_online(false);
  quality_choice::set_command_line(options_.quality);
  if (options_.debug_build) device::set_debug_build(*options_.debug_build);
  // A run bounded in time or frames is a test, a benchmark or a picture: a browser popping up
  // would only get in the way (or outlive the run).
  const bool bounded = options_.frames || options_.seconds || !options_.screenshots.empty() ||
                       options_.bench_render || options_.bench_startup || options_.bench_frames;
  if (options_.headless || options_.no_opener || bounded) device::set_opener_enabled(false);

  if (!fs::is_directory(data_root_ + "/scenes")) {
    std::fprintf(stderr, "marsfront: no game data in %s (expected %s/scenes); give --data-root\n",
                 data_root_.c_str(), data_root_.c_str());
    return false;
  }
  engine::settings::load(data_root_ + "/settings.json");
  render::load_assets(data_root_);
  engine::ui::init();
  engine::audio::init(data_root_);
  if (options_.headless && !options_.audio_out.empty() && !engine::audio::record_to(options_.audio_out))
    return false;
  engine::World::add_frame_hook(&engine::audio::frame);
  engine::physics::install(data_root_);
  scenes_ = std::make_unique<engine::JsonSceneSource>(data_root_);
  engine::World::get().set_scene_source(scenes_.get());
  // A recorded run loads as a headless one does, so that its replay reaches each scene on the same frame.
  engine::World::get().set_deterministic_loads(options_.headless || !options_.record.empty());
  // Scripts fire the networks' callbacks by hand; every other run lets the sandbox complete them.
  sdk::install_sandbox(data_dir_, !options_.headless || options_.script.empty());
  return true;
}

bool Launch::start(std::string_view scene) {
  auto& world = engine::World::get();
  const std::string first = first_scene();
  const std::string target = scene.empty() ? first : std::string(scene);
  if (!world.scene_source()->exists(target)) {
    log::error(str("start: there is no scene \"", target, "\""));
    return false;
  }
  // The player's options, as stored (a script's set-up has written the store by now).
  player_options::load();
  // What survives every scene load is made first, the ad manager (of the configured kind) among it.
  for (const auto& listed : settings::texts("launch.persistent_templates")) {
    const std::string name = listed == "AdManager" ? ad_manager_template() : listed;
    auto prefab = assets::get<Prefab>(name);
    if (!prefab) {
      log::error(str("settings: launch.persistent_templates: no template \"", name, "\""));
      continue;
    }
    auto made = instantiate(prefab, nullptr);
    if (made) made->dont_destroy_on_load();
  }
  started_ = world.load_now(target);
  return started_;
}

bool Launch::start_level(int level) {
  // What the menu's level button and play button do: the index, the counters at 0, and a gun is
  // carried (the stored one when it is one of the ten, else gun 0).
  session::levelCount = level;
  progress::reset_kill_counts();
  const int weapon = PrefsStore::GetInt(keys::CurrentWeapon);
  if (weapon < keys::weapon_of_gun(0) || weapon > keys::weapon_of_gun(9))
    PrefsStore::SetInt(keys::CurrentWeapon, keys::weapon_of_gun(0));
  return start(kMissionScene);
}

void Launch::run_headless() {
  auto& world = engine::World::get();
  std::signal(SIGINT, [](int) { g_interrupted = 1; });
  const double dt = options_.frame_dt;
  long long limit = -1;
  if (options_.frames) limit = *options_.frames;
  if (options_.seconds) limit = static_cast<long long>(*options_.seconds / dt + 0.5);
  if (limit < 0) log::info("headless: running until the game quits (Ctrl+C stops)");
  for (long long i = 0; (limit < 0 || i < limit) && !world.quit_requested() && !g_interrupted; ++i) {
    world.frame(dt);
  }
}

}  // namespace mf::app
