// The game's hook points in the WeaponInventory: the grenade offer. The stored "Grenade" count
// carries grenades between missions; the grenade weapon's own ammunition follows it at each throw.
#include "frontend/main_script.h"
#include "mission/game_manager.h"
#include "platform/kit/props.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "store/keys.h"

namespace mf {

namespace {
constexpr int kGrenadePrice = 500;
// The one level with no grenade offer.
constexpr int kNoOfferLevel = 10;
// The kit's own scenes keep their grenades to themselves: no store, no offer.
bool in_mission() { return bool(GameManager::instance); }
}  // namespace

void WeaponInventory::grenade_empty() {
  if (!in_mission()) {
    log::info("WeaponInventory: no grenade left");
    return;
  }
  if (MainScript::levelCount == kNoOfferLevel) return;
  time::set_scale(0);
  need(grenadePanel, "grenadePanel").set_active(true);
}

void WeaponInventory::grenade_thrown() {
  if (!in_mission()) return;
  const int left = PrefsStore::GetInt(keys::Grenade) - 1;
  PrefsStore::SetInt(keys::Grenade, left);
  // The throw that follows uses one of these.
  need(grenadeWeapon, "grenadeWeapon").ammo = left + 1;
}

void WeaponInventory::PurchaseGrenade() {
  const int coins = PrefsStore::GetInt(keys::TotalCoins);
  if (coins < kGrenadePrice) return;
  PrefsStore::SetInt(keys::Grenade, 1);
  need(grenadeWeapon, "grenadeWeapon").ammo += 1;
  PrefsStore::SetInt(keys::TotalCoins, coins - kGrenadePrice);
  need(grenadePanel, "grenadePanel").set_active(false);
  time::set_scale(1);
}

void WeaponInventory::GrenadeCancel() {
  need(grenadePanel, "grenadePanel").set_active(false);
  time::set_scale(1);
}

}  // namespace mf
