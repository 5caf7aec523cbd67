// Model files: reading every data/models/*.glb (the level-load budget is 300 ms for a level's
// models), and posing a skeleton from two cross-fading clips as an Animator does every frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/gltf.h"
#include "engine/render/mesh.h"
#include "platform/log.h"

namespace mf {
namespace {

std::vector<std::string> model_files(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".glb") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The shipped models, or the test fixtures while there are none.
std::string models_dir() {
  const std::string shipped = std::string(MF_DATA_DIR) + "/models";
  return model_files(shipped).empty() ? std::string(MF_DATA_DIR) + "/../tests/fixtures/models" : shipped;
}

void BM_LoadEveryModelFile(benchmark::State& state) {
  const auto files = model_files(models_dir());
  std::size_t bytes = 0;
  for (const auto& f : files) bytes += std::filesystem::file_size(f);
  int n = 0;
  for (auto _ : state) {
    for (const auto& f : files) {
      render::Model m;
      std::string error;
      benchmark::DoNotOptimize(render::load_gltf(f, "bench" + std::to_string(n++) + ".glb", m, error));
    }
  }
  state.counters["files"] = double(files.size());
  state.counters["MB"] = double(bytes) / 1e6;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(files.size()));
}
BENCHMARK(BM_LoadEveryModelFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// The largest skinned model among them, posed from two clips at once.
void BM_PoseCrossFade(benchmark::State& state) {
  const render::GltfAsset* best = nullptr;
  int n = 0;
  for (const auto& f : model_files(models_dir())) {
    render::Model m;
    std::string error;
    if (!render::load_gltf(f, "pose" + std::to_string(n++) + ".glb", m, error)) continue;
    if (m.gltf->skins.empty() || m.gltf->clips.empty()) continue;
    if (!best || m.gltf->skins[0].joints.size() > best->skins[0].joints.size()) best = m.gltf;
  }
  if (!best) {
    state.SkipWithError("no skinned model file with clips");
    return;
  }
  render::Pose pose;
  pose.reset(best);
  const int a = 0, b = static_cast<int>(best->clips.size()) - 1;
  float t = 0;
  for (auto _ : state) {
    t += 1.0f / 60;
    pose.cross_fade(a, t, b, t * 0.7f, 0.5f);
    pose.finish();
    benchmark::DoNotOptimize(pose.joints.data());
  }
  state.counters["joints"] = double(best->skins[0].joints.size());
}
BENCHMARK(BM_PoseCrossFade);

}  // namespace
}  // namespace mf

BENCHMARK_MAIN();
