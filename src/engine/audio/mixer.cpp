// The mixer: a fixed voice table, mixed by the device thread or advanced by the frame headless.
// Placed voices are filtered by the air and by walls; the master bus ends in a peak limiter.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/streams.h"
#include "engine/audio/voices.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/random.h"

namespace mf::engine::audio {

namespace {

constexpr int kMaxVoices = 64;
constexpr float kPi = 3.14159265f;
// The limiter holds the master bus below -1 dBFS and lets go over 150 ms.
constexpr float kLimit = 0.891f;
const float kRelease = 1 - std::exp(-1.0f / (0.15f * kSampleRate));
// Behind a wall a sound keeps its lows and loses 6 dB.
constexpr float kOccludedCutoff = 900;
constexpr float kOccludedGain = 0.5f;
constexpr int kOcclusionRaysPerFrame = 4;
constexpr float kOcclusionStep = 0.15f;  // of the way to the new wall state per frame

struct Voice {
  bool active = false;  // sounding or paused; cleared by whoever reaches the end
  bool paused = false;
  bool loop = false;
  bool one_shot = false;
  const AudioClip* clip = nullptr;
  std::shared_ptr<AudioClip> keep;  // released on the game thread only
  double pos = 0;                   // in clip frames
  float rate = 1;                   // clip frames per output frame
  float gain_l = 0, gain_r = 0;     // wanted now
  float last_l = 0, last_r = 0;     // reached at the end of the last mixed buffer
  float lp = 1;                     // one-pole low-pass coefficient; 1 lets everything through
  float lp_y[2] = {0, 0};
  float volume_scale = 1, pitch_scale = 1;
  float fade = 1, fade_step = 0;  // cross-fades: 0..1 and its change per output frame
  float occlusion = 0, occlusion_target = 0;
  int priority = 128;
  int stream = -1;  // decoder slot of a streamed clip
  bool seek = false;
  const AudioSource* owner = nullptr;
  uint64_t started = 0;
  uint32_t gen = 0;
  // Free one-shots carry their own placement.
  vec3 where{0};
  float volume = 1, pitch = 1, spatial = 0, min_d = 1, max_d = 500;
};

std::mutex g_mutex;
Voice g_voices[kMaxVoices];
uint64_t g_start_counter = 0;
std::atomic<float> g_listener_volume{1.0f};
// The player's master volume, apart from the listener's mute so neither undoes the other.
std::atomic<float> g_master_volume{1.0f};
float bus_volume() {
  return g_listener_volume.load(std::memory_order_relaxed) * g_master_volume.load(std::memory_order_relaxed);
}
mf::audio::PlayWatcher g_play_watcher = nullptr;
std::atomic<bool> g_device_driven{false};
std::vector<AudioListener*> g_listeners;
float g_limiter = 1;  // mix() only
int g_occlusion_next = 0;
std::vector<mf::physics::RaycastHit> g_ray_hits;

// Recording the mix headless.
std::FILE* g_record = nullptr;
std::string g_record_path;
double g_record_carry = 0;
uint64_t g_record_frames = 0;
std::vector<float> g_record_buffer;

float fade_curve(float f) { return std::sin(std::clamp(f, 0.0f, 1.0f) * kPi / 2); }

// Linear roll-off between the distances, blended with flat by spatialBlend; pans by the listener's
// right hand. The air takes the highs off with distance and a wall more of them.
void place(Voice& v, float volume, float pitch, float spatial, vec3 pos, float min_d, float max_d) {
  float gain = std::clamp(volume, 0.0f, 1.0f) * v.volume_scale;
  float pan = 0;
  float cutoff = 0;  // none
  spatial = std::clamp(spatial, 0.0f, 1.0f);
  if (spatial > 0 && !g_listeners.empty()) {
    const Transform& lt = g_listeners.back()->transform();
    const vec3 d = pos - lt.position();
    const float dist = glm::length(d);
    float att = 1;
    if (max_d <= min_d) {
      att = dist <= min_d ? 1.0f : 0.0f;
    } else {
      att = std::clamp((max_d - dist) / (max_d - min_d), 0.0f, 1.0f);
    }
    gain *= 1 - spatial + spatial * att * (1 - v.occlusion * (1 - kOccludedGain));
    if (dist > 1e-4f) pan = spatial * glm::dot(d / dist, lt.right());
    const float beyond = std::max(0.0f, dist - min_d) * spatial;
    if (beyond > 0.5f || v.occlusion > 0.01f) {
      const float air = 20000.0f / (1 + beyond / 10);
      cutoff = air + (std::min(air, kOccludedCutoff) - air) * v.occlusion;
    }
  }
  v.gain_l = gain * std::min(1.0f, 1 - pan);
  v.gain_r = gain * std::min(1.0f, 1 + pan);
  v.lp = cutoff > 0 ? 1 - std::exp(-2 * kPi * cutoff / kSampleRate) : 1.0f;
  const float sr = v.clip ? static_cast<float>(v.clip->sample_rate) : kSampleRate;
  v.rate = std::clamp(pitch * v.pitch_scale, 0.0f, 4.0f) * sr / kSampleRate;
}

void place_from_owner(Voice& v) {
  if (v.owner) {
    const AudioSource& s = *v.owner;
    place(v, s.mute ? 0.0f : s.volume, s.pitch, s.spatialBlend, s.transform().position(), s.minDistance,
          s.maxDistance);
  } else {
    place(v, v.volume, v.pitch, v.spatial, v.where, v.min_d, v.max_d);
  }
}

void end(Voice& v) {
  v.active = false;
  v.owner = nullptr;
  if (v.stream >= 0) streams::release(v.stream), v.stream = -1;
}

// A free slot, or the oldest one-shot of the lowest priority not above `priority`.
int take_slot(int priority) {
  int victim = -1;
  for (int i = 0; i < kMaxVoices; ++i) {
    const Voice& v = g_voices[i];
    if (!v.active) return i;
    if (!v.one_shot || v.priority > priority) continue;
    if (victim < 0 || v.priority < g_voices[victim].priority ||
        (v.priority == g_voices[victim].priority && v.started < g_voices[victim].started))
      victim = i;
  }
  if (victim >= 0) end(g_voices[victim]);
  return victim;
}

VoiceHandle begin(const Ref<AudioClip>& clip, int priority) {
  if (!clip) return {};
  if (clip->frames() == 0) return {};
  const int i = take_slot(std::clamp(priority, 0, 255));
  if (i < 0) return {};
  int stream = -1;
  if (clip->streamed()) {
    stream = streams::open(*clip);
    if (stream < 0) return {};
  }
  Voice& v = g_voices[i];
  const uint32_t gen = v.gen + 1;
  v = Voice{};
  v.gen = gen;
  v.keep = clip.shared();
  v.clip = v.keep.get();
  v.active = true;
  v.stream = stream;
  v.priority = std::clamp(priority, 0, 255);
  v.started = ++g_start_counter;
  return {i, gen};
}

bool valid(VoiceHandle h) { return h.index >= 0 && h.index < kMaxVoices && g_voices[h.index].gen == h.gen; }

double clip_frames(const Voice& v) { return static_cast<double>(v.clip->frames()); }

// Moves a voice on by `frames` output frames; false once it ran off the end or faded out.
bool advance(Voice& v, double frames) {
  v.pos += frames * v.rate;
  if (v.fade_step != 0) {
    v.fade = std::clamp(v.fade + v.fade_step * static_cast<float>(frames), 0.0f, 1.0f);
    if (v.fade <= 0 && v.fade_step < 0) {
      end(v);
      return false;
    }
    if (v.fade >= 1) v.fade_step = 0;
  }
  const double len = clip_frames(v);
  if (v.pos < len) return true;
  if (v.loop && len > 0) {
    v.pos = std::fmod(v.pos, len);
    return true;
  }
  end(v);
  return false;
}

// Adds a clip held whole into out from voice v's place, with the gains gliding from sl, sr by dl, dr
// a frame and the low-pass's state in y; `scale` brings the samples to -1..1.
template <class Sample>
void mix_held(Voice& v, const std::vector<Sample>& held, float scale, float* out, int frames, float sl,
              float sr, float dl, float dr, float& y) {
  const Sample* s = held.data();
  const std::size_t n = held.size();
  const float a = v.lp;
  for (int f = 0; f < frames; ++f) {
    const std::size_t i = static_cast<std::size_t>(v.pos);
    const float frac = static_cast<float>(v.pos - static_cast<double>(i));
    const float x0 = static_cast<float>(s[i]) * scale;
    const float x1 =
        i + 1 < n ? static_cast<float>(s[i + 1]) * scale : (v.loop ? static_cast<float>(s[0]) * scale : 0.0f);
    y += a * (x0 + (x1 - x0) * frac - y);
    const float k = static_cast<float>(f + 1);
    out[f * 2] += y * (sl + dl * k);
    out[f * 2 + 1] += y * (sr + dr * k);
    if (!advance(v, 1)) break;
  }
}

// Adds one voice into out; the gains glide from the last buffer's to this one's.
void mix_voice(Voice& v, float* out, int frames, float master) {
  const float inv = 1.0f / static_cast<float>(frames);
  const float f0 = fade_curve(v.fade);
  const float fade_end = std::clamp(v.fade + v.fade_step * static_cast<float>(frames), 0.0f, 1.0f);
  const float f1 = fade_curve(fade_end);
  const float sl = v.last_l * f0, sr = v.last_r * f0;
  const float dl = (v.gain_l * master * f1 - sl) * inv, dr = (v.gain_r * master * f1 - sr) * inv;
  const float a = v.lp;
  float y0 = v.lp_y[0], y1 = v.lp_y[1];
  if (v.stream >= 0) {
    if (v.seek) streams::seek(v.stream, static_cast<std::size_t>(v.pos)), v.seek = false;
    for (int f = 0; f < frames; ++f) {
      float l = 0, r = 0;
      if (!streams::next(v.stream, v.rate, v.loop, l, r)) {
        end(v);
        break;
      }
      y0 += a * (l - y0), y1 += a * (r - y1);
      const float k = static_cast<float>(f + 1);
      out[f * 2] += y0 * (sl + dl * k);
      out[f * 2 + 1] += y1 * (sr + dr * k);
      if (!advance(v, 1)) break;
    }
  } else if (!v.clip->pcm16.empty()) {
    mix_held(v, v.clip->pcm16, 1.0f / 32767.0f, out, frames, sl, sr, dl, dr, y0);
  } else {
    mix_held(v, v.clip->samples, 1.0f, out, frames, sl, sr, dl, dr, y0);
  }
  v.lp_y[0] = y0, v.lp_y[1] = y1;
  v.last_l = v.gain_l * master, v.last_r = v.gain_r * master;
}

// Brings every peak of the bus under the limit at once and lets the gain come back slowly.
void limit(float* out, int frames) {
  float g = g_limiter;
  for (int f = 0; f < frames; ++f) {
    const float peak = std::max(std::fabs(out[f * 2]), std::fabs(out[f * 2 + 1]));
    const float want = peak > kLimit ? kLimit / peak : 1.0f;
    g = std::min(want, g + (1 - g) * kRelease);
    out[f * 2] = std::clamp(out[f * 2] * g, -1.0f, 1.0f);
    out[f * 2 + 1] = std::clamp(out[f * 2 + 1] * g, -1.0f, 1.0f);
  }
  g_limiter = g;
}

void mix_locked(float* out, int frames) {
  std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * kChannels, 0.0f);
  const float master = bus_volume();
  for (Voice& v : g_voices) {
    if (v.active && !v.paused) mix_voice(v, out, frames, master);
  }
  limit(out, frames);
}

// Asks the physics, a few voices a frame, whether a wall stands between a voice and the listener.
void check_walls() {
  if (g_listeners.empty()) return;
  const vec3 ear = g_listeners.back()->transform().position();
  for (int n = 0; n < kOcclusionRaysPerFrame; ++n) {
    Voice& v = g_voices[g_occlusion_next];
    g_occlusion_next = (g_occlusion_next + 1) % kMaxVoices;
    if (!v.active) continue;
    const float spatial = v.owner ? v.owner->spatialBlend : v.spatial;
    if (spatial <= 0) continue;
    const vec3 at = v.owner ? v.owner->transform().position() : v.where;
    const vec3 d = ear - at;
    const float dist = glm::length(d);
    // The ends are left out: the source's own body and the listener's.
    constexpr float kSkip = 0.6f;
    bool wall = false;
    if (dist > 2 * kSkip + 0.1f) {
      const vec3 dir = d / dist;
      mf::physics::raycast_all(at + dir * kSkip, dir, g_ray_hits, dist - 2 * kSkip, mf::physics::kAllLayers,
                               mf::physics::Triggers::Ignore);
      for (const auto& h : g_ray_hits) wall = wall || !h.rigidbody;
    }
    v.occlusion_target = wall ? 1.0f : 0.0f;
  }
}

void close_recording() {
  if (!g_record) return;
  // The sizes in the header are known only now.
  const uint32_t data = static_cast<uint32_t>(g_record_frames * kChannels * sizeof(float));
  const uint32_t riff = 36 + data;
  std::fseek(g_record, 4, SEEK_SET);
  std::fwrite(&riff, 4, 1, g_record);
  std::fseek(g_record, 40, SEEK_SET);
  std::fwrite(&data, 4, 1, g_record);
  std::fclose(g_record);
  g_record = nullptr;
}

void record(double seconds) {
  g_record_carry += seconds * kSampleRate;
  auto frames = static_cast<int>(g_record_carry);
  g_record_carry -= frames;
  constexpr int kChunk = 1024;
  g_record_buffer.resize(kChunk * kChannels);
  while (frames > 0) {
    const int n = std::min(frames, kChunk);
    mix_locked(g_record_buffer.data(), n);
    if (std::fwrite(g_record_buffer.data(), sizeof(float) * kChannels, static_cast<std::size_t>(n),
                    g_record) != static_cast<std::size_t>(n)) {
      log::error(str("audio out ", g_record_path, ": the write failed; recording stops"));
      close_recording();
      return;
    }
    g_record_frames += static_cast<uint64_t>(n);
    frames -= n;
  }
}

uint64_t g_vary_seed = 0;
uint64_t g_vary_state = 0;

}  // namespace

