// The mixer: a fixed voice table, mixed by the device thread or advanced by the frame headless.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/voices.h"
#include "platform/object.h"

namespace mf::engine::audio {

namespace {

constexpr int kMaxVoices = 64;

struct Voice {
  bool active = false;  // sounding or paused; cleared by whoever reaches the end
  bool paused = false;
  bool loop = false;
  bool one_shot = false;
  const AudioClip* clip = nullptr;
  std::shared_ptr<AudioClip> keep;  // released on the game thread only
  double pos = 0;                   // in clip frames
  float rate = 1;                   // clip frames per output frame
  float gain_l = 0, gain_r = 0;
  float volume_scale = 1;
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
std::atomic<bool> g_device_driven{false};
std::vector<AudioListener*> g_listeners;

// Linear roll-off between the distances, blended with flat by spatialBlend; pans by the listener's
// right hand.
void place(Voice& v, float volume, float pitch, float spatial, vec3 pos, float min_d, float max_d) {
  float gain = std::clamp(volume, 0.0f, 1.0f) * v.volume_scale;
  float pan = 0;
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
    gain *= 1 - spatial + spatial * att;
    if (dist > 1e-4f) pan = spatial * glm::dot(d / dist, lt.right());
  }
  v.gain_l = gain * std::min(1.0f, 1 - pan);
  v.gain_r = gain * std::min(1.0f, 1 + pan);
  const float sr = v.clip ? static_cast<float>(v.clip->sample_rate) : kSampleRate;
  v.rate = std::clamp(pitch, 0.0f, 4.0f) * sr / kSampleRate;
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

// A free slot, or the oldest one-shot when every slot sounds.
int take_slot() {
  int oldest = -1;
  for (int i = 0; i < kMaxVoices; ++i) {
    if (!g_voices[i].active) return i;
    if (g_voices[i].one_shot && (oldest < 0 || g_voices[i].started < g_voices[oldest].started)) oldest = i;
  }
  return oldest;
}

VoiceHandle begin(const Ref<AudioClip>& clip) {
  if (!clip || clip->samples.empty()) return {};
  const int i = take_slot();
  if (i < 0) return {};
  Voice& v = g_voices[i];
  const uint32_t gen = v.gen + 1;
  v = Voice{};
  v.gen = gen;
  v.keep = clip.shared();
  v.clip = v.keep.get();
  v.active = true;
  v.started = ++g_start_counter;
  return {i, gen};
}

bool valid(VoiceHandle h) { return h.index >= 0 && h.index < kMaxVoices && g_voices[h.index].gen == h.gen; }

// Moves a voice on by `frames` output frames; false once it ran off the end.
bool advance(Voice& v, double frames) {
  v.pos += frames * v.rate;
  const double len = static_cast<double>(v.clip->samples.size());
  if (v.pos < len) return true;
  if (v.loop && len > 0) {
    v.pos = std::fmod(v.pos, len);
    return true;
  }
  v.active = false;
  return false;
}

}  // namespace

VoiceHandle start_voice(const Ref<AudioClip>& clip, AudioSource* owner, bool one_shot, float volume_scale) {
  std::lock_guard lock(g_mutex);
  VoiceHandle h = begin(clip);
  if (h.index < 0) return h;
  Voice& v = g_voices[h.index];
  v.owner = owner;
  v.one_shot = one_shot;
  v.loop = !one_shot && owner && owner->loop;
  v.volume_scale = std::max(0.0f, volume_scale);
  place_from_owner(v);
  return h;
}

VoiceHandle start_free_voice(const Ref<AudioClip>& clip, vec3 pos, float volume,
                             const mf::audio::PlayAtOptions& o) {
  std::lock_guard lock(g_mutex);
  VoiceHandle h = begin(clip);
  if (h.index < 0) return h;
  Voice& v = g_voices[h.index];
  v.one_shot = true;
  v.where = pos;
  v.volume = volume, v.pitch = o.pitch, v.spatial = o.spatialBlend, v.min_d = o.minDistance,
  v.max_d = o.maxDistance;
  place_from_owner(v);
  return h;
}

void stop_owner(const AudioSource* owner) {
  std::lock_guard lock(g_mutex);
  for (Voice& v : g_voices) {
    if (v.active && v.owner == owner) v.active = false, v.owner = nullptr;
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
  if (valid(h)) g_voices[h.index].active = false, g_voices[h.index].owner = nullptr;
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
  std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * kChannels, 0.0f);
  const float master = g_listener_volume.load(std::memory_order_relaxed);
  std::lock_guard lock(g_mutex);
  for (Voice& v : g_voices) {
    if (!v.active || v.paused) continue;
    const float* s = v.clip->samples.data();
    const std::size_t n = v.clip->samples.size();
    const float gl = v.gain_l * master, gr = v.gain_r * master;
    for (int f = 0; f < frames; ++f) {
      const std::size_t i = static_cast<std::size_t>(v.pos);
      const float frac = static_cast<float>(v.pos - static_cast<double>(i));
      const float a = s[i], b = i + 1 < n ? s[i + 1] : (v.loop ? s[0] : 0.0f);
      const float x = a + (b - a) * frac;
      out[f * 2] += x * gl;
      out[f * 2 + 1] += x * gr;
      if (!advance(v, 1)) break;
    }
  }
  for (int i = 0; i < frames * kChannels; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void frame(float unscaled_dt) {
  std::lock_guard lock(g_mutex);
  const bool step = !g_device_driven.load(std::memory_order_relaxed) && unscaled_dt > 0;
  for (Voice& v : g_voices) {
    if (!v.active) {
      if (v.keep) v.keep.reset(), v.clip = nullptr;  // the game thread frees clips it no longer plays
      continue;
    }
    place_from_owner(v);
    if (step && !v.paused) advance(v, static_cast<double>(unscaled_dt) * kSampleRate);
  }
}

void reset() {
  std::lock_guard lock(g_mutex);
  for (Voice& v : g_voices) {
    const uint32_t gen = v.gen;
    v = Voice{};
    v.gen = gen + 1;
  }
  g_listeners.clear();
  g_device_driven.store(false);
  g_listener_volume.store(1.0f);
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

void play_at(const Ref<AudioClip>& clip, vec3 position, float volume,
             const mf::audio::PlayAtOptions& options) {
  if (clip) record_one_shot(clip, nullptr);
  engine::audio::start_free_voice(clip, position, volume, options);
}

}  // namespace mf::audio
