// The mixer on the null device: what sources and one-shots put into the mix, and how headless time
// ends them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/streams.h"
#include "engine/core/world.h"
#include "engine/physics/bullet_physics.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/random.h"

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

// The curves of a placed sound: gain by distance (linear between min and max), pan by direction,
// and how much of the highs the air leaves (a signal at the Nyquist frequency, which the low-pass
// takes off first). Levels stay under the limiter's.
TEST_F(AudioTest, PlacedSoundsFollowTheDistanceAndDirectionCurves) {
  auto ears = GameObject::create("ears");
  ears->add_component<AudioListener>();
  struct Case {
    vec3 at;
    float left, right;         // gains of a 0.5 signal, over 0.5
    float highs_lo, highs_hi;  // what is left of the highs
  } cases[] = {
      {{0, 0, 0.5f}, 1, 1, 0.99f, 1.01f},             // inside minDistance: as recorded
      {{0, 0, 1}, 1, 1, 0.99f, 1.01f},                //
      {{0, 0, 5.5f}, 0.5f, 0.5f, 0.68f, 0.75f},       // halfway: half the gain, the highs start to go
      {{0, 0, 9}, 1 / 9.0f, 1 / 9.0f, 0.58f, 0.66f},  //
      {{0, 0, 10}, 0, 0, 0, 1},                       // at maxDistance: silent
      {{0, 0, 50}, 0, 0, 0, 1},                       //
      {{3, 0, 4}, 0.4f, 1.0f, 0.7f, 0.77f},           // ahead and to the right: the left falls by the pan
      {{-3, 0, 4}, 1.0f, 0.4f, 0.7f, 0.77f},          // the mirror image
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.at.x << "," << k.at.z);
    auto s = source(dc(1, 0.5f), k.at);
    s->spatialBlend = 1;
    s->minDistance = 1;
    s->maxDistance = k.at.x != 0 ? 9 : 10;  // the side cases sit 5 away: half the gain, pan 0.6
    s->Play();
    eau::frame(0);
    Frame f = mix_one();
    const float side = k.at.x != 0 ? 0.5f : 1.0f;
    EXPECT_NEAR(f.l, 0.5f * k.left * side, 2e-3f);
    EXPECT_NEAR(f.r, 0.5f * k.right * side, 2e-3f);
    s->Stop();
    // The highs: an alternating signal, measured after the filter settled.
    auto hf = std::make_shared<AudioClip>();
    hf->set_name("nyquist");
    for (int i = 0; i < eau::kSampleRate; ++i) hf->samples.push_back(i % 2 ? 0.5f : -0.5f);
    auto h = source(Ref<AudioClip>(hf), k.at);
    h->spatialBlend = 1, h->minDistance = 1, h->maxDistance = s->maxDistance;
    h->Play();
    eau::frame(0);
    float out[2 * 256];
    eau::mix(out, 256);
    const float flat = 0.5f * std::max(k.left, k.right) * side;
    if (flat > 0) {
      const float left = std::max(std::fabs(out[508]), std::fabs(out[509])) / flat;
      EXPECT_GE(left, k.highs_lo);
      EXPECT_LE(left, k.highs_hi);
    }
    h->Stop();
  }
  audio::play_at(dc(1, 0.5f), {0, 0, 19}, 0.8f, {1, 1, 1, 19});   // at the far end: silent
  audio::play_at(dc(1, 0.5f), {0, 0, 100}, 0.8f, {0, 1, 1, 19});  // flat: distance does not matter
  EXPECT_NEAR(mix_one().l, 0.4f, 1e-3f);
}

// A wall between the source and the listener: the physics ray finds it, and the sound grows quieter
// and duller over a few frames; it comes back when the wall goes.
TEST_F(AudioTest, AWallBetweenMufflesASound) {
  engine::physics::install();
  auto ears = GameObject::create("ears");
  ears->add_component<AudioListener>();
  auto s = source(dc(1, 0.5f), {0, 0, 6});
  s->spatialBlend = 1, s->minDistance = 1, s->maxDistance = 500, s->loop = true;
  s->Play();
  for (int i = 0; i < 80; ++i) eau::frame(0);
  const float open = mix_one().l;
  auto wall = GameObject::create("wall");
  wall->transform().set_position({0, 0, 3});
  auto box = wall->add_component<BoxCollider>();
  box->size = {10, 10, 0.5f};
  box->refresh();
  engine::World::get().frame(1.0 / 60);
  for (int i = 0; i < 80; ++i) eau::frame(0);
  const float behind = mix_one().l;
  EXPECT_NEAR(behind / open, 0.5f, 0.05f);
  wall->set_active(false);
  engine::World::get().frame(1.0 / 60);
  for (int i = 0; i < 80; ++i) eau::frame(0);
  EXPECT_NEAR(mix_one().l, open, 0.01f);
  s->Stop();
  engine::physics::uninstall();
}