VoiceHandle start_voice(const Ref<AudioClip>& clip, AudioSource* owner, bool one_shot, float volume_scale,
                        float pitch_scale, float fade_in_seconds) {
  if (clip && g_play_watcher) {
    const vec3 where = owner ? owner->transform().position() : vec3(0);
    g_play_watcher(*clip, owner && owner->spatialBlend > 0 ? &where : nullptr);
  }
  if (clip) clip->ready();
  std::lock_guard lock(g_mutex);
  VoiceHandle h = begin(clip, owner ? owner->priority : 128);
  if (h.index < 0) return h;
  Voice& v = g_voices[h.index];
  v.owner = owner;
  v.one_shot = one_shot;
  v.loop = !one_shot && owner && owner->loop;
  v.volume_scale = std::max(0.0f, volume_scale);
  v.pitch_scale = std::isfinite(pitch_scale) ? std::max(0.0f, pitch_scale) : 1.0f;
  if (fade_in_seconds > 0) v.fade = 0, v.fade_step = 1 / (fade_in_seconds * kSampleRate);
  place_from_owner(v);
  v.last_l = v.gain_l * bus_volume();
  v.last_r = v.gain_r * bus_volume();
  return h;
}

VoiceHandle start_free_voice(const Ref<AudioClip>& clip, vec3 pos, float volume,
                             const mf::audio::PlayAtOptions& o) {
  if (clip && g_play_watcher) g_play_watcher(*clip, o.spatialBlend > 0 ? &pos : nullptr);
  if (clip) clip->ready();
  std::lock_guard lock(g_mutex);
  VoiceHandle h = begin(clip, o.priority);
  if (h.index < 0) return h;
  Voice& v = g_voices[h.index];
  v.one_shot = true;
  v.where = pos;
  v.volume = volume, v.pitch = o.pitch, v.spatial = o.spatialBlend, v.min_d = o.minDistance,
  v.max_d = o.maxDistance;
  place_from_owner(v);
  v.last_l = v.gain_l * bus_volume();
  v.last_r = v.gain_r * bus_volume();
  return h;
}

