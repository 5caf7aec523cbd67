// Auto-fire: with the stored choice on, the player fires the carried weapon while the aim rests on
// an enemy, except at 1 hit point and, on level index 5, once the countdown has stopped.
#include <gtest/gtest.h>

#include "frontend/main_script.h"
#include "kit_fixture.h"
#include "levels/timer_script.h"
#include "mission/game_manager.h"
#include "mission/mission_hooks.h"
#include "platform/kit/hooks.h"
#include "platform/prefs.h"
#include "store/keys.h"

namespace mf::test {
namespace {

struct AutoFireCase {
  const char* name;
  int autoChoice;
  int hitPoints;
  int level;
  bool countdownRunning;
  const char* tag;
  bool fires;
};

const AutoFireCase kAutoFire[] = {
    {"on_at_full_health", 0, 100, 0, false, "Creature", true},
    {"on_at_two_hit_points", 0, 2, 0, false, "Robot", true},
    {"on_at_one_hit_point", 0, 1, 0, false, "Creature", false},
    {"off", 1, 100, 0, false, "Creature", false},
    {"not_an_enemy", 0, 100, 0, false, "Untagged", false},
    {"explosive", 0, 100, 0, false, "Explosive", true},
    {"level_5_countdown_running", 0, 100, 5, true, "Creature", true},
    {"level_5_countdown_stopped", 0, 100, 5, false, "Creature", false},
};

class MenuAutoFireTest : public KitTest, public ::testing::WithParamInterface<AutoFireCase> {
 protected:
  void TearDown() override {
    TimerScript::instance.reset();
    kit::remove_hooks();
    MainScript::levelCount = 0;
    PrefsStore::DeleteAll();
    KitTest::TearDown();
  }
};

TEST_P(MenuAutoFireTest, FiresOnlyThroughTheGates) {
  const AutoFireCase& c = GetParam();
  PrefsStore::DeleteAll();
  PrefsStore::SetInt(keys::Auto, c.autoChoice);
  PrefsStore::SetInt(keys::CurrentWeapon, 4);
  MainScript::levelCount = c.level;
  auto countdown = GameObject::create("Countdown")->add_component<TimerScript>();
  countdown->set_enabled(false);  // only its flag is read here
  countdown->timerIsRunning = c.countdownRunning;
  TimerScript::instance = countdown;
  // Auto-fire is the mission's: its hooks, on a manager that sets up no level.
  auto manager = GameObject::create("Manager");
  manager->set_active(false);
  install_mission_hooks(manager->add_component<GameManager>());

  PlayerRig r = player(14);
  auto enemy = box("Enemy", vec3(0, 1.6f, 10), vec3(1, 2, 1));
  enemy->set_tag(c.tag);
  frames(2);
  r.controller->hitPoints = c.hitPoints;
  r.inventory->SelectWeapon(4);
  seconds(0.5);
  auto gun = r.inventory->firearm(4);
  ASSERT_TRUE(gun);
  const int before = gun->shots_fired();
  seconds(1);
  if (c.fires)
    EXPECT_GT(gun->shots_fired(), before);
  else
    EXPECT_EQ(gun->shots_fired(), before);
}

INSTANTIATE_TEST_SUITE_P(Gates, MenuAutoFireTest, ::testing::ValuesIn(kAutoFire),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace mf::test
