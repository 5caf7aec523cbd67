/*
 * Tests rewarded ads from the menu start to the coins or health they pay out. The manager prefers
 * the video network and falls back to the primary one; a completed video or an earned event leads
 * to ads::grant_reward(), which picks the reward from the active scene and the open panels. Panels
 * stands in for those panels, and coins are read back from PrefsStore.
 */
#include <map>

#include "ads/reward.h"
#include "ads_fixture.h"
#include "platform/time.h"

namespace mf::test {
namespace {

// The menu's and the mission's panels, as the reward table sees them.
struct Panels : ads::RewardTargets {
  // The transparent comparator allows a lookup by string_view without building a string. A panel
  // missing from the map counts as closed.
  std::map<std::string, bool, std::less<>> menu;
  bool health = false;
  int refills = 0;
  bool menu_panel_active(std::string_view f) override {
    auto it = menu.find(f);
    return it != menu.end() && it->second;
  }
  bool health_panel_active() override { return health; }
  // Also closes the panel, so a repeated grant would find nothing to refill.
  void refill_health() override {
    ++refills;
    health = false;
  }
};

class Rewarded : public AdsTest {
 public:
  void SetUp() override {
    AdsTest::SetUp();
    // The reward code keeps a pointer to this member, so TearDown() clears it before the fixture
    // is destroyed.
    ads::set_reward_targets(&panels);
  }
  void TearDown() override {
    ads::set_reward_targets(nullptr);
    AdsTest::TearDown();
  }
  void video(sdk::VideoEvent e, const char* p, sdk::VideoCompletion s = sdk::VideoCompletion::Completed) {
    fire([&](std::string& err) { return sandbox_->fire_video(e, p, s, err); });
  }
  void primary(sdk::RewardedEvent e) {
    fire([&](std::string& err) { return sandbox_->fire_rewarded(e, err); });
  }
  // Leaves a rewarded ad ready on both networks with Main as the active scene. The primary
  // network's own initialisation is not fired: the menu start requests the rewarded ad by itself.
  // The returned manager is used after the scene load, so it has to survive one.
  AllAdsSettings& menu() {
    AllAdsSettings& m = make();
    engine::World::get().load_now("Main");
    m.initMainMenuADs();
    fire([&](std::string& e) { return sandbox_->fire_video_init(true, e); });
    video(sdk::VideoEvent::Loaded, "vid-rew");
    primary(sdk::RewardedEvent::Loaded);
    return m;
  }
  Panels panels;
};

// 2000 MB is still too little, as the limit is exclusive. The once-per-run flag is set even so,
// which means the menu start is used up for this run.
TEST_F(Rewarded, NothingAtTwoThousandMegabytes) {
  device::set_memory_mb(2000);
  AllAdsSettings& m = make();
  m.initMainMenuADs();
  m.ShowVideoThenPrimaryRewardedVideo();
  EXPECT_FALSE(sandbox_->called("primary.rewarded.request"));
  EXPECT_FALSE(sandbox_->called("video.init"));
  EXPECT_TRUE(AllAdsSettings::mainMenuAdsInitOnce);
  m.initMainMenuADs();
  EXPECT_TRUE(sandbox_->calls().empty());
}

TEST_F(Rewarded, MenuStartWaitsForAConnectionAndRunsOnce) {
  device::set_memory_mb(2001);
  AllAdsSettings& m = make();
  // An offline attempt must not use up the single start, so the flag stays false and the next call
  // does the work.
  device::set_online(false);
  m.initMainMenuADs();
  EXPECT_FALSE(AllAdsSettings::mainMenuAdsInitOnce);
  device::set_online(true);
  m.initMainMenuADs();
  m.initMainMenuADs();
  EXPECT_EQ(units("primary.rewarded.request"), std::vector<std::string>{"rew-0"});
  EXPECT_EQ(count("video.init"), 1);
}

TEST_F(Rewarded, RewardTable) {
  struct Case {
    const char* scene;
    std::map<std::string, bool, std::less<>> menu;
    bool health;
    int coins;
    int refills;
  };
  // The order of the checks shows in the second row: with StorePanel and coinPanel both open the
  // reward is 100, not 200. Industry looks at the health panel and ignores the menu panels; Splash
  // pays nothing even with both kinds open.
  const Case cases[] = {
      {"Main", {{"MainPanel", true}}, false, 100, 0},
      {"Main", {{"StorePanel", true}, {"coinPanel", true}}, false, 100, 0},
      {"Main", {{"coinPanel", true}}, false, 200, 0},
      {"Main", {}, false, 0, 0},  // the level picker
      {"Industry", {}, true, 0, 1},
      {"Industry", {{"MainPanel", true}}, false, 0, 0},
      {"Splash", {{"MainPanel", true}}, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " " + std::to_string(c.coins));
    // A non-zero start tells adding from overwriting: the coinPanel row must end at 250.
    PrefsStore::SetInt("TotalCoins", 50);
    ASSERT_TRUE(engine::World::get().load_now(c.scene));
    panels.menu = c.menu;
    panels.health = c.health;
    panels.refills = 0;
    // The game is paused before the grant. A refill sets the scale back to 1, while coins leave it
    // at 0.
    time::set_scale(0);
    ads::grant_reward();
    EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 50 + c.coins);
    EXPECT_EQ(panels.refills, c.refills);
    EXPECT_EQ(time::scale(), c.refills ? 1.0f : 0.0f);
  }
}

TEST_F(Rewarded, VideoNetworkFirstAndEachViewGrantsOnce) {
  AllAdsSettings& m = menu();
  panels.menu = {{"MainPanel", true}};
  m.ShowVideoThenPrimaryRewardedVideo();
  EXPECT_EQ(count("video.show.vid-rew"), 1);
  EXPECT_EQ(count("primary.rewarded.show"), 0);
  video(sdk::VideoEvent::ShowStart, "vid-rew");
  video(sdk::VideoEvent::ShowComplete, "vid-rew", sdk::VideoCompletion::Completed);
  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 100);
  EXPECT_EQ(count("video.load.vid-rew"), 2) << "reloaded after a completed view";

