/*
 * Raises the stored win mark and clears the kill counters.
 */
#include "store/progress.h"

#include "platform/prefs.h"
#include "store/keys.h"
#include "store/session.h"

namespace mf::progress {

void raise_levels_won(int value) {
  // With 5 stored, 3 or 5 writes nothing.
  if (PrefsStore::GetInt(keys::LevelsWon) < value) PrefsStore::SetInt(keys::LevelsWon, value);
}

void reset_kill_counts() {
  session::enemyCount = 0;
  EnemyHealth::playerKills = 0;
  session::headshotCount = 0;
}

}  // namespace mf::progress
