// The exit zone: waits for the last "Robot", fires once, stores progress, then 3 s later the
// level-complete panel, frozen time, adverts and the win event.
#include "levels/save_script.h"

#include "levels_fixture.h"
#include "platform/physics.h"
#include "platform/time.h"
#include "store/keys.h"

namespace mf::test {
namespace {

class ExitZone : public LevelsTest {
 public:
  void SetUp() override {
    LevelsTest::SetUp();
    boot();
    // Starting the adverts leaves calls and events behind; clearing them lets the tests count only
    // what the exit zone causes.
    sandbox_->clear_calls();
    sandbox_->clear_events();
    m_ = &manager();
    ammo_ = player_hud();
    zone_ = GameObject::create("ExitZone")->add_component<SaveScript>();
    player_ = GameObject::create("FPS Player");
    player_->set_tag("Player");
  }
  // A body of `who` enters the zone.
  bool enter(const Ref<GameObject>& who) {
    Contact c;
    c.object = who;
    return engine_call(*zone_, "on_trigger_enter", [&] { zone_->on_trigger_enter(c); });
  }
  Ref<GameObject> robot() {
    auto r = GameObject::create("Alien");
    r->set_tag("Robot");
    return r;
  }

  LevelsTestManager* m_ = nullptr;
  Ref<GameObject> ammo_, player_;
  Ref<SaveScript> zone_;
};

TEST_F(ExitZone, WaitsForTheLastRobotThenFiresOnceAndShowsTheSavePanelThreeSecondsLater) {
  level_count() = 2;
  // An interstitial and a rectangle banner are loaded beforehand, so that both are ready to be
  // shown with the panel.
  fire([&](std::string& e) {
    return sandbox_->fire_interstitial(sdk::InterstitialSlot::Main, sdk::InterstitialEvent::Loaded, e);
  });
  fire([&](std::string& e) {
    return sandbox_->fire_banner(sdk::AdSize::MediumRectangle, sdk::BannerEvent::Loaded, e);
  });
  // Drops the calls made while loading, which leaves the two show calls checked below to the
  // panel.
  sandbox_->clear_calls();
  auto alien = robot();
  auto friend_body = GameObject::create("Friend 1");
  friend_body->set_tag("Friend");

  EXPECT_TRUE(enter(player_));
  EXPECT_FALSE(session::wingame) << "a Robot is still active";
  alien->set_active(false);
  EXPECT_TRUE(enter(friend_body));
  EXPECT_FALSE(session::wingame) << "only the player counts";
  EXPECT_EQ(PrefsStore::GetInt(keys::LevelsWon), 0);

  EXPECT_TRUE(enter(player_));
  EXPECT_TRUE(session::wingame);
  EXPECT_TRUE(m_->winsfxf->isPlaying());
  EXPECT_FALSE(ammo_->active_self());
  EXPECT_FALSE(m_->MiniMap->active_self());
  EXPECT_FALSE(m_->ControlPanel->active_self());
  // The stored number counts levels from 1, so winning level index 2 stores 3.
  EXPECT_EQ(PrefsStore::GetInt(keys::LevelsWon), 3);

  // A second contact changes nothing.
  m_->MiniMap->set_active(true);
  // The map was switched back on by hand; a handler that ran its win steps again would hide it.
  EXPECT_TRUE(enter(player_));
  EXPECT_TRUE(m_->MiniMap->active_self());
  m_->MiniMap->set_active(false);

  // Stops just short of the delay. The further 0.15 s brings the total to 3.05 s and takes it past
  // the 3 s mark.
  seconds(2.9);
  EXPECT_FALSE(m_->SavePanel->active_self()) << "the game runs on for 3 s";
  EXPECT_EQ(time::scale(), 1.0f);
  EXPECT_TRUE(m_->First10Levels->active_self());
  seconds(0.15);
  EXPECT_TRUE(m_->SavePanel->active_self());
  EXPECT_FALSE(m_->First10Levels->active_self());
  // Only the root of the level just played is hidden; its neighbour stays active.
  EXPECT_FALSE(m_->Levels[2]->active_self());
  EXPECT_TRUE(m_->Levels[1]->active_self());
  EXPECT_EQ(time::scale(), 0.0f);
  // The event name counts from 1 as well, so index 2 reports level 3.
  EXPECT_EQ(sandbox_->events(), std::vector<std::string>{"scify_lvl_3_win"});
  EXPECT_TRUE(sandbox_->called("primary.rect.show"));
  EXPECT_TRUE(sandbox_->called("primary.interstitial.show"));
  EXPECT_FALSE(zone_->is_invoking("delayadditionf"));
  // Nothing more comes, once.
  time::set_scale(1);
  // Longer than the 3 s delay and at normal speed again, so a second panel call would have had
  // time to add another event.
  seconds(4);
  EXPECT_EQ(sandbox_->events().size(), 1u);
}

TEST_F(ExitZone, ProgressOnlyRisesAndOnlyForTheFirstTenLevels) {
  struct Case {
    int level, stored, after;
  };
  // Below index 10 the result is the larger of the stored value and level + 1: level 4 over 2
  // gives 5, level 1 over 5 keeps 5, level 3 over 4 stays 4. Index 9 is the last to count and
  // gives 10; indexes 10 and 12 leave the stored 3 alone, although the win itself still happens.
  const Case cases[] = {{4, 2, 5}, {1, 5, 5}, {12, 3, 3}, {9, 0, 10}, {10, 3, 3}, {0, 0, 1}, {3, 4, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " stored " << c.stored);
    level_count() = c.level;
    // A won level ignores further contacts, so the flag has to be cleared for each case.
    session::wingame = false;
    PrefsStore::SetInt(keys::LevelsWon, c.stored);
    EXPECT_TRUE(enter(player_));
    EXPECT_TRUE(session::wingame);
    EXPECT_EQ(PrefsStore::GetInt(keys::LevelsWon), c.after);
    // Each win queues the delayed panel call; cancelling it keeps calls from one case out of the
    // next.
    zone_->cancel_invoke();
  }
}

TEST_F(ExitZone, AMissingReferenceIsReportedAndLeavesTheMissionAsItWas) {
  m_->MiniMap.reset();
  EXPECT_FALSE(enter(player_));
  EXPECT_TRUE(
      error_logged("SaveScript on /ExitZone: on_trigger_enter: configuration error: "
                   "LevelsTestManager.MiniMap is not set"));
  // The references are checked before anything is changed, so the failed contact leaves no win
  // flag, no hidden display, no progress and no delayed call. A later contact can therefore still
  // win the level.
  EXPECT_FALSE(session::wingame);
  EXPECT_TRUE(ammo_->active_self());
  EXPECT_EQ(PrefsStore::GetInt(keys::LevelsWon), 0);
  EXPECT_FALSE(zone_->is_invoking("delayadditionf"));

  // The panel half: a level index past the per-level roots stops before anything is shown.
  m_->MiniMap = GameObject::create("MiniMap");
  level_count() = 7;
  // Five roots do not reach index 7. The contact itself does not need the root, so the win counts
  // and 8 is stored; the error comes only when the delayed half looks the root up.
  m_->Levels.resize(5);
  EXPECT_TRUE(enter(player_));
  EXPECT_EQ(PrefsStore::GetInt(keys::LevelsWon), 8);
  seconds(3.1);
  EXPECT_TRUE(
      error_logged("SaveScript on /ExitZone: delayadditionf: configuration error: "
                   "LevelsTestManager.Levels[7]: the list has 5 entries"));
  // The root is looked up ahead of every visible step, so the player is not left with frozen time
  // or half-switched screens.
  EXPECT_FALSE(m_->SavePanel->active_self());
  EXPECT_TRUE(m_->First10Levels->active_self());
  EXPECT_EQ(time::scale(), 1.0f);
  EXPECT_TRUE(sandbox_->events().empty());

  // No manager at all.
  session::install_mission(nullptr);
  // Without this the zone would take the level as already won and return before it asks for the
  // manager.
  session::wingame = false;
  EXPECT_FALSE(enter(player_));
  EXPECT_TRUE(error_logged("SaveScript needs the mission manager, and there is none in this scene"));
}

}  // namespace
}  // namespace mf::test