void fade_out_voice(VoiceHandle h, float seconds) {
  std::lock_guard lock(g_mutex);
  if (!valid(h) || !g_voices[h.index].active) return;
  Voice& v = g_voices[h.index];
  if (seconds <= 0) {
    end(v);
    return;
  }
  v.fade_step = -1 / (seconds * kSampleRate);
  v.loop = false;  // it ends at the latest with its clip
}

const AudioClip* voice_clip(VoiceHandle h) {
  std::lock_guard lock(g_mutex);
  return valid(h) && g_voices[h.index].active ? g_voices[h.index].clip : nullptr;
}

void stop_owner(const AudioSource* owner) {
  std::lock_guard lock(g_mutex);
  for (Voice& v : g_voices) {
    if (v.active && v.owner == owner) end(v);
  }
}

void pause_owner(const AudioSource* owner, bool paused) {
  std::lock_guard lock(g_mutex);
  for (Voice& v : g_voices) {
    if (v.active && v.owner == owner) v.paused = paused;
  }
}

void stop_voice(VoiceHandle h) {
  std::lock_guard lock(g_mutex);
  if (valid(h) && g_voices[h.index].active) end(g_voices[h.index]);
}

bool voice_playing(VoiceHandle h) {
  std::lock_guard lock(g_mutex);
  return valid(h) && g_voices[h.index].active && !g_voices[h.index].paused;
}

