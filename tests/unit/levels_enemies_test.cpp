// Enemies one by one: three up at the start, one more per counted kill, never past the level total.
#include "levels/active_enemy_at_a_time.h"

#include "levels_fixture.h"

namespace mf::test {
namespace {

// Drives activeOneEnemyAtATime() by hand: each test builds one level's enemy list, then reports
// deaths through kill() and looks at which entries have become active.
class RollingEnemies : public LevelsTest {
 public:
  void SetUp() override {
    LevelsTest::SetUp();
    // Ten levels with a total of 5 each, so level index 12 lies past the end of NoOfEnemies in the
    // configuration test.
    m_ = &manager(10);
    spawner_ = GameObject::create("EnemySpawner")->add_component<ActiveEnemyAtATime>();
  }
  // Level `level` gets `n` enemies, the first three shown.
  std::vector<Ref<GameObject>>& enemies_of(int level, int n) {
    // The resize can move the inner lists, so a reference returned for one level must not be used
    // after a call for a higher one. Enemies are appended: a second call for the same level makes
    // its list longer.
    spawner_->enemiesAllLevels.resize(static_cast<std::size_t>(level) + 1);
    auto& list = spawner_->enemiesAllLevels[static_cast<std::size_t>(level)].enemieslvls;
    for (int i = 0; i < n; ++i) {
      auto e = GameObject::create("Alien " + std::to_string(i));
      e->set_tag("Robot");
      e->set_active(i < 3);
      list.push_back(e);
    }
    return list;
  }
  // What the death handling does for a counted kill of `who`.
  bool kill(const Ref<GameObject>& who) {
    // The counters go up before the call because the spawner uses the raised counterenemf as the
    // index of the next enemy: 2 becomes 3 on the first kill, and entry 3 is shown. The result is
    // false when the call ended in a configuration error.
    who->set_active(false);
    EnemyHealth::enemyCount += 1;
    ActiveEnemyAtATime::counterenemf += 1;
    return engine_call(*spawner_, "activeOneEnemyAtATime", [&] { spawner_->activeOneEnemyAtATime(); });
  }
  static int shown(const std::vector<Ref<GameObject>>& list) {
    int n = 0;
    for (const auto& e : list) n += e->active_self() ? 1 : 0;
    return n;
  }

  LevelsTestManager* m_ = nullptr;
  Ref<ActiveEnemyAtATime> spawner_;
};

TEST_F(RollingEnemies, FiveEnemiesComeThreeAtATimeAndNoneBeyondTheTotal) {
  level_count() = 2;
  // Seven entries against a total of 5: a spawn past the total would then show up as entry 5 or 6
  // being active, not as a short-list error.
  auto& list = enemies_of(2, 7);
  // A left-over value, which the script's first frame has to replace with 2, the index of the last
  // enemy shown at the start.
  ActiveEnemyAtATime::counterenemf = 40;
  frames(1);
  EXPECT_EQ(ActiveEnemyAtATime::counterenemf, 2);
  EXPECT_EQ(ActiveEnemyAtATime::instance, spawner_);

  // Kill the oldest shown enemy each time.
  std::vector<std::vector<bool>> after;
  for (int kill_no = 1; kill_no <= 5; ++kill_no) {
    Ref<GameObject> target;
    for (const auto& e : list)
      if (e->active_self()) {
        target = e;
        break;
      }
    ASSERT_TRUE(target) << "kill " << kill_no;
    EXPECT_TRUE(kill(target));
    EXPECT_LE(shown(list), 3);
    std::vector<bool> state;
    // A snapshot per kill, because an entry brought in by one kill is itself shot by a later one
    // and would look unused at the end.
    for (const auto& e : list) state.push_back(e->active_self());
    after.push_back(state);
  }
  // Kills 1 and 2 bring entries 3 and 4; kills 3, 4 and 5 bring nothing.
  EXPECT_TRUE(after[0][3]);
  EXPECT_FALSE(after[0][4]);
  EXPECT_TRUE(after[1][4]);
  EXPECT_EQ(shown(list), 0);
  EXPECT_FALSE(list[5]->active_self());
  EXPECT_FALSE(list[6]->active_self());
}

TEST_F(RollingEnemies, TheWaveLevelsAreLeftToTheirOwnScripts) {
  for (int level : {4, 9}) {
    SCOPED_TRACE(level);
    level_count() = level;
    auto& list = enemies_of(level, 6);
    // No frame runs in this test, so the counter gets its starting value here. On an ordinary
    // level the two kills would raise it to 3 and 4 and show those entries.
    ActiveEnemyAtATime::counterenemf = 2;
    EnemyHealth::enemyCount = 0;
    EXPECT_TRUE(kill(list[0]));
    EXPECT_TRUE(kill(list[1]));
    EXPECT_FALSE(list[3]->active_self());
    EXPECT_FALSE(list[4]->active_self());
  }
}

TEST_F(RollingEnemies, AShortListIsAConfigurationErrorNamingTheEntry) {
  level_count() = 1;
  auto& list = enemies_of(1, 3);  // five expected, three given
  frames(1);
  EXPECT_FALSE(kill(list[0]));
  EXPECT_TRUE(
      error_logged("ActiveEnemyAtATime on /EnemySpawner: activeOneEnemyAtATime: configuration error: "
                   "enemiesAllLevels[1].enemieslvls[3]: the list has 3 entries"));
  level_count() = 12;
  EXPECT_FALSE(kill(list[1]));
  EXPECT_TRUE(error_logged("LevelsTestManager.NoOfEnemies[12]: the list has 10 entries"));
  // Index 12 now has a total of 9. The third kill raises the counter to 5, still below 9, so an
  // enemy is due and the lookup goes on to enemiesAllLevels, which has entries 0 and 1 only.
  m_->NoOfEnemies.resize(14, 9);
  EXPECT_FALSE(kill(list[2]));
  EXPECT_TRUE(error_logged("enemiesAllLevels[12]: the list has 2 entries"));
}

}  // namespace
}  // namespace mf::test
