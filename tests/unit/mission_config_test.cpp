// Scene data that does not fit the level: the mission's operations stop with an error naming the
// manager, the field and the index, and leave the rest of the scene alone.
#include <gtest/gtest.h>

#include "core_support.h"
#include "frontend/main_script.h"
#include "levels/timer_script.h"
#include "mission/game_manager.h"
#include "platform/kit/hooks.h"
#include "platform/kit/player_controller.h"
#include "platform/need.h"
#include "store/session.h"

namespace mf::test {
namespace {

class MissionConfig : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    saved_level_ = MainScript::levelCount;
    PlayerController::instance.reset();
    GameManager::instance.reset();
  }
  void TearDown() override {
    MainScript::levelCount = saved_level_;
    CoreTest::TearDown();
  }
  // Calls the manager's operation as a button would, through the registry.
  void press(GameManager& gm, const char* op) {
    const OpDesc* d = gm.info().op(op);
    ASSERT_NE(d, nullptr) << op;
    Event e;
    e.calls.push_back(Call{gm.self<Component>(), d, nullptr, {}});
    e.invoke();
  }
  int saved_level_ = 0;
};

TEST_F(MissionConfig, PerLevelListShorterThanTheIndexNamesFieldAndIndex) {
  auto gm = GameObject::create("Manager")->add_component<GameManager>();
  for (int i = 0; i < 3; ++i) gm->Levels.push_back(GameObject::create(str("Level ", i)));
  gm->Player = GameObject::create("Player");
  gm->Friend1 = GameObject::create("Friend 1");
  gm->Friend2 = GameObject::create("Friend 2");
  gm->PlayerPosition = gm->Friend1Position = gm->Friend2Position = {GameObject::create("Spot")};
  gm->Levels[1]->set_active(false);

  MainScript::levelCount = 1;
  press(*gm, "Level");
  EXPECT_TRUE(gm->Levels[1]->active_self());  // the level root comes before the markers
  EXPECT_EQ(
      log_.count(
          "GameManager on /Manager: Level: configuration error: PlayerPosition[1]: the list has 1 entries"),
      1);

  MainScript::levelCount = 7;
  log_.clear();
  press(*gm, "Level");
  EXPECT_EQ(log_.count("Level: configuration error: Levels[7]: the list has 3 entries"), 1);

  MainScript::levelCount = -1;
  log_.clear();
  press(*gm, "Okay");  // no player controller: stops before touching anything
  EXPECT_EQ(log_.count("Okay: configuration error: Okay needs the PlayerController"), 1);
}

TEST_F(MissionConfig, MissingPanelOrWidgetStopsTheOperationThere) {
  auto gm = GameObject::create("Manager")->add_component<GameManager>();
  auto pc = GameObject::create("Player")->add_component<PlayerController>();
  auto settings = GameObject::create("Settings");
  settings->set_active(false);
  gm->control_panel = GameObject::create("Controls");
  gm->SettingsPanel = settings;
  // MiniMap is missing: Settings shows its panel, then stops, and time runs on.
  press(*gm, "Settings");
  EXPECT_EQ(log_.count("GameManager on /Manager: Settings: configuration error: MiniMap is not set"), 1);
  EXPECT_FALSE(gm->control_panel->active_self());
  EXPECT_TRUE(settings->active_self());
  EXPECT_EQ(time::scale(), 1.0f);

  // The save panel's button without a loading panel: nothing moves on, the index stays.
  MainScript::levelCount = 2;
  press(*gm, "NextLevel");
  EXPECT_EQ(log_.count("NextLevel: configuration error: LoadingPanel is not set"), 1);
  EXPECT_EQ(MainScript::levelCount, 2);
}

TEST_F(MissionConfig, ALevelScriptThatIsNotThereIsNamed) {
  // The countdown level's objectives start a countdown that the scene does not hold.
  auto gm = GameObject::create("Manager")->add_component<GameManager>();
  TimerScript::instance.reset();
  try {
    need_instance(TimerScript::instance, "StartAudio").TimerStart();
    FAIL() << "no error";
  } catch (const ConfigError& e) {
    EXPECT_STREQ(e.what(), "StartAudio needs a TimerScript, and the scene has none");
  }
  // The manager is the mission while it lives, and only then.
  ASSERT_EQ(session::mission(), gm.get());
  gm->win = true;
  EXPECT_TRUE(session::mission()->won());
  destroy(gm->object().self());
  run_frames(1);
  EXPECT_EQ(session::mission(), nullptr);
  // Nor does a manager outlive its world: the next one starts with the kit alone.
  auto again = GameObject::create("Manager")->add_component<GameManager>();
  again->win = true;
  ASSERT_TRUE(kit::fighter_hooks().hold()) << "the mission's hooks are installed";
  engine::World::reset();
  EXPECT_EQ(session::mission(), nullptr);
  EXPECT_FALSE(kit::fighter_hooks().hold());
}

}  // namespace
}  // namespace mf::test
