// The player's side of the kit: a frame of the player (aim ray, HUD read-out, walker) while an
// automatic gun fires into a level of 400 boxes, and one blast among 30 targets.
#include <benchmark/benchmark.h>

#include "engine/core/world.h"
#include "engine/physics/bullet_physics.h"
#include "platform/character.h"
#include "platform/kit/camera_rig.h"
#include "platform/kit/firearm.h"
#include "platform/kit/impact_effects.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/player_walker.h"
#include "platform/kit/props.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/log.h"
#include "platform/render.h"

namespace {

using namespace mf;

// Times two pieces of play against static boxes: a player firing while the whole world runs, and a
// single blast without any world frame. Target only counts its hits and nothing is destroyed, so
// each iteration meets the same scene. Each benchmark resets the world and installs physics before
// it creates a collider, and removes physics before the final reset.
class Target : public Component, public DamageReceiver {
  MF_CLASS(Target)
 public:
  int hits = 0;
  void ReceiveDamage(const DamageInfo&) override { ++hits; }
};
void Target::describe(ClassBuilder<Target>&) {}
MF_REGISTER(Target)

Ref<GameObject> block(vec3 pos, vec3 size) {
  auto o = GameObject::create("Block");
  o->transform().set_position(pos);
  auto c = o->add_component<BoxCollider>();
  c->size = size;
  c->refresh();
  return o;
}

void level() {
  // The slab is 1 thick and centred at -0.5, so its top lies at y = 0 and the boxes of height 2,
  // centred at y = 1, stand on it.
  block(vec3(0, -0.5f, 0), vec3(200, 1, 200));
  for (int i = 0; i < 400; ++i) {
    // A grid of 20 by 20, 6 apart: i = 47 is column 7, row 2, at x = -15 and z = -28.
    auto b = block(vec3(float(i % 20) * 6 - 57, 1, float(i / 20) * 6 - 40), vec3(1.5f, 2, 1.5f));
    if (i % 4 == 0) b->add_component<Target>();
  }
}

// Returns the one active gun. The index passed to firearm must match the one made active in the
// loop, as the inventory is filled in loop order.
Ref<FirearmComponent> player() {
  auto p = GameObject::create("FPS Player");
  p->set_layer(11);
  auto body = p->add_component<CharacterController>();
  body->center = vec3(0, 1, 0);
  p->add_component<PlayerWalker>();
  p->add_component<PlayerController>();
  auto inv = p->add_component<WeaponInventory>();
  auto cam = GameObject::create("Main Camera", p);
  cam->set_tag("MainCamera");
  cam->transform().set_local_position(vec3(0, 1.6f, 0));
  cam->add_component<Camera>();
  cam->add_component<CameraRig>();
  auto weapons = GameObject::create("Weapons", cam);
  weapons->add_component<ImpactEffects>();
  for (int i = 0; i < 26; ++i) {
    auto w = GameObject::create("Weapon", weapons);
    auto gun = w->add_component<FirearmComponent>();
    // Layer 11 is the player's own, so leaving it out keeps the shots from hitting the shooter.
    gun->hitMask = int(physics::mask_except({11, 20}));
    gun->fireRate = 0.05f;
    // About 1.07 billion rounds: even at one per frame, 60 times a second, they last some 200
    // days, so the gun does not run dry.
    gun->ammo = 1 << 30;
    gun->bulletsPerClip = 1 << 30;
    gun->bulletsLeft = 1 << 30;
    w->set_active(i == 4);
    inv->weapons.push_back(w);
  }
  return inv->firearm(4);
}

void BM_PlayerFrameFiring(benchmark::State& state) {
  log::set_min_level(LogLevel::Error);
  engine::World::reset();
  engine::physics::install();
  level();
  auto gun = player();
  auto& world = engine::World::get();
  // Half a second of game time for start-up work and for the player to settle on the ground.
  for (int i = 0; i < 30; ++i) world.frame(1.0 / 60);
  for (auto _ : state) {
    // Fire is called every frame whatever the gun's rate; the shots counter tells how many rounds
    // it counted.
    gun->Fire();
    world.frame(1.0 / 60);
  }
  state.counters["shots"] = gun->shots_fired();
  engine::physics::uninstall();
  engine::World::reset();
}
BENCHMARK(BM_PlayerFrameFiring)->Unit(benchmark::kMicrosecond);

void BM_BlastAmongThirtyTargets(benchmark::State& state) {
  log::set_min_level(LogLevel::Error);
  engine::World::reset();
  engine::physics::install();
  block(vec3(0, -0.5f, 0), vec3(100, 1, 100));
  // Six columns by five rows around the blast: the farthest centre, at x = -4 and z = -3, is 5
  // away from it.
  for (int i = 0; i < 30; ++i)
    block(vec3(float(i % 6) * 1.5f - 4, 0.5f, float(i / 6) * 1.5f - 3), vec3(0.8f))->add_component<Target>();
  auto& world = engine::World::get();
  world.frame(1.0 / 60);
  for (auto _ : state)
    benchmark::DoNotOptimize(kit::explode(kit::Blast{vec3(0, 0.5f, 0), 7, 100, 10, {}, true}));
  engine::physics::uninstall();
  engine::World::reset();
}
BENCHMARK(BM_BlastAmongThirtyTargets)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
