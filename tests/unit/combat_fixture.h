#pragma once
// A small fighting ground for the combat tests: the player (controller, walker, weapon with
// impact effects, camera rig) on a floor, and builders for fighters, hit zones and targets.
#include <gtest/gtest.h>

#include <string>

#include "combat/mission_link.h"
#include "engine/audio/audio_engine.h"
#include "frontend/main_script.h"
#include "mission/game_manager.h"
#include "physics_fixture.h"
#include "platform/kit/camera_rig.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/impact_effects.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/player_walker.h"
#include "platform/prefs.h"
#include "platform/random.h"

namespace mf::test {

// The level index and the manager's figures the objects read, without a mission scene.
class FakeMission : public combat::MissionLink {
 public:
  int level = 0;
  bool won = false;
  std::vector<int> enemies = std::vector<int>(20, 5);
  int wave_gun_equipped = 0;
  bool has_manager = true;

  int& level_count() override { return level; }
  bool mission_won() override { return won; }
  int enemies_of_level(int l, const Component&) override {
    require(has_manager && l >= 0 && l < static_cast<int>(enemies.size()), "no GameManager");
    return enemies[l];
  }
  void equip_wave_gun(const Component&) override { ++wave_gun_equipped; }
};

class CombatTest : public PhysicsTest {
 public:
  void SetUp() override {
    PhysicsTest::SetUp();
    engine::audio::reset();
    PrefsStore::DeleteAll();
    random::seed(7);
    combat::set_mission_link(&mission);
    EnemyHealth::enemyCount = 0;
    box("Floor", vec3(0, -0.5f, 0), vec3(200, 1, 200));
    // The manager the death step counts kills into; kept inactive, so no level is set up.
    auto manager = GameObject::create("Manager");
    manager->set_active(false);
    GameManager::instance = manager->add_component<GameManager>();
    GameManager::instance->NoOfEnemies.assign(20, 5);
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
    combat::set_mission_link(nullptr);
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
