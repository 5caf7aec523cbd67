/*
 * Small helpers for waves that fetch the weapon inventory when called and hold no state of their
 * own. check_lists() must pass before spawn_at() is used, because spawn_at() indexes and
 * dereferences without checks.
 */
#include "levels/wave_support.h"

#include "platform/config_error.h"
#include "platform/kit/firearm.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "store/keys.h"

namespace mf::waves {

// Sets the reserve to 1000 rather than adding to it; an index with no firearm changes nothing.
void refill_carried() {
  if (auto inv = WeaponInventory::instance)
    if (auto gun = inv->firearm(PrefsStore::GetInt(keys::frame::CurrentWeapon)))
      gun->ammo = kUnlimitedReserve;
}

void select_weapon(Component& runner, int index) {
  WeaponInventory& inv = need(WeaponInventory::instance, "WeaponInventory.instance");
  runner.start_routine("select weapon", inv.SelectWeaponRoutine(index, false, false));
}

namespace {
// Looks at the first drawn entries alone, so a gap further back is allowed: with 4 drawn, an unset
// entry 5 still returns -1.
template <class T>
int first_unset(const std::vector<Ref<T>>& list, int drawn) {
  for (int i = 0; i < drawn && i < int(list.size()); ++i)
    if (!list[size_t(i)].is_set()) return i;
  return -1;
}
}  // namespace

// Both lists are examined before throwing, so one error can report a problem in each. A list that
// is too short is reported by its count and not searched for gaps.
void check_lists(const std::vector<Ref<GameObject>>& points, int points_drawn,
                 const std::vector<Ref<Prefab>>& prefabs, int prefabs_drawn) {
  std::string what;
  if (int(points.size()) < points_drawn)
    what += str("EnemiesPosition holds ", points.size(), " spawn points, the spawns draw from ", points_drawn,
                "; ");
  else if (int i = first_unset(points, points_drawn); i >= 0)
    what += str("EnemiesPosition[", i, "] is not set; ");
  if (int(prefabs.size()) < prefabs_drawn)
    what +=
        str("EnemiesPrefab holds ", prefabs.size(), " templates, the spawns draw from ", prefabs_drawn, "; ");
  else if (int i = first_unset(prefabs, prefabs_drawn); i >= 0)
    what += str("EnemiesPrefab[", i, "] is not set; ");
  if (what.empty()) return;
  what.resize(what.size() - 2);
  throw ConfigError(what + "; this wave spawns nothing");
}

void spawn_at(const std::vector<Ref<Prefab>>& prefabs, int prefab, const std::vector<Ref<GameObject>>& points,
              int point) {
  const GameObject& at = *points[size_t(point)];
  instantiate(prefabs[size_t(prefab)], at.transform().position(), quat(1, 0, 0, 0));
}

void hide(const Ref<GameObject>& o, const char* field) { need(o, field).set_active(false); }

}  // namespace mf::waves
