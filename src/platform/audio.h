#pragma once
// Sound: clips read at start-up (assets of kind "audio"), sources on scene objects, the listener.
// Sources keep playing while the time scale is 0: sound runs on real time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/assets.h"
#include "platform/component.h"
#include "platform/math.h"

namespace mf {

// Mono PCM samples, -1..1, held whole; or an Ogg Vorbis stream decoded while it plays (music and
// long lines).
class AudioClip : public Asset {
 public:
  static constexpr const char* kAssetKind = "audio";
  int sample_rate = 48000;  // samples per second
  std::vector<float> samples;
  // The same as 16-bit integers (full scale 32767), at half the memory: how clips read from files
  // are kept. A clip holds one of the two.
  std::vector<int16_t> pcm16;
  // A streamed clip: the encoded file, its length in frames and its channels; samples stays empty.
  std::shared_ptr<const std::vector<unsigned char>> ogg;
  std::size_t ogg_frames = 0;
  int ogg_channels = 0;

  bool streamed() const { return ogg != nullptr; }
  // Frames held or streamed; 0 before ready() for clips read from files.
  std::size_t frames() const {
    return streamed() ? ogg_frames : pcm16.empty() ? samples.size() : pcm16.size();
  }
  // Seconds at the sample rate; 0 for a rate of 0 or less.
  float length() const {
    ready();
    return sample_rate > 0 ? static_cast<float>(frames()) / static_cast<float>(sample_rate) : 0;
  }
  // Clips read from files decode in the background after start-up; this waits for this one, so
  // samples are there after it. Game thread.
  virtual void ready() const {}
};

// Plays a clip. Volumes are limited to 0..1. spatialBlend 0 is flat; 1 fades linearly from full at
// minDistance to silence at maxDistance from the listener, and pans left / right.
// Volume, pitch, mute and placement are read every frame, so changes reach sounds already playing.
// Sounds are heard through the air: placed sounds lose their highs with distance and behind walls.
// At most 64 sounds play at once; past that a new one replaces the oldest one-shot of the lowest
// priority below or equal to its own, or does not start.
class AudioSource : public Component {
  MF_CLASS(AudioSource)
 public:
  Ref<AudioClip> clip;
  float volume = 1;
  // Playback speed and so pitch: 1 as recorded, limited to 0..4.
  float pitch = 1;
  // The clip started by Play repeats; one-shots never do.
  bool loop = false;
  // Play each time the source is enabled, if a clip is set.
  bool playOnAwake = true;
  bool mute = false;
  float spatialBlend = 0;
  float minDistance = 1;
  float maxDistance = 500;
  // 0..255; a higher one takes the place of lower ones when every voice sounds.
  int priority = 128;

  // Starts `clip` from the beginning (replacing what Play started before; one-shots go on).
  void Play();
  // Fades what Play started out and `next` in over `seconds` (equal power), then `next` is the
  // source's clip. From silence it fades in; the same clip already playing goes on.
  void CrossFade(const Ref<AudioClip>& next, float seconds);
  // Plays a clip over whatever is playing, at volume × volumeScale, following this source's pitch
  // times pitchScale.
  // Play and PlayOneShot do nothing while the source is not active and enabled, or without a clip.
  void PlayOneShot(const Ref<AudioClip>& clip, float volumeScale = 1, float pitchScale = 1);
  // Stops the clip and every one-shot of this source.
  void Stop();
  // Holds or resumes every sound of this source where it is.
  void Pause();
  void UnPause();
  // The clip started by Play is sounding (not paused, not ended).
  bool isPlaying() const;
  // Pause holds this source (until UnPause, Play or Stop).
  bool isPaused() const { return paused_; }
  // Playback position of the clip started by Play, seconds.
  float time() const;
  // Sets volume, limited to 0..1; NaN or infinity gives 0.
  void set_volume(float v);

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

 private:
  friend struct AudioAccess;
  int voice_ = -1;
  uint32_t voice_gen_ = 0;
  bool paused_ = false;
};

// The ears of the scene: sound positions are heard from the object that carries it.
// With several enabled, the one enabled last hears; with none, every sound plays flat.
class AudioListener : public Component {
  MF_CLASS(AudioListener)
 public:
  void on_enable() override;
  void on_disable() override;
};

namespace audio {

// The global volume every sound passes through, 0..1.
float listener_volume();
// Limited to 0..1; NaN or infinity gives 0.
void set_listener_volume(float volume);
// The player's master volume over everything, 0..1 (NaN or infinity gives 0); apart from the
// listener volume, which the game's mute rule sets.
float master_volume();
void set_master_volume(float volume);

// Called on the main thread as a clip starts (captions); `where` is its world position, null for a
// flat sound. One watcher; nullptr removes it.
using PlayWatcher = void (*)(const AudioClip& clip, const vec3* where);
void set_play_watcher(PlayWatcher watcher);

// How play_at places a sound; the fields mean what AudioSource's do.
struct PlayAtOptions {
  float spatialBlend = 1;
  float pitch = 1;
  float minDistance = 1;
  float maxDistance = 500;
  int priority = 128;
};
// A one-shot at a world position, not tied to any object.
void play_at(const Ref<AudioClip>& clip, vec3 position, float volume = 1, const PlayAtOptions& options = {});

// A small random change of volume and pitch for a repeated sound (a shot), so that fire does not
// sound like one recording. Drawn from a generator of its own, seeded from the game's seed, so runs
// stay repeatable and the game's own draws are not moved.
struct Variation {
  float volume = 1, pitch = 1;
};
Variation vary(float volume_spread = 0.08f, float pitch_spread = 0.05f);

// The clip of that name; unset (after one log line naming it) when there is none: it plays as silence.
Ref<AudioClip> clip(std::string_view name);

// Sounds started to play once (PlayOneShot, play_at, Play of a source that does not loop), for tests to ask
// what was heard: the newest 1024 are kept. `source` is the object of the playing source, unset for play_at.
// Main thread only.
struct OneShotPlayed {
  Ref<AudioClip> clip;
  std::weak_ptr<const GameObject> source;
};
void record_one_shot(const Ref<AudioClip>& clip, const GameObject* source);
// Oldest first.
std::vector<OneShotPlayed> one_shots_played();

}  // namespace audio

}  // namespace mf