// Many loud sounds at once: the master bus never reaches full scale, and the limiter lets go again.
TEST_F(AudioTest, TheLimiterKeepsTheMixBelowFullScale) {
  for (int i = 0; i < 8; ++i) audio::play_at(dc(0.2f, 0.9f), {0, 0, 0}, 1, {0, 1, 1, 500});
  float out[2 * 1024];
  float peak = 0;
  for (int b = 0; b < 8; ++b) {
    eau::mix(out, 1024);
    for (float v : out) peak = std::max(peak, std::fabs(v));
  }
  EXPECT_LE(peak, 0.8915f);
  EXPECT_GT(peak, 0.85f);
  for (int b = 0; b < 60; ++b) eau::mix(out, 1024);  // over a second of silence
  auto s = source(dc(1, 0.25f));
  s->Play();
  EXPECT_NEAR(mix_one().l, 0.25f, 1e-3f);
}

// With every voice taken, a more important sound takes the place of the oldest least important
// one-shot; a less important one does not start; what Play started is never taken.
TEST_F(AudioTest, TheVoiceLimitKeepsTheImportantSounds) {
  auto bed = source(dc(5, 0.001f));
  bed->loop = true;
  bed->priority = 0;
  bed->Play();
  auto crowd = source(dc(5, 0.001f));
  crowd->priority = 64;
  for (int i = 0; i < 63; ++i) crowd->PlayOneShot(crowd->clip);
  EXPECT_EQ(eau::active_voices(), 64);
  struct Case {
    int priority;
    bool starts;
  } cases[] = {{0, false}, {32, false}, {64, true}, {255, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.priority);
    auto s = source(dc(5, 0.25f));
    s->priority = k.priority;
    s->PlayOneShot(s->clip);
    EXPECT_EQ(eau::active_voices(), 64);
    EXPECT_EQ(mix_one().l > 0.2f, k.starts);
    s->Stop();
    crowd->PlayOneShot(crowd->clip);  // fill the place again
  }
  EXPECT_TRUE(bed->isPlaying());
}

TEST_F(AudioTest, ShotVariationIsSmallAndRepeatsWithTheSeed) {
  random::seed(42);
  std::vector<float> first;
  for (int i = 0; i < 50; ++i) {
    const audio::Variation v = audio::vary(0.1f, 0.06f);
    EXPECT_GE(v.volume, 0.9f);
    EXPECT_LE(v.volume, 1.0f);
    EXPECT_GE(v.pitch, std::exp2(-0.03f) - 1e-5f);
    EXPECT_LE(v.pitch, std::exp2(0.03f) + 1e-5f);
    first.push_back(v.pitch);
  }
  EXPECT_GT(*std::max_element(first.begin(), first.end()) - *std::min_element(first.begin(), first.end()),
            0.02f);
  random::seed(43);
  random::seed(42);
  eau::reset();  // a new run starts the sequence again
  for (int i = 0; i < 50; ++i) EXPECT_EQ(audio::vary(0.1f, 0.06f).pitch, first[static_cast<std::size_t>(i)]);
}

class AudioFilesTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    assets::clear();
    sink_ = log::add_sink([this](LogLevel, std::string_view l) { lines_.emplace_back(l); });
    eau::init(MF_TEST_FIXTURES_DIR "/audio");
    eau::wait_loaded();
  }
  void TearDown() override {
    log::remove_sink(sink_);
    assets::clear();
    AudioTest::TearDown();
  }
  bool logged(std::string_view what) const {
    for (const auto& l : lines_)
      if (l.find(what) != std::string::npos) return true;
    return false;
  }
  // RMS of the left channel over consecutive windows of `window` frames.
  std::vector<float> loudness(int windows, int window) {
    std::vector<float> out, buf(static_cast<std::size_t>(window) * 2);
    for (int w = 0; w < windows; ++w) {
      eau::mix(buf.data(), window);
      double sum = 0;
      for (int f = 0; f < window; ++f)
        sum += buf[static_cast<std::size_t>(f) * 2] * buf[static_cast<std::size_t>(f) * 2];
      out.push_back(static_cast<float>(std::sqrt(sum / window)));
    }
    return out;
  }
  std::vector<std::string> lines_;
  int sink_ = 0;
};

