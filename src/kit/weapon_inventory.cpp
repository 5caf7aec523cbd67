/*
 * Shows one weapon of the list at a time and switches between them by index, number key or next
 * and previous. Those requests end in SelectWeapon(), which restarts a routine that lowers the
 * holder, swaps the active object and raises it again. The routine writes switch_drop_ and bob()
 * turns it into the holder's position, so neither moves the gun alone. Grenades go through
 * ThrowGrenade() with any weapon in hand, and hooks add what the game wants on a throw or an empty
 * stock. awake() has to run first, as it stores the holder's rest position.
 */
#include "platform/kit/weapon_inventory.h"

#include <cmath>

#include "platform/input.h"
#include "platform/kit/firearm.h"
#include "platform/kit/hooks.h"
#include "platform/kit/one_shot.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/player_walker.h"
#include "platform/kit/props.h"
#include "platform/kit/stored_keys.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/prefs.h"
#include "platform/time.h"

namespace mf {

namespace {
struct Keys {
  input::Id grenade, next, previous;
  input::Id slot[9];  // the number keys 1 to 9
};
const Keys& bindings() {
  // Built on the first call and kept, so the names are turned into ids once and not on each frame.
  static const Keys k = [] {
    Keys out{input::id("Grenade"), input::id("NextWeapon"), input::id("PreviousWeapon"), {}};
    const char* digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int i = 0; i < 9; ++i) out.slot[i] = input::id(digits[i]);
    return out;
  }();
  return k;
}
constexpr float kLowered = 0.45f;  // how far the holder drops while switching
}  // namespace

void WeaponInventory::describe(ClassBuilder<WeaponInventory>& c) {
  c.field("weapons", &WeaponInventory::weapons)
      .field("currentIndex", &WeaponInventory::currentIndex)
      .field("grenadeWeapon", &WeaponInventory::grenadeWeapon)
      .field("grenadePanel", &WeaponInventory::grenadePanel)
      .field("weaponHolder", &WeaponInventory::weaponHolder)
      .field("switchTime", &WeaponInventory::switchTime)
      .field("switchSound", &WeaponInventory::switchSound)
      .static_field("instance", &WeaponInventory::instance)
      .op("SelectWeapon", &WeaponInventory::SelectWeapon)
      .op("NextWeapon", &WeaponInventory::NextWeapon)
      .op("PreviousWeapon", &WeaponInventory::PreviousWeapon)
      .op("SelectSlot", &WeaponInventory::SelectSlot)
      .op("ThrowGrenade", &WeaponInventory::ThrowGrenade)
      .op("PurchaseGrenade", &WeaponInventory::PurchaseGrenade)
      .op("GrenadeCancel", &WeaponInventory::GrenadeCancel);
}
MF_REGISTER(WeaponInventory)

void WeaponInventory::awake() {
  instance = self<WeaponInventory>();
  if (weaponHolder) rest_ = weaponHolder->transform().local_position();
  if (grenadePanel) grenadePanel->set_active(false);
}

void WeaponInventory::start() {
  instance = self<WeaponInventory>();
  if (int(weapons.size()) < kMinWeapons)
    log::warn(str("WeaponInventory on ", object().path(), ": ", weapons.size(), " weapons, fewer than ",
                  kMinWeapons));
  // Never stored (a fresh install outside the menu's flow): the first gun.
  const int first_gun = kit::keys::kFirstGun;
  int want =
      PrefsStore::HasKey(kit::keys::CurrentWeapon) ? PrefsStore::GetInt(kit::keys::CurrentWeapon) : first_gun;
  // A stored index that names no weapon is logged, then replaced by the first gun or, failing
  // that, by the currentIndex already set.
  if (!valid_slot(want, true)) want = valid_slot(first_gun, false) ? first_gun : currentIndex;
  currentIndex = want;
  show_only(want);
}

bool WeaponInventory::valid_slot(int index, bool log) const {
  if (index >= 0 && index < int(weapons.size()) && weapons[size_t(index)].is_set()) return true;
  if (log)
    log::error(str("WeaponInventory on ", object().path(), ": no weapon at index ", index,
                   " (the list holds ", weapons.size(), "); the weapon in hand stays"));
  return false;
}

// Calls set_active() only where the state differs, so objects already right are not switched
// again.
void WeaponInventory::show_only(int index) {
  for (size_t i = 0; i < weapons.size(); ++i) {
    if (weapons[i] && weapons[i]->active_self() != (int(i) == index)) weapons[i]->set_active(int(i) == index);
  }
}

Ref<FirearmComponent> WeaponInventory::firearm(int index) const {
  if (index < 0 || index >= int(weapons.size()) || !weapons[size_t(index)].is_set()) return {};
  return weapons[size_t(index)]->get_component<FirearmComponent>();
}

// Next, previous and the number keys pass over entries with neither component. SelectWeapon() is
// less strict and takes any entry that is set.
bool WeaponInventory::carriable(int index) const {
  if (index < 0 || index >= int(weapons.size()) || !weapons[size_t(index)]) return false;
  const GameObject& w = *weapons[size_t(index)];
  return w.get_component<FirearmComponent>() || w.get_component<GrenadeWeapon>();
}

Ref<FirearmComponent> WeaponInventory::current_firearm() const { return firearm(currentIndex); }

void WeaponInventory::SelectWeapon(int index) {
  if (!valid_slot(index, true)) return;
  // Ending the old routine first keeps two switches from writing switch_drop_ and currentIndex in
  // turn; the latest request wins.
  stop_routine("switch");
  start_routine("switch", SelectWeaponRoutine(index, false, false));
}

