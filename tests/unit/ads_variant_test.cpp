/*
 * Checks AllAdsSettingsxyz, a second manager with its own ids, memory limits and simpler rules, on
 * the same fixture. It starts its network at wake, so up() needs a single frame where the other
 * manager needs boot(). The tests mostly assert the differences: hiding keeps the banner, failed
 * loads are not retried, showing needs no connection, and the chain tries video first.
 */
#include "ads/all_ads_settings_xyz.h"
#include "ads_fixture.h"

namespace mf::test {
namespace {

class Variant : public AdsTest {
 public:
  // This manager has static state of its own, which the base fixture does not reset.
  void TearDown() override {
    AllAdsSettingsxyz::reset_process_state();
    AdsTest::TearDown();
  }
  AllAdsSettingsxyz& up() {
    auto& v = make<AllAdsSettingsxyz>("Variant");
    frames(1);
    return v;
  }
};

// At 601 MB the loading and menu ads are requested but the rewarded ad and the video network are
// not; 1201 MB is enough for both.
TEST_F(Variant, RequestsByMemory) {
  struct Case {
    int mb;
    bool loading, menu, rewarded;
  };
  for (const Case c :
       {Case{600, false, false, false}, Case{601, true, true, false}, Case{1201, true, true, true}}) {
    SCOPED_TRACE(c.mb);
    // Starts a new run for the case, since the once-per-run state would block the second and third
    // managers.
    TearDown();
    SetUp();
    device::set_memory_mb(c.mb);
    AllAdsSettingsxyz& v = up();
    EXPECT_TRUE(sandbox_->called("primary.init")) << "the network starts at wake, whatever the memory";
    EXPECT_TRUE(sandbox_->called("analytics.init"));
    EXPECT_EQ(sandbox_->called("primary.splash.request", "splash-0"), c.loading);
    EXPECT_EQ(sandbox_->called("primary.banner.request", "v-ban"), c.loading);
    v.initMainMenuADs();
    // The repeated call must add nothing: the rectangle count below stays at 1.
    v.initMainMenuADs();
    EXPECT_EQ(count("primary.rect.request"), c.menu ? 1 : 0);
    EXPECT_EQ(sandbox_->called("primary.interstitial.request", "v-int"), c.menu);
    EXPECT_EQ(sandbox_->called("primary.rewarded.request"), c.rewarded);
    EXPECT_EQ(sandbox_->called("video.init"), c.rewarded);
  }
}

// The three sizes show three levels: 1100 MB gives reduction 3 and a lower resolution, 2048 MB
// gives 2, and 2049 MB leaves both settings alone.
TEST_F(Variant, QualityByMemory) {
  device::set_memory_mb(1100);
  up();
  EXPECT_EQ(quality::texture_reduction(), 3);
  // Stops the test here if no resolution was requested, before the optional is dereferenced.
  ASSERT_TRUE(quality::requested_resolution().has_value());
  EXPECT_EQ(quality::requested_resolution()->width, 854);
  EXPECT_EQ(quality::requested_resolution()->height, 480);
  TearDown();
  SetUp();
  device::set_memory_mb(2048);
  up();
  EXPECT_EQ(quality::texture_reduction(), 2);
  TearDown();
  SetUp();
  device::set_memory_mb(2049);
  up();
  EXPECT_EQ(quality::texture_reduction(), 0);
  EXPECT_FALSE(quality::requested_resolution().has_value());
}

TEST_F(Variant, HideOnlyHidesAndShowNeedsNoConnection) {
  AllAdsSettingsxyz& v = up();
  fire([&](std::string& e) {
    return sandbox_->fire_banner(sdk::AdSize::Banner, sdk::BannerEvent::Loaded, e);
  });
  EXPECT_TRUE(v.isBannerAdLoaded);
  // Kept to prove that the same view is there after hide and show. With one request and no
  // destroy, hiding costs no new load.
  auto banner = v.bannerView;
  v.HideBannerAd();
  device::set_online(false);
  v.ShowBannerAd(static_cast<int>(sdk::AdPosition::Top));
  EXPECT_EQ(v.bannerView, banner);
  EXPECT_EQ(count("primary.banner.request"), 1);
  EXPECT_EQ(count("primary.banner.destroy"), 0);
  EXPECT_EQ(count("primary.banner.show"), 1);
}

TEST_F(Variant, NoRetryOnFailedLoadAndTheSameIdAfterClose) {
  AllAdsSettingsxyz& v = up();
  v.initMainMenuADs();
  auto fire_main = [&](sdk::InterstitialEvent e) {
    fire([&](std::string& err) { return sandbox_->fire_interstitial(sdk::InterstitialSlot::Main, e, err); });
  };
  fire_main(sdk::InterstitialEvent::FailedToLoad);
  // 3 s is well past the 1 s after which the other manager retries its first failed load.
  seconds(3);
  EXPECT_EQ(count("primary.interstitial.request"), 1);
  fire_main(sdk::InterstitialEvent::Opened);
  EXPECT_FALSE(AllAdsSettings::_AdShownCheckForAppOpen) << "the variant has no app-open guard";
  // There is a single interstitial id and no rotation, so the request after a close repeats v-int.
  fire_main(sdk::InterstitialEvent::Closed);
  EXPECT_EQ(units("primary.interstitial.request"), (std::vector<std::string>{"v-int", "v-int"}));
}

TEST_F(Variant, VideoFirstChainAndItsLogLinesInEveryBuild) {
  device::set_debug_build(true);
  AllAdsSettingsxyz& v = up();
  EXPECT_TRUE(v.isTestAds);
  v.initMainMenuADs();
  fire([&](std::string& e) { return sandbox_->fire_video_init(true, e); });
  fire([&](std::string& e) {
    return sandbox_->fire_video(sdk::VideoEvent::Loaded, "vid-int", sdk::VideoCompletion::Completed, e);
  });
  fire([&](std::string& e) {
    return sandbox_->fire_interstitial(sdk::InterstitialSlot::Main, sdk::InterstitialEvent::Loaded, e);
  });
  // Both ads are ready, so the first press shows that video has priority. It uses up the video's
  // loaded flag, and the second press reaches the primary interstitial.
  v.ShowVideoThenInterstitialAd();
  EXPECT_EQ(count("video.show.vid-int"), 1);
  EXPECT_EQ(count("primary.interstitial.show"), 0);
  v.ShowVideoThenInterstitialAd();
  EXPECT_EQ(count("primary.interstitial.show"), 1);
  EXPECT_TRUE(logged("Init Success"));
}

}  // namespace
}  // namespace mf::test
