// Loading every sound of data/sound/, and the mixer's cost per device buffer.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/world.h"
#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/object.h"

namespace {

using namespace mf;

// What start-up waits for: the files listed, music opened, effects handed to the loader thread.
void BM_SoundInitAtStart(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    engine::audio::wait_loaded();
    assets::clear();
    state.ResumeTiming();
    engine::audio::init();
  }
  engine::audio::wait_loaded();
}
BENCHMARK(BM_SoundInitAtStart)->Unit(benchmark::kMillisecond);

// Until every effect is decoded in memory (on the loader thread, while the game starts).
void BM_LoadAllSounds(benchmark::State& state) {
  for (auto _ : state) {
    assets::clear();
    engine::audio::init();
    engine::audio::wait_loaded();
  }
  std::uintmax_t bytes = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(MF_DATA_DIR "/sound"))
    if (e.is_regular_file()) bytes += e.file_size();
  state.counters["files_MB"] = static_cast<double>(bytes) / 1e6;
  std::size_t n = 0;
  engine::audio::builtin_clip_names(n);
  state.counters["clips"] = static_cast<double>(n);
}
BENCHMARK(BM_LoadAllSounds)->Unit(benchmark::kMillisecond)->Iterations(5);

// 32 sounding voices placed around the listener (panned, attenuated, filtered by distance); with
// state.range(0) of them streamed music. A 1024-frame buffer is 21.3 ms of sound.
void BM_Mix32Voices(benchmark::State& state) {
  engine::World::reset();
  engine::audio::reset();
  assets::clear();
  engine::audio::init();
  engine::audio::wait_loaded();
  auto ears = GameObject::create("ears");
  ears->add_component<AudioListener>();
  const char* clips[] = {"rifle_shot", "explosion", "drone_hum", "flare_burn", "alien_alert", "hostage_call"};
  const int streams = static_cast<int>(state.range(0));
  for (int i = 0; i < 32; ++i) {
    auto o = GameObject::create("speaker");
    o->transform().set_position({static_cast<float>(i % 8) * 4 - 14, 0, static_cast<float>(i / 8) * 6 + 2});
    auto s = o->add_component<AudioSource>();
    s->playOnAwake = false;
    s->clip = audio::clip(i < streams ? (i == 0 ? "mission_music" : "fight_music") : clips[i % 6]);
    s->loop = true;
    s->spatialBlend = i < streams ? 0.0f : 1.0f;
    s->pitch = 0.8f + 0.01f * static_cast<float>(i);
    s->Play();
  }
  engine::audio::frame(0);
  std::vector<float> out(1024 * engine::audio::kChannels);
  for (auto _ : state) {
    engine::audio::mix(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voices"] = engine::audio::active_voices();
  state.counters["us_per_10ms"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1024.0 / 480.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  engine::World::reset();
  engine::audio::reset();
}
BENCHMARK(BM_Mix32Voices)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
