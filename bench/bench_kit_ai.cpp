// 30 fighters (15 aliens, 15 friends) thinking, moving and shooting in a level of 400 boxes: one
// whole headless frame (physics, navigation, brains, gunners) per iteration.
#include <benchmark/benchmark.h>

#include <random>

#include "engine/core/world.h"
#include "engine/physics/bullet_physics.h"
#include "platform/kit/damage.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/npc_weapon.h"
#include "platform/log.h"
#include "platform/nav.h"
#include "platform/physics.h"

namespace {

using namespace mf;

// Builds a walled-in fight between two groups, lets it run until they are engaged, then times
// whole world frames. The level comes from a fixed seed, so repeated runs of the program get the
// same boxes and starting places. Physics must be in place before the colliders, and the
// navigation mesh is built last, when all boxes stand. The benchmark function relies on every
// brain having a KitGunner on the same object, as is set up here.
void build_level() {
  engine::World::reset();
  engine::physics::install();
  log::set_min_level(LogLevel::Error);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-70, 70), size(0.5f, 3);
  auto floor = GameObject::create("Floor");
  floor->transform().set_position(vec3(0, -0.5f, 0));
  floor->add_component<BoxCollider>()->size = vec3(160, 1, 160);
  for (int i = 0; i < 400; ++i) {
    auto o = GameObject::create("Box");
    const vec3 s(size(rng), size(rng), size(rng));
    // Raised by half its height, so each box stands on the floor whatever its size.
    o->transform().set_position(vec3(pos(rng), s.y * 0.5f, pos(rng)));
    o->add_component<BoxCollider>()->size = s;
  }
  std::uniform_real_distribution<float> spot(-18, 18);
  for (int i = 0; i < 30; ++i) {
    // Even indices are aliens and odd ones friends, which gives 15 of each.
    const bool alien = i % 2 == 0;
    auto o = GameObject::create(alien ? "Alien" : "Friend");
    o->set_tag(alien ? "Robot" : "Friend");
    o->set_layer(kit::layers::kFighters);
    // Aliens start at z from 4 to 40 and friends from -40 to -4, so the sides begin at least 8
    // apart; the half turn below makes the aliens face the friends.
    o->transform().set_position(vec3(spot(rng), 0, spot(rng) + (alien ? 22 : -22)));
    o->transform().set_euler(vec3(0, alien ? 180 : 0, 0));
    auto c = o->add_component<CapsuleCollider>();
    c->radius = 0.4f;
    c->height = 1.8f;
    // Half the height, so the capsule reaches from the object's origin at the feet up to 1.8.
    c->center = vec3(0, 0.9f, 0);
    // Kinematic, so forces and collisions do not push the fighter about.
    o->add_component<Rigidbody>()->isKinematic = true;
    c->refresh();
    o->add_component<NavAgent>()->radius = 0.4f;
    o->add_component<EnemyHealth>()->hitPoints = 1e9f;  // the fight goes on for the whole run
    o->add_component<NpcBrain>();
    o->add_component<KitGunner>();
  }
  nav::build();
}

void BM_ThirtyFightersFrame(benchmark::State& state) {
  build_level();
  auto& world = engine::World::get();
  for (int i = 0; i < 240; ++i) world.frame(1.0 / 60);  // they meet and start shooting
  // The gunners' totals include the 240 warm-up frames; this share is subtracted to get the shots
  // of the timed frames alone.
  int shots_before = 0;
  for (NpcBrain* b : NpcBrain::all()) shots_before += b->get_component<KitGunner>()->shots_fired();
  for (auto _ : state) world.frame(1.0 / 60);
  int shots = 0, attacking = 0;
  for (NpcBrain* b : NpcBrain::all()) {
    shots += b->get_component<KitGunner>()->shots_fired();
    // A snapshot after the last frame, not an average over the run.
    if (b->state == NpcBrain::Attack) ++attacking;
  }
  state.counters["brains"] = static_cast<double>(NpcBrain::all().size());
  state.counters["attacking"] = attacking;
  state.counters["shots/frame"] =
      static_cast<double>(shots - shots_before) / static_cast<double>(state.iterations());
  engine::physics::uninstall();
  engine::World::reset();
}
BENCHMARK(BM_ThirtyFightersFrame)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
BENCHMARK_MAIN();
