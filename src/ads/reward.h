#pragma once
// What a watched rewarded advert gives, and the analytics event names the screens send.
#include <string>
#include <string_view>

namespace mf::ads {

// The panels and the player the reward looks at: the menu's main, store and coin panels, the
// mission's low-health offer and the player's hit points. The game installs them (the front end, at
// start-up); without them, no panel is open.
class RewardTargets {
 public:
  virtual ~RewardTargets() = default;
  virtual bool menu_panel_active(std::string_view field) = 0;
  virtual bool health_panel_active() = 0;
  // Hit points to 100 and the low-health panel hidden.
  virtual void refill_health() = 0;
};

// The game's own targets, installed once at start-up.
void set_default_reward_targets(RewardTargets* targets);
// Targets that replace the game's own (tests); nullptr puts the game's own back.
void set_reward_targets(RewardTargets* targets);
RewardTargets& reward_targets();

// The reward table: +100 coins with the menu's main or store panel open, +200 with only its coin
// panel, a full health refill (and time running again) behind the mission's low-health panel,
// otherwise nothing.
void grant_reward();

// "scify_lvl_" + (level_index + 1) + suffix ("_start", "_win", "_lose").
std::string level_event_name(int level_index, std::string_view suffix);
// The lowest-numbered bought gun, as the event sent after a level start.
std::string gun_event_name();

}  // namespace mf::ads
