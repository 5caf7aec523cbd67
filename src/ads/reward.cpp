/*
 * Pays out a watched advert according to the active scene and the panel open in it, and builds
 * event names for analytics. Panels and player are reached through a RewardTargets: the override
 * if one is set, else the default, else an object that reports no open panel.
 */
#include "ads/reward.h"

#include "platform/log.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "store/keys.h"

namespace mf::ads {

namespace {

// Outside the menu and the mission no panel is open and there is no player to refill.
class NoTargets : public RewardTargets {
 public:
  bool menu_panel_active(std::string_view) override { return false; }
  bool health_panel_active() override { return false; }
  void refill_health() override {}
};

NoTargets g_none;
// Never null, since its setter turns null into g_none; reward_targets relies on that. Neither
// pointer owns its object.
RewardTargets* g_default = &g_none;
RewardTargets* g_targets = nullptr;

void add_coins(int amount) {
  PrefsStore::SetInt(keys::TotalCoins, PrefsStore::GetInt(keys::TotalCoins) + amount);
}

}  // namespace

void set_reward_targets(RewardTargets* targets) { g_targets = targets; }
void set_default_reward_targets(RewardTargets* targets) { g_default = targets ? targets : &g_none; }
RewardTargets& reward_targets() { return g_targets ? *g_targets : *g_default; }

void grant_reward() {
  RewardTargets& t = reward_targets();
  const std::string& scene = scene::active_name();
  if (scene == "Main") {
    // Tested before the coin panel, so with both open the reward is 100, not 200.
    if (t.menu_panel_active("MainPanel") || t.menu_panel_active("StorePanel")) {
      add_coins(100);
    } else if (t.menu_panel_active("coinPanel")) {
      add_coins(200);
    }
  } else if (scene == "Industry") {
    if (t.health_panel_active()) {
      t.refill_health();
      time::set_scale(1);
    }
  }
}

std::string level_event_name(int level_index, std::string_view suffix) {
  return str("scify_lvl_", level_index + 1, suffix);
}

std::string gun_event_name() {
  for (int g = 1; g <= 9; ++g) {
    // With guns 3 and 5 stored as 1, the loop stops at 3 and gives "scify_gun4_selected".
    if (PrefsStore::GetInt(keys::gun(g)) == 1) return str("scify_gun", g + 1, "_selected");
  }
  return "scify_gun1_selected";
}

}  // namespace mf::ads
