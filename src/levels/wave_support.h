#pragma once
// What the two wave missions share: the unlimited reserve of the carried weapon, the weapon
// switch they run themselves, and the load-time check of their spawn lists.
#include <vector>

#include "platform/object.h"

namespace mf::waves {

inline constexpr int kUnlimitedReserve = 1000;

// The firearm at the stored "CurrentWeapon" gets a full reserve; nothing without an inventory.
void refill_carried();
// Starts the inventory's switch to `index` as a routine of `runner`.
void select_weapon(Component& runner, int index);
// Every entry of the first `drawn` spawn points and templates must be set; otherwise a ConfigError
// naming both lists and what they hold.
void check_lists(const std::vector<Ref<GameObject>>& points, int points_drawn,
                 const std::vector<Ref<Prefab>>& prefabs, int prefabs_drawn);
// A copy of prefabs[prefab] at points[point], unrotated.
void spawn_at(const std::vector<Ref<Prefab>>& prefabs, int prefab, const std::vector<Ref<GameObject>>& points,
              int point);
// Hides a control the wave takes away; it must be set.
void hide(const Ref<GameObject>& o, const char* field);

}  // namespace mf::waves