  // The primary network rewards through its earned event, not its close.
  m.rewardedVideoBool = false;
  m.ShowVideoThenPrimaryRewardedVideo();
  EXPECT_EQ(count("primary.rewarded.show"), 1);
  primary(sdk::RewardedEvent::Opened);
  EXPECT_TRUE(AllAdsSettings::_AdShownCheckForAppOpen);
  // Earned pays the second 100 coins. Closed pays nothing more; it requests the next ad and the
  // app-open guard ends up cleared.
  primary(sdk::RewardedEvent::Earned);
  primary(sdk::RewardedEvent::Closed);
  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 200);
  EXPECT_EQ(count("primary.rewarded.request"), 2);
  EXPECT_FALSE(AllAdsSettings::_AdShownCheckForAppOpen);
}

TEST_F(Rewarded, SkippedVideoGrantsNothingAndTheNextPressFallsBack) {
  AllAdsSettings& m = menu();
  panels.menu = {{"coinPanel", true}};
  m.ShowVideoThenPrimaryRewardedVideo();
  // A skipped view pays nothing, although the open coinPanel would be worth 200, and it is not
  // reloaded. The placement therefore stays empty and the next press falls through to the primary
  // ad.
  video(sdk::VideoEvent::ShowComplete, "vid-rew", sdk::VideoCompletion::Skipped);
  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 0);
  EXPECT_EQ(count("video.load.vid-rew"), 1);
  m.ShowVideoThenPrimaryRewardedVideo();
  EXPECT_EQ(count("primary.rewarded.show"), 1);
  device::set_online(false);
  // The primary ad is ready again, so the missing connection alone stops this press.
  primary(sdk::RewardedEvent::Loaded);
  m.ShowVideoThenPrimaryRewardedVideo();
  EXPECT_EQ(count("primary.rewarded.show"), 1) << "offline: the press is lost";
}

TEST_F(Rewarded, FailedShowRequestsAgain) {
  // The menu start made the first request; the failed show makes the second without waiting for a
  // close.
  menu();
  primary(sdk::RewardedEvent::FailedToShow);
  EXPECT_EQ(count("primary.rewarded.request"), 2);
}

}  // namespace
}  // namespace mf::test
