/*
 * Holds the hooks through which a game extends the kit, and hands out default objects while none
 * are installed.
 */
#include "platform/kit/hooks.h"

namespace mf::kit {

namespace {

PlayerHooks g_no_player;
FighterHooks g_no_fighters;
WeaponHooks g_no_weapons;

struct Installed {
  PlayerHooks* player = nullptr;
  FighterHooks* fighters = nullptr;
  WeaponHooks* weapons = nullptr;
  Ref<Component> owner;
};
Installed g_hooks;

// The hook pointers are not owned, so they count only while the owner lives; after that the
// defaults return, even without remove_hooks.
template <class H>
H& pick(H* installed, H& none) {
  return installed && g_hooks.owner.alive() ? *installed : none;
}

}  // namespace

PlayerHooks& player_hooks() { return pick(g_hooks.player, g_no_player); }
FighterHooks& fighter_hooks() { return pick(g_hooks.fighters, g_no_fighters); }
WeaponHooks& weapon_hooks() { return pick(g_hooks.weapons, g_no_weapons); }

void install_hooks(PlayerHooks* player, FighterHooks* fighters, WeaponHooks* weapons, Ref<Component> owner) {
  g_hooks = {player, fighters, weapons, std::move(owner)};
}

void remove_hooks() { g_hooks = {}; }

}  // namespace mf::kit
