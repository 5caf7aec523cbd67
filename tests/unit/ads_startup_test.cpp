/*
 * Follows the manager from creation to the end of its staged start-up, under different memory
 * sizes, connections, build types and settings. The sequence is a short delay, the primary
 * network's initialisation, its callback, then spaced requests that end with analytics. Tests cut
 * or bend one step of it and check what still happens. Where boot() would hide the step of
 * interest, they call make() and seconds() and fire the initialisation themselves.
 */
#include <optional>

#include "ads_fixture.h"

namespace mf::test {
namespace {

using Startup = AdsTest;

TEST_F(Startup, StagedRequestsFollowInitialisationInOrder) {
  make();
  seconds(0.05);
  EXPECT_EQ(count("primary.init"), 0) << "the network starts 0.1 s after start";
  // Three frames have passed and six more bring the run to 0.15 s, beyond the 0.1 s delay.
  seconds(0.1);
  ASSERT_EQ(count("primary.init"), 1);
  fire([&](std::string& e) { return sandbox_->fire_primary_init(e); });
  // The callback alone must request nothing; the first banner comes after a further pause.
  seconds(0.1);
  EXPECT_EQ(count("primary.banner.request"), 0);
  seconds(1.1);
  // Name and unit are joined into one string, so a single comparison covers both the order and the
  // id. A hide follows directly after the request of either banner, so no banner appears before a
  // show call.
  std::vector<std::string> order;
  for (const auto& c : sandbox_->calls()) order.push_back(c.name + (c.unit.empty() ? "" : " " + c.unit));
  const std::vector<std::string> want = {"primary.init",
                                         "primary.banner.request ban-0",
                                         "primary.banner.hide",
                                         "primary.rect.request rect-0",
                                         "primary.rect.hide",
                                         "primary.interstitial.request int-0",
                                         "primary.appopen.load open-0",
                                         "analytics.init"};
  // The app-open unit is drawn at random between the two production ids.
  ASSERT_EQ(order.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    // rfind with position 0 tests for a prefix, so this entry's place is checked but not which of
    // its ids was drawn.
    if (want[i].rfind("primary.appopen.load", 0) == 0) {
      EXPECT_EQ(order[i].rfind("primary.appopen.load open-", 0), 0u) << order[i];
    } else {
      EXPECT_EQ(order[i], want[i]);
    }
  }
}

// The cases sit on both sides of the limits. Texture reduction is 3 below 1200 MB, 2 from 1200 to
// 2499 and 1 above 2500, while exactly 2500 falls between the conditions and changes nothing. The
// primary network needs more than 1000 MB.
TEST_F(Startup, MemoryGates) {
  struct Case {
    int mb;
    int texture;  // -1: left as it was
    bool primary;
  };
  const Case cases[] = {{900, 3, false}, {1000, 3, false}, {1001, 3, true},  {1199, 3, true},
                        {1200, 2, true}, {2499, 2, true},  {2500, -1, true}, {2501, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mb);
    // The manager starts once per process state, so a case needs a full reset. Tearing down first
    // matches the SetUp() that has already run, and the last SetUp() is matched by the framework's
    // TearDown().
    TearDown();
    SetUp();
    device::set_memory_mb(c.mb);
    // A known start value makes the untouched case readable as 0.
    quality::set_texture_reduction(0);
    make();
    seconds(0.3);
    EXPECT_EQ(quality::texture_reduction(), c.texture < 0 ? 0 : c.texture);
    EXPECT_EQ(quality::pixel_light_count(), 0);
    EXPECT_EQ(sandbox_->called("primary.init"), c.primary);
  }
}

// The connection is checked once at launch, and coming back online does not start the primary
// network later. The show calls below must cope with banners and interstitials that were never
// created.
TEST_F(Startup, OfflineAtLaunchKeepsThePrimaryNetworkOffForTheRun) {
  device::set_online(false);
  AllAdsSettings& m = make();
  seconds(0.5);
  device::set_online(true);
  seconds(2);
  EXPECT_TRUE(sandbox_->calls().empty());
  m.ShowBannerAd(sdk::AdPosition::Top);
  m.ShowInterstitialThenVideoAd();
  m.LogEvent("scify_play_btn");  // analytics never started, yet events are sent
  EXPECT_FALSE(sandbox_->called("analytics.init"));
  EXPECT_EQ(sandbox_->events(), std::vector<std::string>{"scify_play_btn"});
  // The menu, online now, still starts the rewarded advert and the video network.
  m.initMainMenuADs();
  EXPECT_EQ(units("primary.rewarded.request"), std::vector<std::string>{"rew-0"});
  EXPECT_EQ(units("video.init"), std::vector<std::string>{"video-app"});
}

TEST_F(Startup, SecondManagerIsDestroyedAndTheFirstStays) {
  AllAdsSettings& first = make("First");
  auto second = GameObject::create("Second");
  second->add_component<AllAdsSettings>();
  // Gives the second manager frames in which to start, notice the existing instance and have its
  // object destroyed.
  frames(2);
  EXPECT_EQ(AllAdsSettings::Instance.get(), &first);
  EXPECT_TRUE(second->destroyed());
  seconds(0.3);
  // One initialisation shows that the duplicate did not start the network before it went.
  EXPECT_EQ(count("primary.init"), 1);
}

TEST_F(Startup, DebugBuildUsesTestIdsAndWritesLogs) {
  device::set_debug_build(true);
  AllAdsSettings& m = boot();
  EXPECT_TRUE(m.isTestAds);
  EXPECT_TRUE(m.isShowLogs);
  const auto ids = sandbox_->primary().test_ids();
  EXPECT_EQ(units("primary.banner.request"), std::vector<std::string>{ids.banner});
  EXPECT_EQ(units("primary.interstitial.request"), std::vector<std::string>{ids.interstitial});
  EXPECT_EQ(units("primary.appopen.load"), std::vector<std::string>{ids.app_open});
  // The splash and rewarded ids are read from the fields, because the start-up requests neither of
  // those ads.
  EXPECT_EQ(m.interstitialAdUnitIdSplash, ids.interstitial);
  EXPECT_EQ(m.rewardedAdUnitId, ids.rewarded);
  EXPECT_TRUE(logged("Initialization complete."));
  EXPECT_TRUE(logged("loading interstitial ad requested"));
}

TEST_F(Startup, ReleaseBuildOverwritesTheEditorLogAndTestFlags) {
  // The fixture sets a release build, so both flags must come out false and the production ids
  // must be used.
  AllAdsSettings& m = boot();
  EXPECT_FALSE(m.isShowLogs);
  EXPECT_FALSE(m.isTestAds);
  EXPECT_EQ(units("primary.banner.request"), std::vector<std::string>{"ban-0"});
  EXPECT_FALSE(logged("Initialization complete."));
  EXPECT_TRUE(quality::never_sleep());
}

TEST_F(Startup, InitialisationThatThrowsIsLoggedEvenInRelease) {
  // Forwards to the real sandbox network except for Initialize, so the failure is confined to that
  // one call.
  struct Throwing : sdk::PrimaryAdNetwork {
    sdk::PrimaryAdNetwork& real;
    explicit Throwing(sdk::PrimaryAdNetwork& r) : real(r) {}
    void Initialize(std::function<void(const sdk::InitializationStatus&)>) override {
      // The text starts with a colon because the manager appends it directly to "Exception
      // Generated".
      throw std::runtime_error(": no network service");
    }
    std::shared_ptr<sdk::BannerView> CreateBannerView(const std::string& u, sdk::AdSize s,
                                                      sdk::AdPosition p) override {
      return real.CreateBannerView(u, s, p);
    }
    std::shared_ptr<sdk::InterstitialAd> CreateInterstitialAd(const std::string& u,
                                                              sdk::InterstitialSlot s) override {
      return real.CreateInterstitialAd(u, s);
    }
    std::shared_ptr<sdk::RewardedAd> CreateRewardedAd(const std::string& u) override {
      return real.CreateRewardedAd(u);
    }
    void LoadAppOpenAd(const std::string& u, sdk::ScreenOrientation o, const sdk::AdRequest& r,
                       AppOpenLoaded d) override {
      real.LoadAppOpenAd(u, o, r, std::move(d));
    }
    void RunOnMainThread(std::function<void()> w) override { real.RunOnMainThread(std::move(w)); }
    sdk::TestUnitIds test_ids() const override { return real.test_ids(); }
  } throwing(sandbox_->primary());
  sdk::install(&throwing, &sandbox_->video(), &sandbox_->analytics());
  make();
  // 2 s is longer than the whole normal start-up, so missing analytics means the sequence stopped,
  // not that it was still waiting.
  seconds(2);
  EXPECT_TRUE(logged("Exception Generated: no network service"));
  EXPECT_FALSE(sandbox_->called("analytics.init"));
  // throwing is a local object, so the installed pointer is replaced before it goes out of scope.
  sdk::install(&sandbox_->primary(), &sandbox_->video(), &sandbox_->analytics());
}

TEST_F(Startup, AppStateMutesAndRestoresSound) {
  boot();
  sandbox_->fire_app_state(sdk::AppState::Background);
  // The state change is handled in the next frame, as with the other network events.
  frames(1);
  EXPECT_EQ(quality::global_volume(), 0.0f);
  sandbox_->fire_app_state(sdk::AppState::Foreground);
  frames(1);
  EXPECT_EQ(quality::global_volume(), 1.0f);
}

// Each list of banners or interstitials is one usable id short: one of two, one of two because the
// empty string does not count, and two of three.
class ShortLists : public AdsTest {
  std::string settings_text() const override {
    return R"({"ads": {"banner_units": ["only-one"], "rect_banner_units": ["r0", ""],
               "interstitial_units": ["i0", "i1"], "rewarded_unit": "rew-0",
               "app_open_units": ["open-0", "open-1"]}})";
  }
};

