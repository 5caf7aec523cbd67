#pragma once
// What a host game adds to the kit's player, fighters and weapons. Every hook does nothing by
// default, which is the kit on its own (its sandboxes run so). A game installs its hooks for as long
// as the component that installs them lives, so a scene without that component runs the kit alone.
#include "platform/component.h"

namespace mf {

class PlayerController;
class EnemyHealth;
class FirearmComponent;
class WeaponInventory;
class NpcBrain;
struct DamageInfo;
namespace physics {
struct RaycastHit;
}

// The player's side of a mission: its frame, its win and its loss.
class PlayerHooks {
 public:
  virtual ~PlayerHooks() = default;
  // Start of every frame step of the controller, before its own work.
  virtual void frame_step(PlayerController&) {}
  // Every frame the aim ray hits something (auto-fire).
  virtual void aim_hit(PlayerController&, const physics::RaycastHit&) {}
  // WinGame: the mission's win screens and pay.
  virtual void win(PlayerController&) {}
  // A death now belongs to a won mission: no loss follows.
  virtual bool won() { return false; }
  // The loss, in the kit's order: at its start, after the first second, once the lose panel is up,
  // and at its end.
  virtual void lose_started(PlayerController&) {}
  virtual void lose_waited(PlayerController&) {}
  virtual void lose_panel_shown(PlayerController&) {}
  virtual void lose_finished(PlayerController&) {}
  // RestartMap's counters beyond the kit's kill count.
  virtual void reset_counts() {}
};

// The fighters' side: deaths and the brains' frames.
class FighterHooks {
 public:
  virtual ~FighterHooks() = default;
  // A fighter's hit points first reached 0; the kit has counted the kill already.
  virtual void died(EnemyHealth&, const DamageInfo&) {}
  // Every brain stands still this frame (the mission is won).
  virtual bool hold() { return false; }
  // The fight has not begun (a briefing is up): brains stand still and nobody takes damage, so no
  // kill is counted either.
  virtual bool ceasefire() { return false; }
};

// The weapons' side: shots and the off-hand grenade.
class WeaponHooks {
 public:
  virtual ~WeaponHooks() = default;
  // After each shot that leaves a barrel.
  virtual void shot_fired(FirearmComponent&) {}
  // The grenade button with none left; true when the game took it over (the kit only logs).
  virtual bool grenade_empty(WeaponInventory&) { return false; }
  // An off-hand throw starts.
  virtual void grenade_thrown(WeaponInventory&) {}
  // The grenade offer's buy button.
  virtual void purchase_grenade(WeaponInventory&) {}
};

namespace kit {

// The installed hooks, or the do-nothing ones when none are installed or their owner is gone.
PlayerHooks& player_hooks();
FighterHooks& fighter_hooks();
WeaponHooks& weapon_hooks();
// Installs the three for as long as `owner` lives; nullptr for one keeps its do-nothing default.
void install_hooks(PlayerHooks* player, FighterHooks* fighters, WeaponHooks* weapons, Ref<Component> owner);
// Back to the kit alone.
void remove_hooks();

}  // namespace kit

}  // namespace mf
