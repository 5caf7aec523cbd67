// The game's hook point in EnemyHealth: the death step that runs inside the damage operation when
// a fighter's hit points first reach 0. A placeholder that counts kills; the mission code replaces
// it (death cries, the kill count, the win flag).
#include "platform/kit/enemy_health.h"
#include "platform/log.h"

namespace mf {

void EnemyHealth::DeathStep(const DamageInfo&) {
  if (object().compare_tag("Robot") || object().compare_tag("Creature")) ++enemyCount;
  log::info(str("EnemyHealth: ", object().name(), " died, ", enemyCount, " killed"));
}

}  // namespace mf
