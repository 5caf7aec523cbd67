// The sound as the desktop runs it: the loader thread decodes effects, a device thread mixes, and
// the game thread starts, places, cross-fades and stops sounds meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/world.h"
#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/object.h"

namespace mf {
namespace {

TEST(AudioDevice, MixesWhileTheLoaderDecodesAndTheGamePlays) {
  engine::World::reset();
  engine::audio::reset();
  assets::clear();
  engine::audio::init();  // decoding starts on the loader thread
  std::atomic<bool> done{false};
  std::atomic<int> buffers{0};
  std::atomic<bool> finite{true};
  std::thread device([&] {
    // One buffer holds 512 frames, each with a sample per channel.
    std::vector<float> out(512 * engine::audio::kChannels);
    while (!done) {
      engine::audio::mix(out.data(), 512);
      // A single NaN, infinity or sample beyond full scale clears the flag for good, so one bad
      // buffer fails the test.
      for (float v : out)
        if (!std::isfinite(v) || std::fabs(v) > 1) finite = false;
      ++buffers;
    }
  });
  auto ears = GameObject::create("ears");
  ears->add_component<AudioListener>();
  auto o = GameObject::create("speaker");
  auto music = o->add_component<AudioSource>();
  music->playOnAwake = false;
  music->loop = true;
  music->clip = audio::clip("mission_music");
  music->Play();
  const char* shots[] = {"rifle_shot", "explosion", "hurt", "footstep", "click", "alien_alert"};
  for (int f = 0; f < 240; ++f) {
    o->transform().set_position({std::sin(static_cast<float>(f) * 0.1f) * 10, 0, 5});
    // Six clips against seven positions: frame 6 plays rifle_shot again but at x = 6, and a
    // pairing only recurs after 42 frames.
    audio::play_at(audio::clip(shots[f % 6]), {static_cast<float>(f % 7), 0, 3}, 0.5f);
    // At 60 frames a second the 0.3 s fade takes about 18 frames, so it is over well before the
    // pause at frame 200.
    if (f == 100) music->CrossFade(audio::clip("fight_music"), 0.3f);
    if (f == 200) music->Pause();
    if (f == 210) music->UnPause();
    engine::audio::frame(1.0f / 60);
    // Gives the other threads real time to run, at least 120 ms over the 240 frames.
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  music->Stop();
  // The device thread uses this function's locals and the mixer, so it must end before the resets
  // below.
  done = true;
  device.join();
  engine::audio::wait_loaded();
  EXPECT_GT(buffers.load(), 10);
  EXPECT_TRUE(finite.load());
  engine::World::reset();
  engine::audio::reset();
  assets::clear();
}

}  // namespace
}  // namespace mf
