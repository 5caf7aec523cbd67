#pragma once
// The player's ordered weapons. Index 0-3 the kit's own (0 bare hands, 1 the knife, 2 the pistol
// sidearm, 3 the grenade in hand), 4-13 the ten guns, 14 the mounted gun, 25 the wave gun; the
// others are spare slots. Exactly one weapon object is active: the one in hand. At mission start the
// stored "CurrentWeapon" is selected.
// The grenade offer and the stored grenade count come through WeaponHooks (kit/hooks.h).
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"

namespace mf {

class FirearmComponent;
class GrenadeWeapon;

class WeaponInventory : public Component {
  MF_CLASS(WeaponInventory)
 public:
  static inline Ref<WeaponInventory> instance;
  // A shorter list is warned about at start.
  static constexpr int kMinWeapons = 26;

  std::vector<Ref<GameObject>> weapons;  // by index; next / previous pass over slots without a weapon
  // The weapon in hand; at start the stored "CurrentWeapon" (or the first gun) when it holds one.
  int currentIndex = 0;
  Ref<GrenadeWeapon> grenadeWeapon;  // the off-hand grenade and its ammunition
  Ref<GameObject> grenadePanel;      // the game's grenade offer
  Ref<GameObject> weaponHolder;      // lowered and raised while switching
  float switchTime = 0.35f;          // seconds to lower, and again to raise
  Ref<AudioClip> switchSound;

  // Starts the switch routine to `index` (lower, swap, raise). An index outside the list or an
  // empty slot is logged with this object's name; the weapon in hand stays.
  void SelectWeapon(int index);
  // Selects the next or previous slot holding a firearm or grenade, wrapping round.
  void NextWeapon();
  void PreviousWeapon();
  // The slot-th (from 1) gun the player carries, in inventory order; nothing past the last.
  void SelectSlot(int slot);
  // The switch as a routine, for callers that run it themselves. off_hand: throw the grenade
  // without putting the gun away; instant: no lowering and raising.
  Routine SelectWeaponRoutine(int index, bool off_hand = false, bool instant = false);
  // The off-hand grenade: a throw if there is ammunition, else WeaponHooks::grenade_empty.
  void ThrowGrenade();
  // A switch is lowering or raising the holder.
  bool switching() const { return switching_; }

  // The firearm at index, or unset (no object there, or no FirearmComponent on it).
  Ref<FirearmComponent> firearm(int index) const;
  // The firearm in hand, or unset.
  Ref<FirearmComponent> current_firearm() const;

  // The grenade panel's buy button (WeaponHooks::purchase_grenade).
  void PurchaseGrenade();
  // The grenade panel's cancel button: the panel closes and time runs again.
  void GrenadeCancel();

  void awake() override;
  void start() override;
  // "Grenade" throws off-hand, "NextWeapon" / "PreviousWeapon" switch; not while the time scale is
  // 0, the player is dead or controls are stopped.
  void update() override;

 private:
  bool valid_slot(int index, bool log) const;
  // Holds a weapon next and previous step to (hands and spare slots are passed over).
  bool carriable(int index) const;
  void show_only(int index);
  void bob();
  bool switching_ = false;
  vec3 rest_{0};  // the holder's place when nothing moves it
  float bob_phase_ = 0;
  float switch_drop_ = 0;  // 0 raised .. 1 lowered
};

}  // namespace mf