TEST_F(AudioFilesTest, EffectsDecodeWholeAndBadFilesAreNamedAndSilent) {
  auto tone = assets::get<AudioClip>("tone");
  ASSERT_TRUE(tone);
  tone->ready();
  EXPECT_NEAR(tone->length(), 0.2f, 0.005f);
  int peak = 0;
  for (int16_t v : tone->pcm16) peak = std::max(peak, std::abs(int(v)));
  EXPECT_NEAR(float(peak) / 32767, 0.5f, 0.05f);
  EXPECT_FALSE(tone->streamed());
  EXPECT_TRUE(tone->samples.empty());  // held as 16-bit samples only
  auto s0 = source(tone);
  s0->Play();
  EXPECT_NEAR(loudness(8, 240)[7], 0.5f / std::sqrt(2.0f), 0.03f);
  s0->Stop();

  auto bad = assets::get<AudioClip>("bad");
  ASSERT_TRUE(bad);
  bad->ready();
  EXPECT_EQ(bad->frames(), 0u);
  EXPECT_TRUE(logged("bad.ogg: not a readable Ogg Vorbis file; the sound \"bad\" stays silent"));
  auto s = source(bad);
  s->Play();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(mix_one().l, 0.0f);
  // The game's own names that this folder lacks are each reported.
  EXPECT_TRUE(logged("no sound \"rifle_shot\" (rifle_shot.ogg)"));
  EXPECT_TRUE(logged("\"no_such_clip\"") == false);
  auto none = source(audio::clip("no_such_clip"));
  EXPECT_TRUE(logged("audio clip \"no_such_clip\" does not exist"));
  none->Play();
  EXPECT_FALSE(none->isPlaying());
}

TEST_F(AudioFilesTest, MusicStreamsAndLoopsWithoutAGap) {
  auto loop = assets::get<AudioClip>("loop");
  ASSERT_TRUE(loop);
  EXPECT_TRUE(loop->streamed());
  EXPECT_TRUE(loop->samples.empty() && loop->pcm16.empty());  // not decoded whole
  EXPECT_EQ(loop->ogg_frames, 48000u);
  EXPECT_EQ(loop->ogg_channels, 2);
  auto s = source(loop);
  s->loop = true;
  // Headless time moves a stream on without decoding; the first mix picks up where it is.
  s->Play();
  run(0.6f);
  EXPECT_NEAR(s->time(), 0.6f, 0.02f);
  EXPECT_NEAR(loudness(4, 240)[3], 0.5f / std::sqrt(2.0f), 0.03f);
  s->Play();
  // 2.5 s in 5 ms windows: a steady sine all through, over both loop points.
  const auto rms = loudness(500, 240);
  for (std::size_t i = 0; i < rms.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NEAR(rms[i], 0.5f / std::sqrt(2.0f), 0.03f);
  }
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.5f, 0.01f);
  // Not looping, it ends with its clip.
  s->loop = false;
  s->Play();
  loudness(210, 240);
  eau::frame(0);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(mix_one().l, 0.0f);
}

// An effect as long as a spoken line streams like music: it sounds the same, plays once and ends
// with its clip; several can sound at once.
TEST_F(AudioFilesTest, LongEffectsStreamAndEnd) {
  auto line = assets::get<AudioClip>("line");
  ASSERT_TRUE(line);
  line->ready();
  EXPECT_TRUE(line->streamed());
  EXPECT_TRUE(line->pcm16.empty());
  EXPECT_NEAR(line->length(), 4.5f, 0.005f);
  auto a = source(line), b = source(line);
  a->PlayOneShot(line);
  for (float r : loudness(20, 480)) EXPECT_NEAR(r, 0.5f / std::sqrt(2.0f), 0.03f);
  b->PlayOneShot(line, 0.5f);
  EXPECT_EQ(eau::active_voices(), 2);
  loudness(440, 480);  // past the first one's end, not the second's
  eau::frame(0);
  EXPECT_EQ(eau::active_voices(), 1);
  loudness(30, 480);
  eau::frame(0);
  EXPECT_EQ(eau::active_voices(), 0);
  EXPECT_EQ(mix_one().l, 0.0f);
}