// A short list switches its ad kind off completely; the valid ids in it are not requested either.
// The reports appear in a release build too, as soon as the manager is made.
TEST_F(ShortLists, AreReportedAtWakeAndNothingIndexesPastThem) {
  AllAdsSettings& m = make();
  EXPECT_TRUE(logged("BannerAdUnitId (settings ads.banner_units) holds 1 usable unit ids of the 2 needed"));
  EXPECT_TRUE(logged("RectBannerAdUnitId (settings ads.rect_banner_units) holds 1 usable unit ids"));
  EXPECT_TRUE(
      logged("interstitialAdUnitIdWinLose1 (settings ads.interstitial_units) holds 2 usable unit ids"));
  seconds(0.2);
  fire([&](std::string& e) { return sandbox_->fire_primary_init(e); });
  seconds(1.2);
  // These calls would normally pick an id or use an ad, so they exercise the code that could index
  // past the end of a list.
  m.HideBannerAd();
  m.HideRectBannerAd();
  m.ShowInterstitialThenVideoAd();
  EXPECT_EQ(count("primary.banner.request"), 0);
  EXPECT_EQ(count("primary.rect.request"), 0);
  EXPECT_EQ(count("primary.interstitial.request"), 0);
  EXPECT_TRUE(sandbox_->called("analytics.init")) << "the rest of the start-up goes on";
}

}  // namespace
}  // namespace mf::test
