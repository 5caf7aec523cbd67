#pragma once
// Shared set-up for the kit tests: a physics world, a player rig built in code, and a target that
// records the hits it takes.
#include <vector>

#include "physics_fixture.h"
#include "platform/kit/camera_rig.h"
#include "platform/kit/damage.h"
#include "platform/kit/firearm.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/player_walker.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/render.h"
#include "platform/time.h"

namespace mf::test {

class KitTarget : public Component, public DamageReceiver {
  MF_CLASS(KitTarget)
 public:
  std::vector<DamageInfo> hits;
  void ReceiveDamage(const DamageInfo& hit) override { hits.push_back(hit); }
  float total() const {
    float t = 0;
    for (const auto& h : hits) t += h.amount;
    return t;
  }
};

struct PlayerRig {
  Ref<GameObject> player, camera, weapons;
  Ref<PlayerController> controller;
  Ref<WeaponInventory> inventory;
  Ref<CameraRig> rig;
};

class KitTest : public PhysicsTest {
 public:
  void SetUp() override {
    PhysicsTest::SetUp();
    time::set_scale(1);
    PlayerController::instance.reset();
    WeaponInventory::instance.reset();
    FirearmComponent::lastStarted.reset();
    CameraRig::instance.reset();
  }

  // A player at the origin looking along +z, with a camera at eye height and `guns` weapon slots,
  // each a FirearmComponent (slot 0 active). Objects start inactive where the inventory says so.
  static PlayerRig player(int guns = 26) {
    PlayerRig r;
    r.player = GameObject::create("FPS Player");
    r.player->set_tag("Player");
    r.player->set_layer(11);
    r.controller = r.player->add_component<PlayerController>();
    r.camera = GameObject::create("Main Camera", r.player);
    r.camera->set_tag("MainCamera");
    r.camera->transform().set_local_position(vec3(0, 1.6f, 0));
    r.camera->add_component<Camera>();
    r.rig = r.camera->add_component<CameraRig>();
    r.rig->playerObject = r.player;
    r.weapons = GameObject::create("Weapons", r.camera);
    r.inventory = r.player->add_component<WeaponInventory>();
    for (int i = 0; i < guns; ++i) {
      auto w = GameObject::create("Weapon " + std::to_string(i), r.weapons);
      w->add_component<FirearmComponent>();
      w->set_active(i == 0);
      r.inventory->weapons.push_back(w);
    }
    r.inventory->switchTime = 0.1f;
    return r;
  }

  static Ref<KitTarget> target(const std::string& name, vec3 pos, vec3 size = vec3(1)) {
    auto o = box(name, pos, size);
    return o->add_component<KitTarget>();
  }
};

}  // namespace mf::test