float voice_time(VoiceHandle h) {
  std::lock_guard lock(g_mutex);
  if (!valid(h) || !g_voices[h.index].active) return 0;
  const Voice& v = g_voices[h.index];
  return static_cast<float>(v.pos / v.clip->sample_rate);
}

void add_listener(AudioListener* l) {
  std::lock_guard lock(g_mutex);
  if (std::find(g_listeners.begin(), g_listeners.end(), l) == g_listeners.end()) g_listeners.push_back(l);
}

void remove_listener(AudioListener* l) {
  std::lock_guard lock(g_mutex);
  g_listeners.erase(std::remove(g_listeners.begin(), g_listeners.end(), l), g_listeners.end());
}

void mix(float* out, int frames) {
  g_device_driven.store(true, std::memory_order_relaxed);
  std::lock_guard lock(g_mutex);
  mix_locked(out, frames);
}

bool record_to(const std::string& path) {
  std::lock_guard lock(g_mutex);
  close_recording();
  g_record = std::fopen(path.c_str(), "wb");
  if (!g_record) {
    log::error(str("audio out ", path, ": cannot be written; nothing is recorded"));
    return false;
  }
  g_record_path = path;
  g_record_frames = 0;
  g_record_carry = 0;
  // A WAV header of 32-bit float stereo; the two sizes are filled in at the end.
  const uint32_t fmt_size = 16, rate = kSampleRate, bytes_per_s = kSampleRate * kChannels * 4, zero = 0;
  const uint16_t format = 3, channels = kChannels, align = kChannels * 4, bits = 32;
  std::fwrite("RIFF", 1, 4, g_record), std::fwrite(&zero, 4, 1, g_record),
      std::fwrite("WAVEfmt ", 1, 8, g_record);
  std::fwrite(&fmt_size, 4, 1, g_record), std::fwrite(&format, 2, 1, g_record);
  std::fwrite(&channels, 2, 1, g_record), std::fwrite(&rate, 4, 1, g_record);
  std::fwrite(&bytes_per_s, 4, 1, g_record), std::fwrite(&align, 2, 1, g_record);
  std::fwrite(&bits, 2, 1, g_record), std::fwrite("data", 1, 4, g_record), std::fwrite(&zero, 4, 1, g_record);
  return true;
}

