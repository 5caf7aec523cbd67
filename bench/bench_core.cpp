// The frame loop and the scheduler under load, and heap allocations per frame in steady state.
//   per_component: seconds of frame per component (target 15 ns)
//   allocs_per_frame: operator new calls per frame once warm (target 0)
#include <benchmark/benchmark.h>

#include <cstdint>

#include "alloc_counter.h"
#include "engine/core/world.h"
#include "platform/component.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/time.h"

namespace mf {
namespace {

// Builds worlds full of tiny components, warms them up, then times whole World frames or bare
// scheduler walks, with the process-wide allocation count read on both sides of the loop. The
// component classes here do almost no work, so the time shown is that of the engine's own
// dispatch. The benchmarks share the one World: each starts from a reset and resets again at the
// end, so no objects carry over. Counters that look into the world have to be read before that
// last reset.
class BenchSpinner : public Component {
  MF_CLASS(BenchSpinner)
 public:
  float angle = 0;
  void update() override { angle += time::delta(); }
};
void BenchSpinner::describe(ClassBuilder<BenchSpinner>&) {}

// Every frame step a component can have.
class BenchFull : public Component {
  MF_CLASS(BenchFull)
 public:
  float a = 0, b = 0, c = 0;
  void fixed_update() override { a += time::delta(); }
  void update() override { b += time::delta(); }
  void late_update() override { c += time::delta(); }
};
void BenchFull::describe(ClassBuilder<BenchFull>&) {}

// Both the named call and the routines add to calls, so one counter tells fire_one whether the
// armed item really ran.
class BenchWaiter : public Component {
  MF_CLASS(BenchWaiter)
 public:
  int calls = 0;
  void Tick() { ++calls; }
  // The loop never ends, so a routine is created once and only resumed afterwards. It waits before
  // it counts, so starting it adds nothing to calls.
  Routine EveryFrame() {
    for (;;) {
      co_await next_frame();
      ++calls;
    }
  }
  Routine Sleep(float s) {
    for (;;) {
      co_await seconds(s);
      ++calls;
    }
  }
};
// Tick is bound under a string because invoke and invoke_repeating are given the method by name.
void BenchWaiter::describe(ClassBuilder<BenchWaiter>& c) { c.op("Tick", &BenchWaiter::Tick); }

constexpr double kDt = 1.0 / 60;

// Call this straight after the timed loop, since anything allocated in between is counted too. The
// right-hand side is evaluated before the counter is inserted, so the insertion does not count
// itself. For example, 5 allocations over 1,000 iterations show as 0.005.
void set_allocs(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_frame"] = benchmark::Counter(
      static_cast<double>(bench::allocations.load() - before) / static_cast<double>(state.iterations()));
}

template <class C>
void frame_over_components(benchmark::State& state) {
  engine::World::reset();
  const auto n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) GameObject::create("o")->add_component<C>();
  auto& w = engine::World::get();
  for (int i = 0; i < 10; ++i) w.frame(kDt);  // started, lists merged, vectors at size
  const uint64_t before = bench::allocations.load();
  for (auto _ : state) w.frame(kDt);
  set_allocs(state, before);
  // The rate is component-frames per second, and kInvert turns it into seconds per component: a
  // 600 us frame over 10,000 components shows as 60 ns.
  state.counters["per_component"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  engine::World::reset();
}

void BM_FrameUpdateOnly(benchmark::State& state) { frame_over_components<BenchSpinner>(state); }
BENCHMARK(BM_FrameUpdateOnly)->Arg(10000);

void BM_FrameFixedUpdateLate(benchmark::State& state) { frame_over_components<BenchFull>(state); }
BENCHMARK(BM_FrameFixedUpdateLate)->Arg(10000);

// 1,000 delayed calls and 1,000 routines far from due, spread over 100 objects.
engine::World& world_with_pending_work() {
  engine::World::reset();
  auto& w = engine::World::get();
  for (int o = 0; o < 100; ++o) {
    auto obj = GameObject::create("waiters");
    for (int k = 0; k < 10; ++k) {
      auto c = obj->add_component<BenchWaiter>();
      // The due times are all different: o = 3 and k = 7 give 1,000,037 s. Whole numbers of this
      // size are exact in a float, so no two delays collapse into one.
      c->invoke("Tick", 1e6f + static_cast<float>(o * 10 + k));
      c->start_routine("sleep", c->Sleep(1e6f + static_cast<float>(o * 10 + k)));
    }
  }
  // Ten frames advance the clock by only 1/6 s, so nothing armed above comes due.
  for (int i = 0; i < 10; ++i) w.frame(kDt);
  return w;
}

void BM_FrameWithPendingWorkNoneDue(benchmark::State& state) {
  auto& w = world_with_pending_work();
  const uint64_t before = bench::allocations.load();
  for (auto _ : state) w.frame(kDt);
  set_allocs(state, before);
  // Both counts show that the load was still pending after the run; a reset before this point
  // would lose them.
  state.counters["pending_calls"] = static_cast<double>(w.scheduler().pending_invokes());
  state.counters["waiting_routines"] = static_cast<double>(w.scheduler().waiting_routines());
  engine::World::reset();
}
BENCHMARK(BM_FrameWithPendingWorkNoneDue);

// 1,000 routines resuming every frame: the steady state must not allocate either.
void BM_FrameThousandRoutinesEachFrame(benchmark::State& state) {
  engine::World::reset();
  auto& w = engine::World::get();
  auto obj = GameObject::create("runners");
  for (int k = 0; k < 1000; ++k) {
    auto c = obj->add_component<BenchWaiter>();
    c->start_routine("each", c->EveryFrame());
  }
  for (int i = 0; i < 10; ++i) w.frame(kDt);
  const uint64_t before = bench::allocations.load();
  for (auto _ : state) w.frame(kDt);
  set_allocs(state, before);
  state.counters["per_routine"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  engine::World::reset();
}
BENCHMARK(BM_FrameThousandRoutinesEachFrame);

// One walk of the due work with one thing due each time, over the same 2,000 pending items.
template <class Arm>
void fire_one(benchmark::State& state, Arm arm, const char* missed) {
  auto& w = world_with_pending_work();
  auto c = GameObject::create("firing")->add_component<BenchWaiter>();
  arm(*c);
  auto& s = w.scheduler();
  // The times are taken once and no frame runs after this, so the clock stands still and an item
  // with zero delay is due again at each walk.
  const double now = w.time().now, real = w.time().realtime;
  // One walk outside the count takes the allocations that happen only the first time.
  s.run_due(now, real);
  const uint64_t before = bench::allocations.load();
  for (auto _ : state) s.run_due(now, real);
  set_allocs(state, before);
  // The untimed walk may have added one to calls as well, so the test is for too few rather than
  // for equality.
  if (c->calls < static_cast<int>(state.iterations())) state.SkipWithError(missed);
  engine::World::reset();
}

void BM_FireOneCall(benchmark::State& state) {
  // Rate 0: due again at every walk.
  fire_one(
      state, [](BenchWaiter& c) { c.invoke_repeating("Tick", 0, 0); }, "the call did not fire every walk");
}
BENCHMARK(BM_FireOneCall);

void BM_FireOneRoutine(benchmark::State& state) {
  fire_one(
      state, [](BenchWaiter& c) { c.start_routine("spin", c.Sleep(0)); },
      "the routine did not resume every walk");
}
BENCHMARK(BM_FireOneRoutine);

// The walk alone with nothing due, to subtract from the two above.
void BM_WalkNoneDue(benchmark::State& state) {
  auto& w = world_with_pending_work();
  auto& s = w.scheduler();
  // Same frozen clock as in fire_one, so the two results can be subtracted.
  const double now = w.time().now, real = w.time().realtime;
  for (auto _ : state) s.run_due(now, real);
  engine::World::reset();
}
BENCHMARK(BM_WalkNoneDue);

}  // namespace
}  // namespace mf

BENCHMARK_MAIN();
