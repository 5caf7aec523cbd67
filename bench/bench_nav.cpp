// Building the navigation mesh of a 200 m x 200 m level with 400 boxes, and one path query on it.
#include <benchmark/benchmark.h>

#include <random>

#include "engine/core/world.h"
#include "engine/nav/navmesh.h"
#include "platform/log.h"
#include "platform/nav.h"
#include "platform/physics.h"

namespace {

using namespace mf;

// Lays out a random but repeatable level and times the two halves of navigation on it: building
// the mesh, and asking for paths once it exists. The mesh is made from the level's colliders, so
// the boxes must be placed before nav::build runs.
void build_level() {
  engine::World::reset();
  log::set_min_level(LogLevel::Error);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> pos(-95, 95), size(0.5f, 4);
  auto floor = GameObject::create("Floor");
  floor->transform().set_position(vec3(0, -0.5f, 0));
  floor->add_component<BoxCollider>()->size = vec3(200, 1, 200);
  for (int i = 0; i < 400; ++i) {
    auto o = GameObject::create("Box");
    const vec3 s(size(rng), size(rng), size(rng));
    // Half the height up, so the box rests on the floor's top at y = 0.
    o->transform().set_position(vec3(pos(rng), s.y * 0.5f, pos(rng)));
    o->add_component<BoxCollider>()->size = s;
  }
}

void BM_BuildNavmesh200m400Boxes(benchmark::State& state) {
  build_level();
  for (auto _ : state) {
    if (!nav::build()) state.SkipWithError("the mesh did not build");
  }
}
BENCHMARK(BM_BuildNavmesh200m400Boxes)->Unit(benchmark::kMillisecond);

void BM_PathQueryAcrossTheLevel(benchmark::State& state) {
  build_level();
  nav::build();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> pos(-90, 90);
  std::vector<std::pair<vec3, vec3>> ends;
  std::vector<vec3> corners;
  // One buffer serves all queries, so its growth stays out of the timing.
  corners.reserve(128);
  while (ends.size() < 64) {
    const vec3 a(pos(rng), 0, pos(rng)), b(pos(rng), 0, pos(rng));
    // Only pairs with a path are kept, so the timed loop does not measure failed searches.
    if (nav::find_path(a, b, corners)) ends.emplace_back(a, b);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    // Cycles through the 64 pairs, so the mean covers many routes: query 64 uses pair 0 again.
    const auto& e = ends[i++ % ends.size()];
    benchmark::DoNotOptimize(nav::find_path(e.first, e.second, corners));
  }
}
BENCHMARK(BM_PathQueryAcrossTheLevel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
