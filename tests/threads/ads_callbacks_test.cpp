/*
 * Runs the advert manager against a sandbox network whose callbacks the test fires by hand. A
 * single-threaded start-up comes first; then four threads wait on one flag and fire banner,
 * interstitial, video, rewarded, app-open, app-state and analytics events while the main thread
 * runs frames and calls the manager. Once the threads are joined and the pending main-thread work
 * is drained, the interstitial counts are compared: closes fired, closes logged and requests sent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ads/all_ads_settings.h"
#include "ads/app_open_ad.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/sdk/networks.h"
#include "sdk/sandbox.h"

namespace mf {
namespace {

// Network threads deliver callbacks while the main thread runs frames and screens call the manager.
TEST(AdCallbacks, FiredFromSeveralThreadsWhileFramesRun) {
  engine::World::reset();
  engine::settings::load_text(R"({"ads": {"banner_units": ["b0", "b1"], "rect_banner_units": ["r0", "r1"],
      "interstitial_units": ["i0", "i1", "i2"], "rewarded_unit": "rw", "app_open_units": ["o0", "o1"],
      "video_network_id": "v", "video_placement": "vi", "rewarded_video_placement": "vr"}})",
                              "thread test");
  device::set_memory_mb(4096);
  device::set_online(true);
  device::set_debug_build(true);  // log lines from every thread too
  AllAdsSettings::reset_process_state();
  AppOpenAppAdCode::reset_instance();
  {
    sdk::SandboxConfig config;
    config.automatic = false;
    sdk::Sandbox sandbox(config);
    sdk::install(&sandbox.primary(), &sandbox.video(), &sandbox.analytics());
    auto& world = engine::World::get();
    auto o = GameObject::create("Ads");
    auto m = o->add_component<AllAdsSettings>();
    for (int i = 0; i < 15; ++i) world.frame(1.0 / 60);
    std::string error;
    ASSERT_TRUE(sandbox.fire_primary_init(error)) << error;
    for (int i = 0; i < 70; ++i) world.frame(1.0 / 60);
    m->initMainMenuADs();
    ASSERT_TRUE(sandbox.fire_video_init(true, error)) << error;
    world.frame(1.0 / 60);

    constexpr int kRounds = 60;
    std::atomic<int> closes{0}, accepted{0};
    // A close that lands after its advert was replaced is dropped; the others are logged once.
    const int sink = log::add_sink([&](LogLevel, std::string_view line) {
      // Log lines come from several threads here, so the count is atomic.
      if (line == "InterstitialAd Closed event received") ++accepted;
    });
    // Holds the threads back until all four exist, so their rounds overlap with each other and
    // with the frames below.
    std::atomic<bool> go{false};
    std::vector<std::thread> network;
    network.emplace_back([&] {
      while (!go) std::this_thread::yield();
      std::string e;
      for (int i = 0; i < kRounds; ++i) {
        // Even rounds load the banner and odd ones fail it, 30 of each.
        sandbox.fire_banner(sdk::AdSize::Banner, i % 2 ? sdk::BannerEvent::Failed : sdk::BannerEvent::Loaded,
                            e);
        sandbox.fire_banner(sdk::AdSize::MediumRectangle, sdk::BannerEvent::Loaded, e);
      }
    });
    network.emplace_back([&] {
      while (!go) std::this_thread::yield();
      std::string e;
      for (int i = 0; i < kRounds; ++i) {
        // Only a close the sandbox reports as fired is counted, which makes closes the upper bound
        // for accepted.
        if (sandbox.fire_interstitial(sdk::InterstitialSlot::Main, sdk::InterstitialEvent::Closed, e))
          ++closes;
      }
    });
    network.emplace_back([&] {
      while (!go) std::this_thread::yield();
      std::string e;
      for (int i = 0; i < kRounds; ++i) {
        sandbox.fire_video(sdk::VideoEvent::ShowStart, "vi", sdk::VideoCompletion::Completed, e);
        sandbox.fire_video(sdk::VideoEvent::Loaded, "vr", sdk::VideoCompletion::Completed, e);
        sandbox.fire_rewarded(sdk::RewardedEvent::Opened, e);
        sandbox.fire_app_state(i % 2 ? sdk::AppState::Foreground : sdk::AppState::Background);
      }
    });
    network.emplace_back([&] {
      while (!go) std::this_thread::yield();
      std::string e;
      for (int i = 0; i < kRounds; ++i) {
        sandbox.fire_analytics(true, e);  // only the first finds a check waiting
        sandbox.fire_app_open(sdk::AppOpenEvent::Loaded, e);
      }
    });
    go = true;
    // The screens keep using the manager meanwhile.
    for (int f = 0; f < 400; ++f) {
      world.frame(1.0 / 60);
      // Hiding on every third frame, just before the show, mixes hide-then-show with repeated
      // shows of a banner already asked for.
      if (f % 3 == 0) m->HideBannerAd();
      m->ShowBannerAd(sdk::AdPosition::Top);
      m->ShowRectBannerAd(sdk::AdPosition::BottomLeft);
      m->ShowInterstitialThenVideoAd();
      m->LogEvent("scify_play_btn");
    }
    // Joining first means no network thread can add work during the drain; the limit of 10 frames
    // turns a queue that never empties into a failed check instead of a hang.
    for (auto& t : network) t.join();
    for (int i = 0; i < 10 && sandbox.pending_main_thread() > 0; ++i) world.frame(1.0 / 60);
    EXPECT_EQ(sandbox.pending_main_thread(), 0);

    int requests = 0;
    for (const auto& c : sandbox.calls()) requests += c.name == "primary.interstitial.request" ? 1 : 0;
    // The sink refers to the local accepted counter, so it has to go before this block ends.
    log::remove_sink(sink);
    EXPECT_GT(accepted.load(), 0);
    EXPECT_LE(accepted.load(), closes.load());
    // The 1 is the request that no close caused: with 12 accepted closes, 13 requests are
    // expected.
    EXPECT_EQ(requests, 1 + accepted.load()) << "every accepted close asks for the next interstitial once";
    EXPECT_EQ(m->dependency_status(), sdk::DependencyStatus::Available);
    // The installed pointers lead into the local sandbox, so they are cleared before it is
    // destroyed.
    sdk::install(nullptr, nullptr, nullptr);
  }
  engine::World::reset();
  AllAdsSettings::reset_process_state();
  AppOpenAppAdCode::reset_instance();
}

}  // namespace
}  // namespace mf
