/*
 * Resets the process-wide state around a test, installs the sandbox networks and offers the
 * helpers that tests are built from. A test makes the manager with make() or boot(), reports
 * network events through fire(), and reads what the manager asked for through units(), count() and
 * logged(). Reactions to events are queued for a frame and delays run on frame time, so nothing
 * moves on until frames() or seconds() is called.
 */
#pragma once
// A run with the sandbox networks in hand mode, the ad manager made as a launch makes it, and frames
// stepped by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ads/all_ads_settings.h"
#include "ads/app_open_ad.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "platform/quality.h"
#include "platform/sdk/networks.h"
#include "sdk/sandbox.h"

namespace mf::test {

// Ids differ between kinds and positions, so a recorded request shows which list and which index
// it came from.
inline constexpr const char* kAdSettings = R"({
  "ads": {
    "banner_units": ["ban-0", "ban-1"],
    "rect_banner_units": ["rect-0", "rect-1"],
    "interstitial_units": ["int-0", "int-1", "int-2"],
    "splash_interstitial_unit": "splash-0",
    "rewarded_unit": "rew-0",
    "app_open_units": ["open-0", "open-1"],
    "video_network_id": "video-app",
    "video_placement": "vid-int",
    "rewarded_video_placement": "vid-rew",
    "variant": {"banner_unit": "v-ban", "rect_banner_unit": "v-rect", "interstitial_unit": "v-int"}
  }
})";

// Scene names the reward table reads; the scenes themselves hold nothing.
class NamedScenes : public engine::SceneSource {
 public:
  bool exists(std::string_view s) const override { return s == "Main" || s == "Industry" || s == "Splash"; }
  // An empty build that cannot fail: a load succeeds and changes the scene name without creating
  // objects.
  std::unique_ptr<engine::SceneBuild> begin(std::string_view) override {
    struct Empty : engine::SceneBuild {
      float step(double) override { return 1; }
      bool failed() const override { return false; }
      std::vector<Ref<GameObject>> finish() override { return {}; }
    };
    return std::make_unique<Empty>();
  }
  Ref<GameObject> build_prefab(const Prefab&) override { return {}; }
};

// Members are public because free helpers in the test sources take an AdsTest& and use the sandbox
// through it.
class AdsTest : public ::testing::Test {
 public:
  // Some tests call TearDown() and SetUp() themselves to start a new run inside a loop, so the
  // pair has to work repeatedly on one fixture object.
  void SetUp() override {
    engine::World::reset();
    engine::World::get().set_scene_source(&scenes_);
    engine::settings::load_text(settings_text(), "test settings");
    // 4096 MB lies above the memory limits that the tests probe; a test lowers it to reach a gate.
    device::set_memory_mb(4096);
    device::set_online(true);
    device::set_debug_build(false);
    quality::reset();
    clock::reset();
    // The once-per-run flags and the instance are static. Left alone, they would make the next
    // test's manager skip its start.
    AllAdsSettings::reset_process_state();
    AppOpenAppAdCode::reset_instance();
    PrefsStore::DeleteAll();
    sdk::SandboxConfig config;
    config.automatic = false;
    sandbox_ = std::make_unique<sdk::Sandbox>(config);
    sdk::install(&sandbox_->primary(), &sandbox_->video(), &sandbox_->analytics());
    sink_ = log::add_sink([this](LogLevel, std::string_view line) {
      // Lines may be logged from other threads, so the list is locked here and in logged().
      std::lock_guard lock(log_mutex_);
      lines_.emplace_back(line);
    });
  }

  void TearDown() override {
    // The sink captures this fixture and the installed networks point into the sandbox, so both
    // are unhooked before what they refer to goes away.
    log::remove_sink(sink_);
    sdk::install(nullptr, nullptr, nullptr);
    sandbox_.reset();
    engine::World::reset();
    AllAdsSettings::reset_process_state();
    AppOpenAppAdCode::reset_instance();
    quality::reset();
    clock::reset();
    engine::settings::load_text("{}", "no settings");
  }

  // SetUp() calls this after construction, so a derived fixture's override takes effect.
  virtual std::string settings_text() const { return kAdSettings; }

  // The returned reference is not an owner. A second call replaces ref_, but earlier objects stay
  // in the world.
  template <class T = AllAdsSettings>
  T& make(const char* name = "Ads") {
    auto o = GameObject::create(name);
    ref_ = o->add_component<T>();
    return static_cast<T&>(*ref_.get());
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) engine::World::get().frame(1.0 / 60);
  }
  // Rounds to whole frames of 1/60 s: 1.05 s is 63 frames. Plain truncation could lose a frame
  // when the product falls just below a whole number.
  void seconds(double s) { frames(static_cast<int>(std::lround(s * 60))); }

  // Starts the manager and the primary network, and runs the staged start-up to its end.
  AllAdsSettings& boot() {
    AllAdsSettings& m = make();
    // 0.2 s passes the 0.1 s delay before the network starts; the 1.1 s after the initialisation
    // callback covers the staged requests.
    seconds(0.2);
    fire([&](std::string& e) { return sandbox_->fire_primary_init(e); });
    seconds(1.1);
    return m;
  }

  // Fires by hand, then runs the frame that takes the queued reactions.
  template <class F>
  void fire(F f) {
    std::string error;
    ASSERT_TRUE(f(error)) << error;
    frames(1);
  }

  // Unit ids of the recorded calls of that name, in order.
  std::vector<std::string> units(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& c : sandbox_->calls()) {
      if (c.name == name) out.push_back(c.unit);
    }
    return out;
  }
  // Calls recorded without a unit id count too, since units() adds an empty string for them.
  int count(const std::string& name) const { return static_cast<int>(units(name).size()); }

  bool logged(const std::string& text) {
    std::lock_guard lock(log_mutex_);
    for (const auto& l : lines_) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

  NamedScenes scenes_;
  std::unique_ptr<sdk::Sandbox> sandbox_;
  Ref<Component> ref_;
  int sink_ = -1;
  std::mutex log_mutex_;
  std::vector<std::string> lines_;
};

}  // namespace mf::test