void stop_recording() {
  std::lock_guard lock(g_mutex);
  close_recording();
}

void frame(float unscaled_dt) {
  std::lock_guard lock(g_mutex);
  const bool device = g_device_driven.load(std::memory_order_relaxed);
  const bool step = !device && !g_record && unscaled_dt > 0;
  check_walls();
  for (Voice& v : g_voices) {
    if (!v.active) {
      if (v.keep) v.keep.reset(), v.clip = nullptr;  // the game thread frees clips it no longer plays
      continue;
    }
    v.occlusion += (v.occlusion_target - v.occlusion) * kOcclusionStep;
    place_from_owner(v);
    if (step && !v.paused) {
      advance(v, static_cast<double>(unscaled_dt) * kSampleRate);
      if (v.stream >= 0) v.seek = true;
    }
  }
  if (g_record && !device && unscaled_dt > 0) record(unscaled_dt);
}

void reset() {
  std::lock_guard lock(g_mutex);
  for (Voice& v : g_voices) {
    const uint32_t gen = v.gen;
    if (v.active) end(v);
    v = Voice{};
    v.gen = gen + 1;
  }
  g_listeners.clear();
  g_device_driven.store(false);
  g_listener_volume.store(1.0f);
  g_limiter = 1;
  g_vary_state = 0;
}

