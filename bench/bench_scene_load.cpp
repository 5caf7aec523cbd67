// Loading a 5,000-object scene file: nested objects, each with a component of a few fields and
// references to other objects and components. Once at once (load_now), once in the background
// with the per-frame budget, reporting the longest frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/world.h"
#include "engine/scene/json_scene_source.h"
#include "platform/component.h"
#include "platform/log.h"

namespace mf {
namespace {

// One field for each kind of value the loader has to decode: float, int, string, vector, a
// reference to an object and a reference to a component.
class BenchLoadProbe : public Component {
  MF_CLASS(BenchLoadProbe)
 public:
  float speed = 0;
  int count = 0;
  std::string label;
  vec3 offset{0};
  Ref<GameObject> target;
  Ref<BenchLoadProbe> peer;
};
// The names given here are the keys object_json() writes, so a field renamed or added must change
// in both places.
void BenchLoadProbe::describe(ClassBuilder<BenchLoadProbe>& c) {
  c.field("speed", &BenchLoadProbe::speed)
      .field("count", &BenchLoadProbe::count)
      .field("label", &BenchLoadProbe::label)
      .field("offset", &BenchLoadProbe::offset)
      .field("target", &BenchLoadProbe::target)
      .field("peer", &BenchLoadProbe::peer);
}
MF_REGISTER(BenchLoadProbe)

constexpr int kRoots = 50, kChildren = 9, kGrandchildren = 10;  // 50 * (1 + 9 * 11) = 5,000

// Returns the text of one object with one probe component. The children argument is a list already
// joined by commas, without its brackets; when it is empty the "children" key is left out. Nothing
// is escaped, so names and paths must not contain quotes or backslashes.
std::string object_json(const std::string& name, int n, const std::string& target, const std::string& peer,
                        const std::string& children) {
  // Every value comes from n, so neighbouring objects differ yet each run writes the same file: n
  // = 12 gives position [5,2,0], rotation [0,12,0], speed 6 and count 12.
  return str(R"({"name":")", name, R"(","transform":{"position":[)", n % 7, ",", n % 5, ",", n % 3,
             R"(],"rotation":[0,)", n % 360, R"(,0]},"components":[{"type":"BenchLoadProbe","speed":)",
             n * 0.5, R"(,"count":)", n, R"(,"label":"item )", n, R"(","offset":[1,2,3],"target":")", target,
             R"(","peer":")", peer, R"("}])", children.empty() ? "" : R"(,"children":[)" + children + "]",
             "}");
}

// Owns the scene file on disk: the constructor writes it and the destructor removes the whole
// folder.
struct BenchData {
  std::filesystem::path dir;
  int objects = 0;
  BenchData() {
    // The process id keeps two runs at the same time out of each other's folder.
    dir = std::filesystem::temp_directory_path() / ("mf-bench-scene-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "scenes");
    std::string roots;
    int n = 0;
    // Text is built from the inside out, so numbers go to the leaves first: in R0, the
    // grandchildren of C0 get 1 to 10, C0 gets 11 and R0 itself gets 100.
    for (int r = 0; r < kRoots; ++r) {
      const std::string root = "/R" + std::to_string(r);
      // Wraps round, so the last root, R49, refers to R0 and no path points at a missing root.
      const std::string next_root = "/R" + std::to_string((r + 1) % kRoots);
      std::string children;
      for (int c = 0; c < kChildren; ++c) {
        const std::string child = root + "/C" + std::to_string(c);
        std::string grandchildren;
        for (int g = 0; g < kGrandchildren; ++g) {
          if (g) grandchildren += ",";
          // Later objects and other subtrees: every reference waits for the second pass.
          grandchildren +=
              object_json("G" + std::to_string(g), ++n, next_root + "/C" + std::to_string(c), child, "");
        }
        if (c) children += ",";
        children += object_json("C" + std::to_string(c), ++n, child + "/G0", next_root, grandchildren);
      }
      if (r) roots += ",";
      roots += object_json("R" + std::to_string(r), ++n, next_root, next_root + "/C0", children);
    }
    objects = n;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a benchmark reads it.
    std::ofstream(dir / "scenes" / "Bench.json") << R"({"objects":[)" << roots << "]}";
  }
  ~BenchData() {
    // With an error code the removal reports failure instead of throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Built on the first call and shared by both benchmarks, so the file is written once; it is
// deleted at program exit.
BenchData& data() {
  static BenchData d;
  return d;
}

void BM_LoadNow5000(benchmark::State& state) {
  BenchData& d = data();
  engine::JsonSceneSource source(d.dir.string());
  for (auto _ : state) {
    // Tearing down the scene of the previous iteration stays outside the measured time.
    state.PauseTiming();
    engine::World::reset();
    engine::World::get().set_scene_source(&source);
    state.ResumeTiming();
    if (!engine::World::get().load_now("Bench")) state.SkipWithError("the scene did not load");
  }
  // The world was given a plain pointer to source, a local, so it is reset before source goes out
  // of scope.
  engine::World::reset();
  state.counters["objects"] = d.objects;
}
BENCHMARK(BM_LoadNow5000)->Unit(benchmark::kMillisecond);

void BM_LoadInBackground5000(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  BenchData& d = data();
  engine::JsonSceneSource source(d.dir.string());
  // Both maxima run over all iterations, while frames restarts at zero in each and so reports the
  // last one.
  double longest_frame = 0, start_call = 0;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine::World::reset();
    engine::World& w = engine::World::get();
    w.set_scene_source(&source);
    state.ResumeTiming();
    auto t0 = Clock::now();
    Ref<SceneLoad> load = w.load_async("Bench");
    // Timed apart from the frames: this is how long the caller itself is held up by starting the
    // load.
    start_call = std::max(start_call, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    frames = 0;
    while (!load->done()) {
      t0 = Clock::now();
      w.frame(1.0 / 60);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      // The last frame also replaces the scene and wakes every object; that is not the budgeted build.
      if (!load->done()) longest_frame = std::max(longest_frame, ms);
      ++frames;
    }
    if (load->failed()) state.SkipWithError("the scene did not load");
  }
  engine::World::reset();
  state.counters["frames"] = frames;
  state.counters["longest_build_frame_ms"] = longest_frame;
  state.counters["load_async_call_ms"] = start_call;
}
BENCHMARK(BM_LoadInBackground5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mf

BENCHMARK_MAIN();
