// One physics step of a level with 30 walking characters among 400 static boxes, and all-hits
// ray casts across it.
#include <benchmark/benchmark.h>

#include <random>

#include "engine/core/world.h"
#include "engine/physics/bullet_physics.h"
#include "platform/character.h"
#include "platform/log.h"
#include "platform/physics.h"

namespace {

using namespace mf;

// Measures the physics backend directly, without running world frames: one benchmark moves the
// walkers and steps the simulation, the other casts rays through the same level. walkers and
// headings run in parallel, so index i means the same character in both. build_level clears what
// the previous run left, since the benchmarks leave their level standing.
struct Level {
  std::vector<Ref<CharacterController>> walkers;
  std::vector<vec3> headings;
};

Level build_level() {
  engine::physics::uninstall();
  engine::World::reset();
  engine::physics::install();
  log::set_min_level(LogLevel::Error);
  Level lv;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-95, 95), size(0.5f, 4);
  auto floor = GameObject::create("Floor");
  floor->transform().set_position(vec3(0, -0.5f, 0));
  floor->add_component<BoxCollider>()->size = vec3(200, 1, 200);
  floor->get_component<BoxCollider>()->refresh();
  // 399 boxes and the floor make the 400.
  for (int i = 0; i < 399; ++i) {
    auto o = GameObject::create("Box");
    const vec3 s(size(rng), size(rng), size(rng));
    o->transform().set_position(vec3(pos(rng), s.y * 0.5f, pos(rng)));
    auto c = o->add_component<BoxCollider>();
    c->size = s;
    c->refresh();
  }
  for (int i = 0; i < 30; ++i) {
    auto o = GameObject::create("Walker");
    o->transform().set_position(vec3(pos(rng), 1.0f, pos(rng)));
    auto cc = o->add_component<CharacterController>();
    cc->radius = 0.4f;
    cc->height = 1.8f;
    cc->refresh();
    lv.walkers.push_back(cc);
    const float a = 0.7f * i;
    // Each walker heads 0.7 radians further round than the last, at 4 m/s: walker 2 gets about
    // (0.68, 0, 3.94).
    lv.headings.emplace_back(std::cos(a) * 4, 0, std::sin(a) * 4);
  }
  return lv;
}

// What one fixed step costs: every character moves once, then the world steps.
void BM_StepWith30Characters(benchmark::State& state) {
  Level lv = build_level();
  auto* physics = engine::physics::current();
  const float dt = 0.02f;
  // Fall speeds last from one iteration to the next, so a walker in the air keeps accelerating.
  std::vector<float> fall(lv.walkers.size(), 0);
  for (auto _ : state) {
    for (std::size_t i = 0; i < lv.walkers.size(); ++i) {
      auto& cc = *lv.walkers[i];
      // Whether the walker is grounded comes from before this move, so a landing takes effect one
      // iteration later.
      fall[i] = CharacterController::fall_speed(fall[i], cc.is_grounded(), dt);
      // move takes a distance, hence the factor dt: 4 m/s becomes 0.08 m a step. A hit on the side
      // turns the walker round, which keeps it moving instead of pressing against a box.
      if (cc.move(vec3(lv.headings[i].x, fall[i], lv.headings[i].z) * dt) & kCollidedSides)
        lv.headings[i] *= -1.0f;
    }
    physics->step(dt);
    // Contacts are handed out after the step that finds them, and their cost is part of the
    // measure.
    physics->dispatch_contacts();
  }
}
BENCHMARK(BM_StepWith30Characters)->Unit(benchmark::kMicrosecond);

void BM_ThousandAllHitsRays(benchmark::State& state) {
  build_level();
  engine::physics::current()->step(0.02f);
  std::vector<physics::RaycastHit> hits;
  hits.reserve(64);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> pos(-95, 95), h(0.3f, 2.5f);
  std::vector<std::pair<vec3, vec3>> rays;
  for (int i = 0; i < 1000; ++i) {
    // Both ends are random points between 0.3 and 2.5 high. The second member keeps b - a
    // unnormalized, so its length is also the ray's reach.
    const vec3 a(pos(rng), h(rng), pos(rng)), b(pos(rng), h(rng), pos(rng));
    rays.emplace_back(a, b - a);
  }
  std::size_t total = 0;
  for (auto _ : state) {
    for (const auto& r : rays) total += physics::raycast_all(r.first, r.second, hits, glm::length(r.second));
  }
  // total runs over all iterations, so it is divided by the rays of each and by their number.
  state.counters["hits_per_ray"] = static_cast<double>(total) / (1000.0 * state.iterations());
}
BENCHMARK(BM_ThousandAllHitsRays)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
