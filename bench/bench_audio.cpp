// Start-up synthesis of every named clip, and the mixer's cost per device buffer.
#include <benchmark/benchmark.h>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/world.h"
#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/object.h"

namespace {

using namespace mf;

void BM_SynthesiseAllClips(benchmark::State& state) {
  for (auto _ : state) {
    assets::clear();
    engine::audio::init();
  }
  std::size_t n = 0;
  engine::audio::builtin_clip_names(n);
  state.counters["clips"] = static_cast<double>(n);
}
BENCHMARK(BM_SynthesiseAllClips)->Unit(benchmark::kMillisecond);

// 32 sounding voices, a 1024-frame buffer (21 ms of sound).
void BM_Mix32Voices(benchmark::State& state) {
  engine::World::reset();
  engine::audio::reset();
  engine::audio::init();
  auto o = GameObject::create("speakers");
  auto music = assets::get<AudioClip>("mission_music");
  for (int i = 0; i < 32; ++i) {
    auto s = o->add_component<AudioSource>();
    s->clip = music;
    s->loop = true;
    s->pitch = 0.8f + 0.01f * static_cast<float>(i);
    s->Play();
  }
  std::vector<float> out(1024 * engine::audio::kChannels);
  for (auto _ : state) {
    engine::audio::mix(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
  engine::World::reset();
  engine::audio::reset();
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