void WeaponInventory::NextWeapon() {
  for (int step = 1; step <= int(weapons.size()); ++step) {
    // With four entries and currentIndex 3 this tries 0, 1, 2 and lastly 3. An empty list never
    // enters the loop, so there is no modulo by zero.
    const int i = (currentIndex + step) % int(weapons.size());
    if (carriable(i)) return SelectWeapon(i);
  }
}

void WeaponInventory::PreviousWeapon() {
  const int n = int(weapons.size());
  for (int step = 1; step <= n; ++step) {
    // In C++ the remainder of a negative number is negative, hence the extra + n. From index 0 of
    // 4, one step back is -1, then 3.
    const int i = ((currentIndex - step) % n + n) % n;
    if (carriable(i)) return SelectWeapon(i);
  }
}

void WeaponInventory::SelectSlot(int slot) {
  int seen = 0;
  for (int i = 0; i < int(weapons.size()); ++i) {
    // Slots count from 1 and only over carriable entries: if those sit at indexes 0, 2 and 3, slot
    // 2 picks index 2. A slot beyond the last one changes nothing.
    if (!carriable(i) || ++seen < slot) continue;
    if (i != currentIndex) SelectWeapon(i);
    return;
  }
}

Routine WeaponInventory::SelectWeaponRoutine(int index, bool off_hand, bool instant) {
  if (!valid_slot(index, true)) co_return;
  if (off_hand) {
    // The throw does not put the gun away.
    ThrowGrenade();
    co_return;
  }
  // While this is set, update() ignores the selection keys, though the grenade key still works.
  switching_ = true;
  // The old gun has to be dealt with before currentIndex changes, because current_firearm() looks
  // it up through that index.
  if (auto gun = current_firearm()) {
    gun->StopFiring();
    if (index != currentIndex && !instant) gun->Holster();
  }
  if (switchSound) kit::play_one_shot(switchSound, transform().position(), kit::sound_fx_volume(), 0);
  auto drop = [&](float t) { switch_drop_ = t; };
  if (!instant && index != currentIndex) {
    for (float t = 0; t < switchTime; t += time::delta()) {
      // Goes from 0 towards 1 over switchTime. At t 0.05 of 0.2 it is 0.25, which bob() turns into
      // a drop of 0.1125.
      drop(switchTime > 0 ? t / switchTime : 1);
      co_await next_frame();
    }
  }
  // The swap happens with the holder at its lowest, between the lowering and raising loops.
  currentIndex = index;
  show_only(index);
  if (!instant) {
    for (float t = switchTime; t > 0; t -= time::delta()) {
      drop(switchTime > 0 ? t / switchTime : 0);
      co_await next_frame();
    }
  }
  drop(0);
  switching_ = false;
}

void WeaponInventory::ThrowGrenade() {
  if (!grenadeWeapon) {
    log::error(str("WeaponInventory on ", object().path(), ": grenadeWeapon is not set; no throw"));
    return;
  }
  if (grenadeWeapon->ammo <= 0) {
    // The hook answers whether it dealt with the empty stock; the log line is only for when it did
    // not.
    if (!kit::weapon_hooks().grenade_empty(*this)) log::info("WeaponInventory: no grenade left");
    return;
  }
  // Checked before the hook, so that grenade_thrown() is not told of a throw the cooldown would
  // refuse.
  if (!grenadeWeapon->ready()) return;
  kit::weapon_hooks().grenade_thrown(*this);
  grenadeWeapon->Throw();
}

void WeaponInventory::bob() {
  if (!weaponHolder) return;
  // The gun sways with the stride and sinks while it is switched.
  vec3 offset(0, -kLowered * switch_drop_, 0);
  if (auto w = PlayerWalker::instance; w && w->grounded()) {
    const vec3 v = w->velocity();
    const float speed = glm::length(vec2(v.x, v.z));
    // The phase grows with ground speed rather than time alone, so the sway quickens with the
    // stride and halts when the player stands still.
    bob_phase_ += speed * time::delta() * 2.2f;
    // Full sway from speed 7.5 upwards, half at 3.75, and none with head bob switched off.
    const float amount = options::look().head_bob ? glm::clamp(speed / 7.5f, 0.0f, 1.0f) : 0.0f;
    offset += vec3(std::sin(bob_phase_) * 0.012f, -std::abs(std::cos(bob_phase_)) * 0.01f, 0) * amount;
  }
  // Set from the rest position each frame instead of added to the last one, so the offsets never
  // pile up.
  weaponHolder->transform().set_local_position(rest_ + offset);
}

void WeaponInventory::update() {
  if (time::scale() <= 0) return;
  // Comes before the player check so that the holder still finishes its movement when the player
  // is dead or locked.
  bob();
  auto player = PlayerController::instance;
  if (player && (player->dead() || player->stopControls)) return;
  const Keys& k = bindings();
  if (input::pressed(k.grenade)) ThrowGrenade();
  if (!switching_) {
    if (input::pressed(k.next)) NextWeapon();
    if (input::pressed(k.previous)) PreviousWeapon();
    for (int n = 0; n < 9; ++n)
      if (input::pressed(k.slot[n])) SelectSlot(n + 1);
  }
}

void WeaponInventory::PurchaseGrenade() { kit::weapon_hooks().purchase_grenade(*this); }

void WeaponInventory::GrenadeCancel() {
  need(grenadePanel, "grenadePanel").set_active(false);
  // Restores normal speed; at scale 0 update() returns at once and takes no input.
  time::set_scale(1);
}

}  // namespace mf
