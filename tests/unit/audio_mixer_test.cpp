// The mixer on the null device: what sources and one-shots put into the mix, and how headless time
// ends them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/world.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/object.h"

namespace {

using namespace mf;
namespace eau = mf::engine::audio;

// A constant signal, so the mix shows gains directly.
Ref<AudioClip> dc(float seconds, float level = 0.5f) {
  auto c = std::make_shared<AudioClip>();
  c->set_name("dc");
  c->samples.assign(static_cast<std::size_t>(seconds * eau::kSampleRate), level);
  return Ref<AudioClip>(c);
}

struct Frame {
  float l, r;
};
Frame mix_one() {
  float out[2 * 64];
  eau::mix(out, 64);
  return {out[126], out[127]};
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::World::reset();
    eau::reset();
  }
  void TearDown() override {
    engine::World::reset();
    eau::reset();
  }
  Ref<AudioSource> source(const Ref<AudioClip>& clip, vec3 pos = {0, 0, 0}) {
    auto o = GameObject::create("speaker");
    o->transform().set_position(pos);
    auto s = o->add_component<AudioSource>();
    s->playOnAwake = false;
    s->clip = clip;
    return s;
  }
  // Steps headless frames of 1/60 s.
  void run(float seconds) {
    for (float t = 0; t < seconds - 1e-6f; t += 1.0f / 60) eau::frame(1.0f / 60);
  }
};

TEST_F(AudioTest, VolumesMultiplyAndAreLimited) {
  auto s = source(dc(1));
  s->set_volume(0.5f);
  s->Play();
  EXPECT_NEAR(mix_one().l, 0.25f, 1e-4f);
  s->PlayOneShot(dc(1, 0.5f), 0.5f);  // 0.5 x 0.5 x 0.5 on top
  EXPECT_NEAR(mix_one().r, 0.375f, 1e-4f);
  audio::set_listener_volume(0.5f);
  EXPECT_NEAR(mix_one().l, 0.1875f, 1e-4f);
  audio::set_listener_volume(0);
  EXPECT_EQ(mix_one().l, 0.0f);
  audio::set_listener_volume(3);
  EXPECT_EQ(audio::listener_volume(), 1.0f);
  s->set_volume(1.7f);
  EXPECT_EQ(s->volume, 1.0f);
  s->set_volume(-0.1f);
  EXPECT_EQ(s->volume, 0.0f);
  s->mute = true;
  s->set_volume(1);
  eau::frame(0);
  EXPECT_EQ(mix_one().l, 0.0f);
}

TEST_F(AudioTest, HeadlessFramesEndSoundsByLengthAndPitch) {
  auto s = source(dc(0.5f));
  s->Play();
  run(0.4f);
  EXPECT_TRUE(s->isPlaying());
  run(0.15f);
  EXPECT_FALSE(s->isPlaying());
  s->pitch = 2;  // twice as fast: a 0.5 s clip lasts 0.25 s
  s->Play();
  run(0.2f);
  EXPECT_TRUE(s->isPlaying());
  run(0.1f);
  EXPECT_FALSE(s->isPlaying());
  s->pitch = 1;
  s->loop = true;
  s->Play();
  run(2);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_LT(s->time(), 0.5f);
  s->Stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(eau::active_voices(), 0);
}

TEST_F(AudioTest, PauseHoldsThePlaceAndStopEndsOneShots) {
  auto s = source(dc(0.5f));
  s->Play();
  s->PlayOneShot(dc(0.5f), 1);
  run(0.2f);
  s->Pause();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(mix_one().l, 0.0f);  // one-shots pause with their source
  run(1);
  s->UnPause();
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.2f, 0.02f);
  EXPECT_EQ(eau::active_voices(), 2);
  s->Stop();
  EXPECT_EQ(eau::active_voices(), 0);
  // Switching the object off stops its sounds as well; on again, playOnAwake starts the clip.
  s->playOnAwake = true;
  s->Play();
  s->object().set_active(false);
  EXPECT_EQ(eau::active_voices(), 0);
  s->object().set_active(true);
  EXPECT_TRUE(s->isPlaying());
}

TEST_F(AudioTest, SpatialSoundsFadeLinearlyAndPan) {
  auto ears = GameObject::create("ears");
  ears->add_component<AudioListener>();
  struct Case {
    float x, gain;
  } cases[] = {{0.5f, 1}, {1, 1}, {5.5f, 0.5f}, {10, 0}, {50, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.x);
    auto s = source(dc(1, 1), {0, 0, k.x});  // straight ahead: no pan
    s->spatialBlend = 1;
    s->minDistance = 1;
    s->maxDistance = 10;
    s->Play();
    Frame f = mix_one();
    EXPECT_NEAR(f.l, k.gain, 1e-3f);
    EXPECT_NEAR(f.r, k.gain, 1e-3f);
    s->Stop();
  }
  // To the right: the left channel falls. Half spatial: halfway to flat.
  auto s = source(dc(1, 1), {8, 0, 0});
  s->spatialBlend = 1, s->minDistance = 1, s->maxDistance = 500;
  s->Play();
  Frame f = mix_one();
  EXPECT_LT(f.l, 0.05f);
  EXPECT_GT(f.r, 0.95f);
  s->Stop();
  audio::play_at(dc(1, 1), {0, 0, 19}, 0.8f, {1, 1, 1, 19});   // at the far end: silent
  audio::play_at(dc(1, 1), {0, 0, 100}, 0.8f, {0, 1, 1, 19});  // flat: distance does not matter
  EXPECT_NEAR(mix_one().l, 0.8f, 1e-3f);
}

TEST_F(AudioTest, EveryNamedClipIsMadeAndAMissingOneIsSilence) {
  eau::init();
  std::size_t n = 0;
  const char* const* names = eau::builtin_clip_names(n);
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(names[i]);
    auto c = assets::get<AudioClip>(names[i]);
    ASSERT_TRUE(c);
    EXPECT_GT(c->length(), 0.03f);
    float peak = 0;
    for (float v : c->samples) {
      ASSERT_TRUE(std::isfinite(v));
      peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, 1.0f);
  }
  for (const char* loop : {"menu_music", "mission_music"})
    EXPECT_GE(assets::get<AudioClip>(loop)->length(), 8.0f);

  std::vector<std::string> lines;
  int id = log::add_sink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
  auto s = source(audio::clip("no_such_clip"));
  log::remove_sink(id);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"no_such_clip\""), std::string::npos);
  s->Play();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(mix_one().l, 0.0f);
}

}  // namespace
