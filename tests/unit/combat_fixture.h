#pragma once
// A small fighting ground for the combat tests: the player (controller, walker, weapon with
// impact effects, camera rig) on a floor, and builders for fighters, hit zones and targets.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio_engine.h"
#include "frontend/main_script.h"
#include "mission/game_manager.h"
#include "mission/mission_hooks.h"
#include "physics_fixture.h"
#include "platform/kit/camera_rig.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/hooks.h"
#include "platform/kit/impact_effects.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/player_walker.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "store/session.h"

namespace mf::test {

// The level index and the manager's figures the objects read, without a mission scene.
class FakeMission : public session::Mission {
 public:
  int& level = session::levelCount;
  bool won_now = false;
  std::vector<int> enemies = std::vector<int>(20, 5);
  int wave_gun_equipped = 0;

  bool won() const override { return won_now; }
  int enemies_to_win(int l) const override {
    require(l >= 0 && l < static_cast<int>(enemies.size()), "no such level");
    return enemies[static_cast<std::size_t>(l)];
  }
  void start_play() override {}
  AudioSource& win_sound() override { throw ConfigError("no win sound here"); }
  GameObject& screen(Screen) override { throw ConfigError("no mission screens here"); }
  GameObject& level_root(int) override { throw ConfigError("no level roots here"); }
  void equip_wave_gun(const char*) override { ++wave_gun_equipped; }
};

class CombatTest : public PhysicsTest {
 public:
  void SetUp() override {
    PhysicsTest::SetUp();
    engine::audio::reset();
    PrefsStore::DeleteAll();
    random::seed(7);
    session::install_mission(&mission);
    EnemyHealth::enemyCount = 0;
    box("Floor", vec3(0, -0.5f, 0), vec3(200, 1, 200));
    // The manager the death step counts kills into; kept inactive, so no level is set up.
    auto manager = GameObject::create("Manager");
    manager->set_active(false);
    GameManager::instance = manager->add_component<GameManager>();
    GameManager::instance->NoOfEnemies.assign(20, 5);
    install_mission_hooks(GameManager::instance);
    MainScript::levelCount = 0;

    player = GameObject::create("FPS Player");
    player->set_tag("Player");
    player->set_layer(11);
    player->add_component<CharacterController>();
    walker = player->add_component<PlayerWalker>();
    weapon = GameObject::create("Weapon", player);
    effects = weapon->add_component<ImpactEffects>();
    controller = player->add_component<PlayerController>();
    controller->weaponObject = weapon;
    controller->hitPoints = 100;
    auto alert = GameObject::create("Alert", player);
    controller->alertSource = alert->add_component<AudioSource>();
    controller->alertSource->playOnAwake = false;
    auto rig_obj = GameObject::create("Main Camera");
    rig = rig_obj->add_component<CameraRig>();
    rig->playerObject = player;
  }
  void TearDown() override {
    session::install_mission(nullptr);
    kit::remove_hooks();
    GameManager::instance = {};
    MainScript::levelCount = 0;
    engine::audio::reset();
    PrefsStore::DeleteAll();
    PhysicsTest::TearDown();
  }

  // A fighter on layer 13 with a brain (aimed at the player) and a damage receiver; inactive until
  // the caller has set it up, so its components see the final set-up when enabled. The brain does
  // not think unless asked: the tests say where it has seen its target.
  Ref<GameObject> fighter(const std::string& name, vec3 pos, const std::string& tag = "Robot",
                          bool thinking = false) {
    auto o = GameObject::create(name);
    o->set_active(false);
    o->set_tag(tag);
    o->set_layer(13);
    o->transform().set_position(pos);
    auto b = o->add_component<NpcBrain>();
    b->playerObject = player;
    b->target = player;
    b->set_enabled(thinking);
    o->add_component<EnemyHealth>();
    return o;
  }

  // A solid target box on a layer.
  Ref<GameObject> target(const std::string& name, vec3 pos, int layer) {
    auto o = box(name, pos, vec3(2, 4, 0.5f));
    o->set_layer(layer);
    return o;
  }

  static Contact contact_with(const Ref<GameObject>& o) {
    Contact c;
    c.object = o;
    if (o) c.collider = o->get_component<Collider>();
    return c;
  }

  FakeMission mission;
  Ref<GameObject> player, weapon;
  Ref<PlayerController> controller;
  Ref<PlayerWalker> walker;
  Ref<ImpactEffects> effects;
  Ref<CameraRig> rig;
};

}  // namespace mf::test
