#pragma once
// Builders for the fighting tests: a floor, walls, fighters with brain, agent, health and gunner,
// and a stand-in for the player that records the damage it takes.
#include <string>

#include "physics_fixture.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/npc_weapon.h"
#include "platform/nav.h"

namespace mf::test {

// The player as the fighters see it: a body on the player's layer that counts what hits it.
class PlayerDummy : public Component, public DamageReceiver {
  MF_CLASS(PlayerDummy)
 public:
  float taken = 0;
  int hits = 0;
  void ReceiveDamage(const DamageInfo& hit) override {
    taken += hit.amount;
    ++hits;
  }
};
inline void PlayerDummy::describe(ClassBuilder<PlayerDummy>& c) { c.field("taken", &PlayerDummy::taken); }

struct FighterSpec {
  std::string name = "Alien";
  std::string tag = "Robot";
  vec3 pos{0};
  float yaw = 90;  // degrees; 90 faces +x
  bool agent = true;
  bool gunner = true;
  float hit_points = 100;
};

class FightTest : public PhysicsTest {
 public:
  // A 60 x 60 floor.
  static void floor() { box("Floor", vec3(0, -0.5f, 0), vec3(60, 1, 60)); }

  static Ref<GameObject> player(vec3 pos) {
    auto o = GameObject::create("FPS Player");
    o->set_tag("Player");
    o->set_layer(kit::layers::kPlayer);
    o->transform().set_position(pos);
    auto c = o->add_component<BoxCollider>();
    c->size = vec3(0.8f, 1.8f, 0.8f);
    c->center = vec3(0, 0.9f, 0);
    o->add_component<Rigidbody>()->isKinematic = true;
    c->refresh();
    o->add_component<PlayerDummy>();
    return o;
  }

  static Ref<GameObject> fighter(const FighterSpec& s) {
    auto o = GameObject::create(s.name);
    o->set_tag(s.tag);
    o->set_layer(kit::layers::kFighters);
    o->transform().set_position(s.pos);
    o->transform().set_euler(vec3(0, s.yaw, 0));
    auto c = o->add_component<CapsuleCollider>();
    c->radius = 0.4f;
    c->height = 1.8f;
    c->center = vec3(0, 0.9f, 0);
    o->add_component<Rigidbody>()->isKinematic = true;
    c->refresh();
    if (s.agent) o->add_component<NavAgent>()->radius = 0.4f;
    o->add_component<EnemyHealth>()->hitPoints = s.hit_points;
    o->add_component<NpcBrain>();
    if (s.gunner) o->add_component<KitGunner>();
    return o;
  }

  static NpcBrain& brain(const Ref<GameObject>& o) { return *o->get_component<NpcBrain>(); }
  static EnemyHealth& health(const Ref<GameObject>& o) { return *o->get_component<EnemyHealth>(); }
  static PlayerDummy& dummy(const Ref<GameObject>& o) { return *o->get_component<PlayerDummy>(); }

  // Runs frames until pred holds or the time is up; whether it held.
  template <class P>
  static bool run_until(P pred, double limit) {
    for (int i = 0; i < static_cast<int>(limit * 60); ++i) {
      if (pred()) return true;
      frames(1);
    }
    return pred();
  }

  void SetUp() override {
    PhysicsTest::SetUp();
    EnemyHealth::enemyCount = 0;
  }
};

}  // namespace mf::test