int active_voices() {
  std::lock_guard lock(g_mutex);
  int n = 0;
  for (const Voice& v : g_voices) n += v.active ? 1 : 0;
  return n;
}

}  // namespace mf::engine::audio

namespace mf::audio {

float listener_volume() { return engine::audio::g_listener_volume.load(std::memory_order_relaxed); }
void set_listener_volume(float v) {
  engine::audio::g_listener_volume.store(std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f);
}
float master_volume() { return engine::audio::g_master_volume.load(std::memory_order_relaxed); }
void set_master_volume(float v) {
  engine::audio::g_master_volume.store(std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f);
}
void set_play_watcher(PlayWatcher watcher) { engine::audio::g_play_watcher = watcher; }

void play_at(const Ref<AudioClip>& clip, vec3 position, float volume,
             const mf::audio::PlayAtOptions& options) {
  if (clip) record_one_shot(clip, nullptr);
  engine::audio::start_free_voice(clip, position, volume, options);
}

Variation vary(float volume_spread, float pitch_spread) {
  using namespace engine::audio;
  const uint64_t seed = random::current_seed();
  if (seed != g_vary_seed || g_vary_state == 0)
    g_vary_seed = seed, g_vary_state = seed * 0x9E3779B97F4A7C15ull + 1;
  auto next = [] {  // xorshift64*, in [-1, 1]
    g_vary_state ^= g_vary_state >> 12, g_vary_state ^= g_vary_state << 25,
        g_vary_state ^= g_vary_state >> 27;
    return static_cast<float>((g_vary_state * 0x2545F4914F6CDD1Dull) >> 40) / 8388608.0f - 1.0f;
  };
  Variation v;
  v.volume = 1 - std::fabs(next()) * std::clamp(volume_spread, 0.0f, 0.5f);
  v.pitch = std::exp2(next() * std::clamp(pitch_spread, 0.0f, 0.5f) / 2);
  return v;
}

}  // namespace mf::audio
