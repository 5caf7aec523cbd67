#include "store/progress.h"

#include "combat/location_damage.h"
#include "platform/kit/enemy_health.h"
#include "platform/prefs.h"
#include "store/keys.h"

namespace mf::progress {

void raise_levels_won(int value) {
  if (PrefsStore::GetInt(keys::LevelsWon) < value) PrefsStore::SetInt(keys::LevelsWon, value);
}

void reset_kill_counts() {
  EnemyHealth::enemyCount = 0;
  LocationDamage::headshotCount = 0;
}

}  // namespace mf::progress
