/*
 * Keeps a level's fight supplied by activating the list entry at counterenemf after a kill, as
 * long as the kills so far plus three stay within the level's total.
 */
#include "levels/active_enemy_at_a_time.h"

#include "platform/config_error.h"
#include "platform/kit/enemy_health.h"
#include "platform/log.h"
#include "store/level_traits.h"
#include "store/session.h"

namespace mf {

void LevelsEnemiesf::describe(RecordBuilder<LevelsEnemiesf>& r) {
  r.field("enemieslvls", &LevelsEnemiesf::enemieslvls);
}

void ActiveEnemyAtATime::describe(ClassBuilder<ActiveEnemyAtATime>& c) {
  c.static_field("counterenemf", &ActiveEnemyAtATime::counterenemf)
      .static_field("instance", &ActiveEnemyAtATime::instance)
      .field("enemiesAllLevels", &ActiveEnemyAtATime::enemiesAllLevels)
      .op("activeOneEnemyAtATime", &ActiveEnemyAtATime::activeOneEnemyAtATime);
}
MF_REGISTER(ActiveEnemyAtATime)

void ActiveEnemyAtATime::start() {
  // Index 2 is the last of the three enemies active from the beginning, so the first raise makes
  // it 3, the fourth entry. A static outlives its object, hence the reset here.
  counterenemf = 2;
  instance = self<ActiveEnemyAtATime>();
}

void ActiveEnemyAtATime::activeOneEnemyAtATime() {
  const int k = session::levelCount;
  // With a total of 10, the seventh kill still passes (10 < 10 is false) and the eighth returns,
  // as the last three are already out.
  if (session::need_mission("activeOneEnemyAtATime").enemies_to_win(k) < EnemyHealth::enemyCount + 3) return;
  if (level_traits(k).own_waves()) return;
  require(k >= 0 && static_cast<std::size_t>(k) < enemiesAllLevels.size(),
          str("enemiesAllLevels[", k, "]: the list has ", enemiesAllLevels.size(), " entries"));
  const auto& list = enemiesAllLevels[k].enemieslvls;
  require(counterenemf >= 0 && static_cast<std::size_t>(counterenemf) < list.size(),
          str("enemiesAllLevels[", k, "].enemieslvls[", counterenemf, "]: the list has ", list.size(),
              " entries"));
  require(list[counterenemf].is_set(),
          str("enemiesAllLevels[", k, "].enemieslvls[", counterenemf, "] is not set"));
  list[counterenemf]->set_active(true);
}

}  // namespace mf
