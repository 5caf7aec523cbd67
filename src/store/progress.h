#pragma once
// Progress and the counters that cross a scene load, and who resets them:
//   MainScript::levelCount        0 when the menu starts; +1 by NextLevel (up to 9) and SaveProgress
//   EnemyHealth::enemyCount       0 on NextLevel, RestartMap and a mission started from the menu
//   LocationDamage::headshotCount the same three (a failed attempt's head-shots are not paid later)
//   GameManager::wingame, showwinadsoncecontrol   false at every mission start
// Progress itself is "lvlwin" in the store.
namespace mf::progress {

// Stores "lvlwin" := value when that is larger than the stored one; it never goes down.
void raise_levels_won(int value);
// Killed enemies and head-shots back to 0.
void reset_kill_counts();

}  // namespace mf::progress
