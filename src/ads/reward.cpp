#include "ads/reward.h"

#include "platform/log.h"
#include "platform/object.h"
#include "platform/prefs.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "store/keys.h"

namespace mf::ads {

namespace {

// A component held in a class's static, by registered names; unset when either is missing.
Ref<Component> static_component(const char* cls, const char* name) {
  const ClassInfo* info = registry::find(cls);
  const StaticDesc* s = info ? info->static_field(name) : nullptr;
  if (!s || s->type->kind != Kind::Component) return {};
  return s->type->read_component(s->address);
}

Ref<GameObject> object_field(const Ref<Component>& c, std::string_view field) {
  if (!c) return {};
  const FieldDesc* f = c->info().record.field(field);
  if (!f || f->type->kind != Kind::Object) return {};
  return *static_cast<Ref<GameObject>*>(f->address(static_cast<void*>(c.get())));
}

class RegistryTargets : public RewardTargets {
 public:
  bool menu_panel_active(std::string_view field) override {
    auto panel = object_field(static_component("MainScript", "instance"), field);
    return panel && panel->active_in_hierarchy();
  }
  bool health_panel_active() override {
    auto panel = health_panel();
    return panel && panel->active_in_hierarchy();
  }
  void refill_health() override {
    if (auto player = find_player()) {
      const FieldDesc* f = player->info().record.field("hitPoints");
      if (f && f->type->kind == Kind::Float) {
        *static_cast<float*>(f->address(static_cast<void*>(player.get()))) = 100;
      } else {
        log::error("GrantReward: PlayerController has no float field hitPoints; health not refilled");
      }
    } else {
      log::error("GrantReward: no PlayerController on the object tagged \"Player\"; health not refilled");
    }
    if (auto panel = health_panel()) panel->set_active(false);
  }

 private:
  static Ref<GameObject> health_panel() {
    return object_field(static_component("GameManager", "instance"), "healthpanelscifi");
  }
  static Ref<Component> find_player() {
    auto player = GameObject::find_with_tag("Player");
    if (!player) player = GameObject::find("FPS Player");
    if (!player) return {};
    for (const auto& c : player->components()) {
      if (c && c->class_name() == "PlayerController") return c;
    }
    return {};
  }
};

RegistryTargets g_default;
RewardTargets* g_targets = nullptr;

void add_coins(int amount) {
  PrefsStore::SetInt(keys::TotalCoins, PrefsStore::GetInt(keys::TotalCoins) + amount);
}

}  // namespace

void set_reward_targets(RewardTargets* targets) { g_targets = targets; }
RewardTargets& reward_targets() { return g_targets ? *g_targets : g_default; }

void grant_reward() {
  RewardTargets& t = reward_targets();
  const std::string& scene = scene::active_name();
  if (scene == "Main") {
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
    if (PrefsStore::GetInt(keys::gun(g)) == 1) return str("scify_gun", g + 1, "_selected");
  }
  return "scify_gun1_selected";
}

}  // namespace mf::ads
