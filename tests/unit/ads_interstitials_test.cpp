/*
 * Covers the interstitial paths: unit rotation, retry after failed loads, the guard that holds
 * back app-open ads, and the chain that tries the primary network before the video network. Events
 * are fired by hand with fire_main() and start_video(), and the recorded requests, shows and loads
 * tell which path the manager took. Flags such as _AdShownCheckForAppOpen are static, so they are
 * read from the class and rely on the fixture's reset.
 */
#include "ads_fixture.h"

namespace mf::test {
namespace {

using Interstitials = AdsTest;
using sdk::InterstitialEvent;

// Goes through the fixture's fire(), so the manager's reaction has run by the time this returns.
void fire_main(AdsTest& t, InterstitialEvent e) {
  t.fire(
      [&](std::string& err) { return t.sandbox_->fire_interstitial(sdk::InterstitialSlot::Main, e, err); });
}

// Brings both video placements to loaded. The order matters: the menu start initialises the
// network, its success makes the manager request the two loads, and the Loaded events answer them.
// It needs a connection and enough memory for the menu start.
void start_video(AdsTest& t, AllAdsSettings& m) {
  m.initMainMenuADs();
  t.fire([&](std::string& e) { return t.sandbox_->fire_video_init(true, e); });
  t.fire([&](std::string& e) {
    return t.sandbox_->fire_video(sdk::VideoEvent::Loaded, "vid-int", sdk::VideoCompletion::Completed, e);
  });
  t.fire([&](std::string& e) {
    return t.sandbox_->fire_video(sdk::VideoEvent::Loaded, "vid-rew", sdk::VideoCompletion::Completed, e);
  });
}

// int-0 serves the first request and is then left out: after index 2 the rotation returns to 1,
// not 0. One start-up request and five closes give six requests and five destroyed ads.
TEST_F(Interstitials, FiveClosesRotateUnitIdsBackToTheSecond) {
  boot();
  for (int i = 0; i < 5; ++i) fire_main(*this, InterstitialEvent::Closed);
  EXPECT_EQ(units("primary.interstitial.request"),
            (std::vector<std::string>{"int-0", "int-1", "int-2", "int-1", "int-2", "int-1"}));
  EXPECT_EQ(count("primary.interstitial.destroy"), 5);
}

TEST_F(Interstitials, FailedLoadsRetryWithBackOffAndTheSameUnit) {
  AllAdsSettings& m = boot();
  fire_main(*this, InterstitialEvent::FailedToLoad);
  EXPECT_EQ(count("primary.interstitial.request"), 1) << "no retry at once";
  // The first wait is 1 s; 1.05 s runs just past it. The unit id stays int-0 because a failed load
  // does not move the rotation.
  seconds(1.05);
  EXPECT_EQ(units("primary.interstitial.request"), (std::vector<std::string>{"int-0", "int-0"}));
  fire_main(*this, InterstitialEvent::FailedToLoad);
  seconds(1.5);
  EXPECT_EQ(count("primary.interstitial.request"), 2) << "the second wait is 2 s";
  // 1.5 s and 0.6 s add up to 2.1 s, just past the second wait.
  seconds(0.6);
  EXPECT_EQ(count("primary.interstitial.request"), 3);
  // 61 s is longer than the 60 s cap, so the retry has gone out before the next failure is fired.
  // Ten failures in total are enough to reach the cap.
  for (int i = 0; i < 8; ++i) {
    fire_main(*this, InterstitialEvent::FailedToLoad);
    seconds(61);
  }
  EXPECT_EQ(m.interstitial_retry_delay(), 60.0);
  fire_main(*this, InterstitialEvent::Loaded);
  EXPECT_EQ(m.interstitial_retry_delay(), 1.0) << "a load resets the back-off";
  // No frames beyond the one in fire() are stepped, so this request cannot come from a delayed
  // retry. The id is still int-0, as no ad has been closed.
  fire_main(*this, InterstitialEvent::FailedToShow);
  EXPECT_EQ(units("primary.interstitial.request").back(), "int-0") << "a failed show asks again at once";
}

TEST_F(Interstitials, OpeningSetsTheAppOpenGuardAndTheNextRequestClearsIt) {
  boot();
  fire_main(*this, InterstitialEvent::Loaded);
  fire_main(*this, InterstitialEvent::Opened);
  EXPECT_TRUE(AllAdsSettings::_AdShownCheckForAppOpen);
  // A close leads straight to the next request, which resets the guard, so app-open ads are
  // possible again.
  fire_main(*this, InterstitialEvent::Closed);
  EXPECT_FALSE(AllAdsSettings::_AdShownCheckForAppOpen);
}

// Both networks have an ad ready here, so the outcome shows the priority and not mere
// availability.
TEST_F(Interstitials, ChainPrefersALoadedPrimaryInterstitial) {
  AllAdsSettings& m = boot();
  start_video(*this, m);
  fire_main(*this, InterstitialEvent::Loaded);
  m.ShowInterstitialThenVideoAd();
  EXPECT_EQ(count("primary.interstitial.show"), 1);
  EXPECT_FALSE(sandbox_->called("video.show.vid-int"));
}

TEST_F(Interstitials, ChainFallsBackToTheVideoPlacementOnce) {
  device::set_online(false);
  // Without a primary interstitial the chain has to take its second branch. The menu start checks
  // the connection for itself, so the video network can still come up later.
  AllAdsSettings& m = make();  // offline at launch: the primary network never starts
  seconds(0.5);
  device::set_online(true);
  start_video(*this, m);
  EXPECT_EQ(m.interstitial, nullptr);
  m.ShowInterstitialThenVideoAd();
  // The first show uses up the loaded flag, so an immediate second press does nothing.
  m.ShowInterstitialThenVideoAd();
  EXPECT_EQ(count("video.show.vid-int"), 1);
  fire([&](std::string& e) {
    return sandbox_->fire_video(sdk::VideoEvent::ShowStart, "vid-int", sdk::VideoCompletion::Completed, e);
  });
  EXPECT_TRUE(AllAdsSettings::_AdShownCheckForAppOpen);
  fire([&](std::string& e) {
    return sandbox_->fire_video(sdk::VideoEvent::ShowComplete, "vid-int", sdk::VideoCompletion::Completed, e);
  });
  EXPECT_FALSE(AllAdsSettings::_AdShownCheckForAppOpen);
  EXPECT_EQ(count("video.load.vid-int"), 1) << "a watched video interstitial is not loaded again";
  // This show works without another load, since ShowStart set the flag and ShowComplete did not
  // clear it.
  m.ShowInterstitialThenVideoAd();
  EXPECT_EQ(count("video.show.vid-int"), 2) << "the show start set the flag again";
  fire([&](std::string& e) {
    return sandbox_->fire_video(sdk::VideoEvent::ShowComplete, "vid-int", sdk::VideoCompletion::Skipped, e);
  });
  EXPECT_EQ(count("video.load.vid-int"), 2) << "a skipped one is";
}

TEST_F(Interstitials, ChainNeedsMemoryAndConnectionButTheMainShowDoesNot) {
  // The primary network needs more than 1000 MB to start, so the run begins at 1001 and drops to
  // 1000 once the ad is loaded. That isolates the chain's own memory check.
  device::set_memory_mb(1001);
  AllAdsSettings& m = boot();
  fire_main(*this, InterstitialEvent::Loaded);
  device::set_memory_mb(1000);
  m.ShowInterstitialThenVideoAd();
  EXPECT_EQ(count("primary.interstitial.show"), 0);
  // The direct show skips the memory check and succeeds at 1000 MB.
  m.ShowInterstitialAd2();
  EXPECT_EQ(count("primary.interstitial.show"), 1);
  device::set_online(false);
  // Loading again makes the connection the one thing missing, and the direct show then does
  // nothing either.
  fire_main(*this, InterstitialEvent::Loaded);
  m.ShowInterstitialAd2();
  EXPECT_EQ(count("primary.interstitial.show"), 1);
}

// No frame is stepped, so the staged start-up cannot add a request. The offline attempt must leave
// the flag unset, or the later one would be ignored.
TEST_F(Interstitials, GamePlayStartRequestsOncePerRunAndWaitsForAConnection) {
  AllAdsSettings& m = make();
  device::set_online(false);
  m.InitGamePlayStartADs();
  EXPECT_FALSE(AllAdsSettings::gamePlayAdsInitOnce);
  device::set_online(true);
  m.InitGamePlayStartADs();
  m.InitGamePlayStartADs();
  EXPECT_EQ(count("primary.interstitial.request"), 1);
}

TEST_F(Interstitials, UnknownPlacementAndFailuresChangeNoFlag) {
  // The manager writes these log lines in debug builds, so the build type is set before it is
  // made.
  device::set_debug_build(true);
  AllAdsSettings& m = boot();
  m.initMainMenuADs();
  fire([&](std::string& e) { return sandbox_->fire_video_init(true, e); });
  fire([&](std::string& e) {
    return sandbox_->fire_video(sdk::VideoEvent::Loaded, "bogus", sdk::VideoCompletion::Completed, e);
  });
  fire([&](std::string& e) {
    return sandbox_->fire_video(sdk::VideoEvent::LoadFailed, "vid-int", sdk::VideoCompletion::Completed, e);
  });
  EXPECT_FALSE(m.interstitialVideoBool);
  EXPECT_FALSE(m.rewardedVideoBool);
  EXPECT_TRUE(logged("OnVideoAdLoaded: \"bogus\" is not one of this game's placements; ignored"));
  EXPECT_TRUE(logged("Load Failed: [NO_FILL:vid-int] No fill for vid-int"));
  // One load from the initialisation and none after the failure: the video placement has no retry.
  EXPECT_EQ(count("video.load.vid-int"), 1);
}

// A second request destroys the ad it replaces. Closing the splash ad asks for no new one, unlike
// a close in the main slot.
TEST_F(Interstitials, SplashInterstitialOnlyLogs) {
  device::set_debug_build(true);
  AllAdsSettings& m = boot();
  m.RequestSplashInterstitialAd();
  m.RequestSplashInterstitialAd();
  EXPECT_EQ(count("primary.splash.request"), 2);
  EXPECT_EQ(count("primary.splash.destroy"), 1);
  fire([&](std::string& e) {
    return sandbox_->fire_interstitial(sdk::InterstitialSlot::Splash, InterstitialEvent::Closed, e);
  });
  EXPECT_TRUE(logged("InterstitialAdSplash Closed event received"));
  EXPECT_EQ(count("primary.splash.request"), 2);
}

}  // namespace
}  // namespace mf::test
