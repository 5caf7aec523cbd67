/*
 * Drives the show and hide calls of the ad manager's two banner kinds and compares them with the
 * calls the sandbox network recorded. Tests mostly begin with boot(), which leaves one standard
 * and one rectangle banner requested but not loaded; load_banner() then reports the outcome. A
 * hide replaces the view and moves to the next unit id, while a show depends on a loaded flag that
 * outlives the replaced view.
 */
#include <thread>

#include "ads/hide_show_banner.h"
#include "ads_fixture.h"

namespace mf::test {
namespace {

using Banners = AdsTest;

// Steps no frame, unlike the fixture's fire(): the tests expect the loaded flag to follow the
// event at once. A failed assertion leaves this helper but not the calling test.
void load_banner(AdsTest& t, sdk::AdSize size, sdk::BannerEvent e = sdk::BannerEvent::Loaded) {
  std::string error;
  ASSERT_TRUE(t.sandbox_->fire_banner(size, e, error)) << error;
}

// The start-up request takes index 0 and a hide destroys the view and requests the other index, so
// three hides give 0, 1, 0, 1 and three destroys.
TEST_F(Banners, EachHideRefreshesWithTheOtherUnitId) {
  AllAdsSettings& m = boot();
  m.HideBannerAd();
  m.HideBannerAd();
  m.HideBannerAd();
  EXPECT_EQ(units("primary.banner.request"), (std::vector<std::string>{"ban-0", "ban-1", "ban-0", "ban-1"}));
  EXPECT_EQ(count("primary.banner.destroy"), 3);
  // The rectangle has its own rotation: three standard hides have not moved it, so its first hide
  // asks for rect-1.
  m.HideRectBannerAd();
  EXPECT_EQ(units("primary.rect.request"), (std::vector<std::string>{"rect-0", "rect-1"}));
}

TEST_F(Banners, ShowNeedsALoadedBannerAndAConnection) {
  AllAdsSettings& m = make();
  m.ShowBannerAd(sdk::AdPosition::Top);  // before the network started: nothing, no failure
  EXPECT_EQ(count("primary.banner.show"), 0);
  seconds(0.2);
  fire([&](std::string& e) { return sandbox_->fire_primary_init(e); });
  seconds(1.1);
  m.ShowBannerAd(sdk::AdPosition::Top);
  EXPECT_EQ(count("primary.banner.show"), 0) << "not loaded yet";
  load_banner(*this, sdk::AdSize::Banner, sdk::BannerEvent::Failed);
  m.ShowBannerAd(sdk::AdPosition::Top);
  EXPECT_EQ(count("primary.banner.show"), 0) << "failed";
  EXPECT_EQ(count("primary.banner.request"), 1) << "a failed banner is not requested again";
  // The same view reports success after its failure, which is enough to make it showable without a
  // new request.
  load_banner(*this, sdk::AdSize::Banner);
  device::set_online(false);
  m.ShowBannerAd(sdk::AdPosition::Top);
  EXPECT_EQ(count("primary.banner.show"), 0) << "offline";
  device::set_online(true);
  m.ShowBannerAd(sdk::AdPosition::Top);
  EXPECT_EQ(count("primary.banner.show"), 1);
}

TEST_F(Banners, ShowRightAfterHideShowsTheFreshBannerBeforeItLoads) {
  AllAdsSettings& m = boot();
  load_banner(*this, sdk::AdSize::MediumRectangle);
  m.HideRectBannerAd();
  EXPECT_TRUE(m.rect_banner_loaded()) << "the flag keeps the previous banner's result";
  m.ShowRectBannerAd(sdk::AdPosition::BottomLeft);
  EXPECT_EQ(count("primary.rect.show"), 1);
}

// With no view the hide must leave the counter alone as well, or the first real request would
// start on the second unit id.
TEST_F(Banners, HideWithoutABannerRequestsNothing) {
  AllAdsSettings& m = make();
  m.HideBannerAd();
  EXPECT_EQ(count("primary.banner.request"), 0);
  EXPECT_EQ(m._bannerCount, 0);
}

TEST_F(Banners, ShowPositionMovesTheBannerButNotTheCreationPosition) {
  AllAdsSettings& m = boot();
  load_banner(*this, sdk::AdSize::Banner);
  m.ShowBannerAd(sdk::AdPosition::Bottom);
  EXPECT_EQ(m.bannerAdPosition, static_cast<int>(sdk::AdPosition::Top));
  // A bad position from scene data is a configuration error: the engine's boundary logs it.
  EXPECT_THROW(m.ShowBannerAd(99), ConfigError);
  EXPECT_EQ(count("primary.banner.show"), 1);
}

TEST_F(Banners, CallbackOfAReplacedBannerChangesNothing) {
  AllAdsSettings& m = boot();
  // Holding the old view lets its callback run after the manager has moved on to a new one.
  auto old = m.bannerView;
  m.HideBannerAd();
  load_banner(*this, sdk::AdSize::Banner);
  // The late failure comes from another thread, and the join makes it finish before the check. It
  // must not clear the flag that the new banner has just set.
  std::thread late([&] { old->OnBannerAdLoadFailed(sdk::AdError{"late"}); });
  late.join();
  EXPECT_TRUE(m.banner_loaded());
}

TEST_F(Banners, PlacementHandlers) {
  AllAdsSettings& m = boot();
  load_banner(*this, sdk::AdSize::Banner);
  load_banner(*this, sdk::AdSize::MediumRectangle);
  auto o = GameObject::create("Buttons");
  auto h = o->add_component<HideShowBannerF>();
  // Drops the start-up requests, so the lists below start at index 1.
  sandbox_->clear_calls();
  h->showbannermainmenu();
  EXPECT_TRUE(sandbox_->calls().empty());
  h->showbannerHideRectanglemainmenu();
  EXPECT_EQ(units("primary.rect.request"), std::vector<std::string>{"rect-1"});
  EXPECT_EQ(count("primary.banner.request"), 0);
  h->hidebannerGP();
  EXPECT_EQ(units("primary.banner.request"), std::vector<std::string>{"ban-1"});
  EXPECT_EQ(units("primary.rect.request"), (std::vector<std::string>{"rect-1", "rect-0"}));
  // The rectangle was replaced twice without a new load event; the show still goes through because
  // the flag from the first load is kept.
  h->hidebannerShowRectanglemainmenu();
  EXPECT_EQ(count("primary.rect.show"), 1);
  EXPECT_EQ(count("primary.banner.show"), 0);
  (void)m;
}

}  // namespace
}  // namespace mf::test
