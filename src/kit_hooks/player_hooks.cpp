// The game's hook points on the PlayerController: win, death and loss, the frame step, the aim
// ray's hit (auto-fire) and the game's own members. These are placeholders that keep the kit
// playable on its own; the mission code replaces them.
#include "platform/kit/firearm.h"
#include "platform/kit/level_fade.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "store/keys.h"

namespace mf {

void PlayerController::describe_game_members(ClassBuilder<PlayerController>& c) {
  c.field("health", &PlayerController::health)
      .field("WinPanel", &PlayerController::WinPanel)
      .field("LosePanel", &PlayerController::LosePanel)
      .field("Label", &PlayerController::Label)
      .field("headshotText", &PlayerController::headshotText)
      .field("EnemyText", &PlayerController::EnemyText)
      .field("coinsText", &PlayerController::coinsText)
      .field("TotalCoins", &PlayerController::TotalCoins)
      .field("coinsCount", &PlayerController::coinsCount)
      .field("headshotCoins", &PlayerController::headshotCoins)
      .field("CompanionOne", &PlayerController::CompanionOne)
      .field("CompanionTwo", &PlayerController::CompanionTwo)
      .field("stopControls", &PlayerController::stopControls);
}

void PlayerController::game_frame_step() {
  if (health) {
    health->maxValue = maxHitPoints;
    health->set_value_without_notify(hitPoints);
  }
}

void PlayerController::aim_hit(const physics::RaycastHit& hit) {
  if (!hit.collider || hitPoints <= 1 || stopControls) return;
  const GameObject& o = hit.collider->object();
  if (!o.compare_tag("Creature") && !o.compare_tag("Explosive") && !o.compare_tag("Robot")) return;
  if (PrefsStore::GetInt(keys::Auto) != 0) return;
  if (auto inv = WeaponInventory::instance)
    if (auto gun = inv->current_firearm()) gun->Fire();
}

void PlayerController::WinGame() {
  log::info("PlayerController: mission won");
  if (levelFade) levelFade->stop_all_routines();
  if (oneShotSource && sectorClear) oneShotSource->PlayOneShot(sectorClear);
}

void PlayerController::Die() {
  if (levelFade) levelFade->stop_all_routines();
  StopSlowMotion();
  DeathEffects();
  start_routine("LoseGame", LoseGame());
}

Routine PlayerController::LoseGame() {
  stopControls = true;
  SlowMotion(0.9f);
  co_await seconds(1);
  log::info("PlayerController: mission lost");
  if (LosePanel) LosePanel->set_active(true);
  hideControl();
}

}  // namespace mf
