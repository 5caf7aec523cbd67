// Where a watched rewarded advert lands: the menu's panels, the mission's low-health offer and the
// player. Installed at start-up, so the reward works in whichever scene is loaded.
#include "ads/reward.h"
#include "frontend/main_script.h"
#include "mission/game_manager.h"
#include "platform/kit/player_controller.h"
#include "platform/log.h"

namespace mf {

namespace {

// Maps a field name to the menu's panel. No menu in the scene and an unknown name both give an
// empty Ref, which menu_panel_active answers with false.
Ref<GameObject> menu_panel(std::string_view field) {
  MainScript* menu = MainScript::instance.get();
  if (!menu) return {};
  if (field == "MainPanel") return menu->MainPanel;
  if (field == "StorePanel") return menu->StorePanel;
  if (field == "coinPanel") return menu->coinPanel;
  return {};
}

Ref<GameObject> health_panel() {
  return GameManager::instance.is_set() ? GameManager::instance->healthpanelscifi : Ref<GameObject>{};
}

// The tag is tried first and the object's name only when no object carries the tag, so a tagged
// object without a PlayerController gives an empty Ref and no second search.
Ref<PlayerController> find_player() {
  auto player = GameObject::find_with_tag("Player");
  if (!player) player = GameObject::find("FPS Player");
  return player ? player->get_component<PlayerController>() : Ref<PlayerController>{};
}

class GameRewardTargets : public ads::RewardTargets {
 public:
  bool menu_panel_active(std::string_view field) override {
    auto panel = menu_panel(field);
    return panel && panel->active_in_hierarchy();
  }
  bool health_panel_active() override {
    auto panel = health_panel();
    return panel && panel->active_in_hierarchy();
  }
  void refill_health() override {
    if (auto player = find_player()) {
      player->hitPoints = 100;
    } else {
      log::error("GrantReward: no PlayerController on the object tagged \"Player\"; health not refilled");
    }
    // The offer is closed even when no player was found.
    if (auto panel = health_panel()) panel->set_active(false);
  }
};

GameRewardTargets g_targets;
// The comma expression makes the installation run as this constant is initialized. g_targets must
// stay defined above it, and at namespace scope, because its address is handed over.
const bool g_installed = (ads::set_default_reward_targets(&g_targets), true);

}  // namespace

}  // namespace mf
