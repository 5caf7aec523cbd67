/*
 * Checks when an app-open advert is shown, dropped or loaded again. The tests feed advert events
 * to the sandbox, move the clock, send the app away and back, and count the show, load and destroy
 * calls that result.
 */
#include "ads_fixture.h"

namespace mf::test {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

class AppOpen : public AdsTest {
 public:
  void open(sdk::AppOpenEvent e) {
    fire([&](std::string& err) { return sandbox_->fire_app_open(e, err); });
  }
  // Runs a frame after each state, so the move to the background has its own frame before the
  // return is sent.
  void foreground() {
    sandbox_->fire_app_state(sdk::AppState::Background);
    frames(1);
    sandbox_->fire_app_state(sdk::AppState::Foreground);
    frames(1);
  }
};

TEST_F(AppOpen, ShownUpToFourHoursAfterItLoaded) {
  boot();
  open(sdk::AppOpenEvent::Loaded);
  ASSERT_TRUE(AppOpenAppAdCode::Instance().IsAdAvailable());
  clock::advance(hours(3) + minutes(59));
  foreground();
  EXPECT_EQ(count("primary.appopen.show"), 1);
}

// The limit is exclusive: 3 h 59 min still shows, 4 h does not. The load count stays at the one
// from boot, so coming back does not replace the expired advert.
TEST_F(AppOpen, AtFourHoursNothingIsShownOrLoaded) {
  boot();
  open(sdk::AppOpenEvent::Loaded);
  clock::advance(hours(4));
  foreground();
  EXPECT_EQ(count("primary.appopen.show"), 0);
  EXPECT_EQ(count("primary.appopen.load"), 1);
}

TEST_F(AppOpen, NoShowJustAfterAFullScreenAdvert) {
  boot();
  open(sdk::AppOpenEvent::Loaded);
  fire([&](std::string& e) {
    return sandbox_->fire_interstitial(sdk::InterstitialSlot::Main, sdk::InterstitialEvent::Opened, e);
  });
  foreground();
  EXPECT_EQ(count("primary.appopen.show"), 0);
  fire([&](std::string& e) {
    return sandbox_->fire_interstitial(sdk::InterstitialSlot::Main, sdk::InterstitialEvent::Closed, e);
  });
  // The earlier return used nothing up: once the interstitial has closed, the same loaded advert
  // is shown.
  foreground();
  EXPECT_EQ(count("primary.appopen.show"), 1);
}

TEST_F(AppOpen, OneAtATimeThenDismissedAndLoadedAgain) {
  device::set_debug_build(true);
  boot();
  open(sdk::AppOpenEvent::Loaded);
  foreground();
  open(sdk::AppOpenEvent::Presented);
  open(sdk::AppOpenEvent::Paid);
  // A second return while the advert is on screen must leave the show count at one.
  foreground();
  EXPECT_EQ(count("primary.appopen.show"), 1);
  EXPECT_TRUE(logged("Received paid event. (currency: USD, value: 1500"));
  open(sdk::AppOpenEvent::Dismissed);
  EXPECT_EQ(count("primary.appopen.destroy"), 1);
  EXPECT_EQ(count("primary.appopen.load"), 2);
  EXPECT_FALSE(AppOpenAppAdCode::Instance().isShowingAd);
  // The second load has only been requested, and no Loaded event has come for it yet.
  EXPECT_FALSE(AppOpenAppAdCode::Instance().IsAdAvailable());
}

TEST_F(AppOpen, FailedPresentationDropsTheAdvertAndLoadsAnother) {
  boot();
  open(sdk::AppOpenEvent::Loaded);
  foreground();
  open(sdk::AppOpenEvent::FailedToPresent);
  // Unlike a dismissal, a failed presentation makes no destroy call, though it too asks for a new
  // advert.
  EXPECT_EQ(count("primary.appopen.destroy"), 0);
  EXPECT_EQ(count("primary.appopen.load"), 2);
}

// The single load is the one from boot, so returning to the app does not retry after a failure.
TEST_F(AppOpen, AfterALoadFailureNoneForTheRun) {
  boot();
  open(sdk::AppOpenEvent::LoadFailed);
  foreground();
  EXPECT_EQ(count("primary.appopen.show"), 0);
  EXPECT_EQ(count("primary.appopen.load"), 1);
}

TEST_F(AppOpen, ProductionUnitsAreDrawnAtRandom) {
  device::set_debug_build(false);
  make();
  int first = 0;
  for (int i = 0; i < 200; ++i) {
    AppOpenAppAdCode::Instance().LoadAd();
    first += AppOpenAppAdCode::Instance()._appOpenAdCounter == 0 ? 1 : 0;
  }
  // With two equally likely units about 100 of the 200 draws give 0, with a standard deviation
  // near 7. Both bounds lie over five deviations out, so chance failures are very rare, while a
  // fixed choice still fails.
  EXPECT_GT(first, 60);
  EXPECT_LT(first, 140);
  for (const auto& u : units("primary.appopen.load")) EXPECT_TRUE(u == "open-0" || u == "open-1") << u;
}

}  // namespace
}  // namespace mf::test
