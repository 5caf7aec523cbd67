// The game's hook point in a fighter's death: runs inside EnemyHealth::ApplyDamage when hit points
// first reach 0. The mission fills it in (death cries, the kill count, the win flag); until then it
// only counts the killed enemies.
#include "platform/kit/enemy_health.h"

namespace mf {

void EnemyHealth::DeathStep(const DamageInfo&) {
  if (object().compare_tag("Robot") || object().compare_tag("Creature")) ++enemyCount;
}

}  // namespace mf
