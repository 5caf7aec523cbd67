// The game's hook point in EnemyHealth: the death step inside the damage operation when a fighter's
// hit points first reach 0. It counts the kill, brings on the next enemy and raises the win.
#include "frontend/main_script.h"
#include "levels/active_enemy_at_a_time.h"
#include "mission/game_manager.h"
#include "mission/level_peers.h"
#include "mission/level_table.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/player_controller.h"
#include "platform/log.h"
#include "platform/nav.h"
#include "platform/random.h"

namespace mf {

namespace {

// The one-at-a-time activator counts the kill and shows the next enemy; a scene without one lets
// all its enemies in at once.
void next_enemy() {
  if (!ActiveEnemyAtATime::instance) return;
  ActiveEnemyAtATime::counterenemf += 1;
  ActiveEnemyAtATime::instance->activeOneEnemyAtATime();
}

}  // namespace

void EnemyHealth::DeathStep(const DamageInfo&) {
  // Without a mission (the kit's own scenes) a death is only counted.
  GameManager* gm = GameManager::instance ? GameManager::instance.get() : nullptr;
  const int lc = MainScript::levelCount;
  if (gm && !gm->deathaudiosf.empty()) {
    const int pick = random::range(0, int(gm->deathaudiosf.size()), random::Top::Excluded);
    need(entry(gm->deathaudiosf, "GameManager.deathaudiosf", pick), "GameManager.deathaudiosf").Play();
  }
  const bool creature = object().compare_tag("Creature");
  if (creature) {
    if (auto agent = object().get_component<NavAgent>()) agent->Stop();
    if (auto pc = PlayerController::instance; pc && pc->painOverlay) pc->painOverlay->set_active(false);
    // Creatures without contact damage have no DamageScript to calm.
    if (peers::creature_triggered.present()) peers::creature_triggered.set_bool("the death step", false);
    destroy(object_ref(), 3);
  }
  if (gm && lc == 4)
    peers::wave_alive.set_int("the death step", peers::wave_alive.get_int("the death step") - 1);
  // The timed wave tops up to its count of living enemies, so each death makes room for another.
  if (gm && lc == 9)
    peers::timed_wave_alive.set_int("the death step", peers::timed_wave_alive.get_int("the death step") - 1);
  if (creature || object().compare_tag("Robot")) {
    ++enemyCount;
    next_enemy();
  }
  if (gm && per_level(gm->NoOfEnemies, "GameManager.NoOfEnemies") == enemyCount) {
    if (auto pc = PlayerController::instance) pc->SlowMotion(slowMotionTime);
    gm->win = true;
  }
}

}  // namespace mf
