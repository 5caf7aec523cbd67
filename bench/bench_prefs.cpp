// PrefsStore over the SQLite store in a temporary directory: reads from the in-memory copy and
// write-through commits.
//   read: mean time per GetInt / GetFloat (target 50 ns)
//   write median_us: median of single SetInt / SetFloat commits, each timed alone (target 100 us)
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/store/sqlite_prefs.h"
#include "platform/prefs.h"

namespace {

namespace fs = std::filesystem;

class TempStore {
 public:
  TempStore() {
    std::string pattern = (fs::temp_directory_path() / "mf-bench-prefs-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    prefs_ = mf::engine::SqlitePrefs::open(dir_);
    mf::set_prefs_backend(prefs_.get());
    // A store of the size a player's would reach.
    for (int i = 0; i < 200; ++i) mf::PrefsStore::SetInt("level_" + std::to_string(i) + "_stars", i % 4);
    mf::PrefsStore::SetInt("Money", 1500);
    mf::PrefsStore::SetFloat("MusicVolume", 0.8f);
  }
  ~TempStore() {
    prefs_.reset();  // uninstalls itself
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool persistent() const { return prefs_->persistent(); }

 private:
  std::string dir_;
  std::unique_ptr<mf::engine::SqlitePrefs> prefs_;
};

void BM_PrefsRead(benchmark::State& state) {
  TempStore store;
  int64_t sum = 0;
  for (auto _ : state) {
    sum += mf::PrefsStore::GetInt("Money");
    sum += static_cast<int64_t>(mf::PrefsStore::GetFloat("MusicVolume"));
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 2);
  state.counters["per_read"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PrefsRead);

void BM_PrefsWrite(benchmark::State& state) {
  TempStore store;
  std::vector<double> samples;
  samples.reserve(1 << 16);
  int i = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    if (i % 2 == 0) {
      mf::PrefsStore::SetInt("Money", i);
    } else {
      mf::PrefsStore::SetFloat("MusicVolume", static_cast<float>(i) * 0.001f);
    }
    auto t1 = std::chrono::steady_clock::now();
    if (samples.size() < samples.capacity())
      samples.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    ++i;
  }
  if (!store.persistent()) state.SkipWithError("the store stopped writing to disk");
  std::sort(samples.begin(), samples.end());
  if (!samples.empty()) {
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
  }
}
BENCHMARK(BM_PrefsWrite)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