TEST_F(AudioFilesTest, CrossFadeHandsOneTrackToTheNext) {
  auto a = assets::get<AudioClip>("loop"), b = assets::get<AudioClip>("other");
  auto s = source(a);
  s->loop = true;
  s->Play();
  loudness(10, 240);
  s->CrossFade(b, 0.5f);
  EXPECT_EQ(s->clip.get(), b.get());
  EXPECT_EQ(eau::active_voices(), 2);
  // Equal power: the loudness holds while the two overlap (the tones add in power over windows
  // of whole beats between them, 24 ms).
  const auto rms = loudness(21, 1152);
  for (float r : rms) EXPECT_NEAR(r, 0.5f / std::sqrt(2.0f), 0.03f);
  eau::frame(0);
  EXPECT_EQ(eau::active_voices(), 1);
  EXPECT_TRUE(s->isPlaying());
  s->CrossFade(b, 0.5f);  // the same track goes on
  EXPECT_EQ(eau::active_voices(), 1);
  s->Stop();
  EXPECT_EQ(eau::active_voices(), 0);
}

// Files cut short or damaged part-way (a broken download, a bad disk): each is refused by name, or
// plays what decodes; nothing reads past the data or leaks (stb_vorbis's failed opens did).
TEST_F(AudioFilesTest, DamagedFilesAreRefusedByNameOrPlayWhatTheyHold) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / "mf_audio_truncated";
  fs::remove_all(root);
  fs::create_directories(root / "sound" / "music");
  auto cut = [](const fs::path& from, const fs::path& to, double keep, bool scramble) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    d.resize(static_cast<std::size_t>(static_cast<double>(d.size()) * keep));
    if (scramble)  // the middle: the headers and the last page still read
      for (std::size_t i = d.size() * 2 / 5; i < d.size() * 3 / 5; i += 7)
        d[i] = static_cast<char>(d[i] ^ 0x5A);
    std::ofstream(to, std::ios::binary).write(d.data(), static_cast<std::streamsize>(d.size()));
  };
  const fs::path fixtures = MF_TEST_FIXTURES_DIR "/audio/sound";
  cut(fixtures / "tone.ogg", root / "sound" / "half_tone.ogg", 0.5, false);
  cut(fixtures / "tone.ogg", root / "sound" / "bent_tone.ogg", 1.0, true);
  cut(fixtures / "music" / "loop.ogg", root / "sound" / "music" / "half_loop.ogg", 0.6, false);
  cut(fixtures / "music" / "loop.ogg", root / "sound" / "music" / "bent_loop.ogg", 1.0, true);
  assets::clear();
  eau::init(root.string());
  eau::wait_loaded();
  for (const char* name : {"half_tone", "bent_tone", "half_loop", "bent_loop"}) {
    SCOPED_TRACE(name);
    auto c = assets::get<AudioClip>(name);
    if (!c) {
      EXPECT_TRUE(logged(name));  // refused at load, by name
      continue;
    }
    c->ready();
    auto s = source(c);
    s->loop = true;
    s->Play();
    for (float r : loudness(300, 480)) ASSERT_TRUE(std::isfinite(r));
    s->Stop();
  }
  fs::remove_all(root);
}

TEST_F(AudioTest, TheGameDataNamesEverySoundItShips) {
  assets::clear();
  std::vector<std::string> lines;
  int id = log::add_sink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
  eau::init();
  eau::wait_loaded();
  log::remove_sink(id);
  EXPECT_TRUE(lines.empty()) << lines.front();
  std::size_t n = 0;
  const char* const* names = eau::builtin_clip_names(n);
  EXPECT_GE(n, 45u);
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(names[i]);
    auto c = assets::get<AudioClip>(names[i]);
    ASSERT_TRUE(c);
    EXPECT_GT(c->length(), 0.015f);
    std::vector<int16_t> pcm = c->pcm16;
    if (c->streamed()) {
      if (std::filesystem::exists(std::string(MF_DATA_DIR "/sound/music/") + names[i] + ".ogg")) continue;
      int rate = 0;
      ASSERT_TRUE(eau::streams::decode_mono(c->ogg->data(), c->ogg->size(), pcm, rate));
    }
    int peak = 0;
    for (int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(float(peak) / 32767, 0.05f);
    EXPECT_LE(float(peak) / 32767, 0.9f);  // headroom for the mix
  }
  for (const char* loop : {"menu_music", "mission_music", "fight_music"})
    EXPECT_GE(assets::get<AudioClip>(loop)->length(), 20.0f);
  // And every file shipped is one of those names, so a lost file is reported by name.
  std::set<std::string> known(names, names + n);
  for (const auto& e : std::filesystem::recursive_directory_iterator(MF_DATA_DIR "/sound")) {
    if (e.path().extension() != ".ogg") continue;
    EXPECT_TRUE(known.count(e.path().stem().string())) << e.path();
  }
  assets::clear();
}

}  // namespace
