// The game's hook points in the WeaponInventory: the grenade offer (none left, a throw made) and
// the grenade panel's two buttons. Placeholders that keep grenades working on their own; the
// mission code replaces them.
#include "platform/kit/props.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/log.h"
#include "platform/time.h"

namespace mf {

void WeaponInventory::grenade_empty() { log::info("WeaponInventory: no grenade left"); }

void WeaponInventory::grenade_thrown() {}

void WeaponInventory::PurchaseGrenade() {
  if (grenadeWeapon) grenadeWeapon->ammo += 1;
  GrenadeCancel();
}

void WeaponInventory::GrenadeCancel() {
  if (grenadePanel) grenadePanel->set_active(false);
  time::set_scale(1);
}

}  // namespace mf
