// Audio sources and the listener: components over the voice table.
#include <algorithm>
#include <cmath>

#include "engine/audio/voices.h"
#include "platform/log.h"
#include "platform/object.h"

namespace mf {

// Starts, stops, fades and queries sounds in the voice table for a source, which keeps the handle
// (index and generation) of one main voice. Play and CrossFade replace that handle, and isPlaying
// and time look through it. PlayOneShot keeps no handle, so here its voices are reached only
// through the owner-wide calls in Stop, Pause and UnPause.
struct AudioAccess {
  static engine::audio::VoiceHandle main(const AudioSource& s) { return {s.voice_, s.voice_gen_}; }
  static void set_main(AudioSource& s, engine::audio::VoiceHandle h) {
    s.voice_ = h.index, s.voice_gen_ = h.gen;
  }
};

void AudioSource::describe(ClassBuilder<AudioSource>& c) {
  c.field("clip", &AudioSource::clip)
      .field("volume", &AudioSource::volume)
      .field("pitch", &AudioSource::pitch)
      .field("loop", &AudioSource::loop)
      .field("playOnAwake", &AudioSource::playOnAwake)
      .field("mute", &AudioSource::mute)
      .field("spatialBlend", &AudioSource::spatialBlend)
      .field("minDistance", &AudioSource::minDistance)
      .field("maxDistance", &AudioSource::maxDistance)
      .field("priority", &AudioSource::priority)
      .op("Play", &AudioSource::Play)
      .op("Stop", &AudioSource::Stop)
      .op("Pause", &AudioSource::Pause)
      .op("UnPause", &AudioSource::UnPause);
}
MF_REGISTER(AudioSource)

void AudioSource::Play() {
  if (!is_active_and_enabled()) return;
  // Recorded before a voice is asked for, so the record holds requests, whether or not a voice
  // starts.
  if (clip && !loop) audio::record_one_shot(clip, &object());
  // Must come before the handle is overwritten, or the old voice would play on with no handle to
  // it. One-shots of this source keep sounding.
  engine::audio::stop_voice(AudioAccess::main(*this));
  AudioAccess::set_main(*this, engine::audio::start_voice(clip, this, false, 1));
  paused_ = false;
}

void AudioSource::CrossFade(const Ref<AudioClip>& next, float seconds) {
  if (!is_active_and_enabled()) return;
  const auto playing = AudioAccess::main(*this);
  const AudioClip* now = engine::audio::voice_clip(playing);
  // Asking again for the clip already playing leaves it running, so repeated calls neither restart
  // nor record it.
  if (now && now == next.get() && engine::audio::voice_playing(playing)) return;
  if (next && !loop) audio::record_one_shot(next, &object());
  engine::audio::fade_out_voice(playing, seconds);
  clip = next;
  AudioAccess::set_main(*this, engine::audio::start_voice(clip, this, false, 1, 1, seconds));
}

void AudioSource::PlayOneShot(const Ref<AudioClip>& c, float volumeScale, float pitchScale) {
  if (!is_active_and_enabled()) return;
  if (c) audio::record_one_shot(c, &object());
  engine::audio::start_voice(c, this, true, volumeScale, pitchScale);
}

void AudioSource::Stop() {
  engine::audio::stop_owner(this);
  AudioAccess::set_main(*this, {});
  paused_ = false;
}
void AudioSource::Pause() {
  engine::audio::pause_owner(this, true);
  paused_ = true;
}
void AudioSource::UnPause() {
  engine::audio::pause_owner(this, false);
  paused_ = false;
}
bool AudioSource::isPlaying() const { return engine::audio::voice_playing(AudioAccess::main(*this)); }
float AudioSource::time() const { return engine::audio::voice_time(AudioAccess::main(*this)); }

// std::clamp would pass NaN through, so non-finite values are caught first: 1.7 gives 1, but
// infinity gives 0.
void AudioSource::set_volume(float v) { volume = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

void AudioSource::on_enable() {
  if (playOnAwake && clip) Play();
}
void AudioSource::on_disable() { Stop(); }
// Voices are started with this object's address as their owner, so they are stopped before it goes
// away.
void AudioSource::on_destroy() { Stop(); }

void AudioListener::describe(ClassBuilder<AudioListener>&) {}
MF_REGISTER(AudioListener)

void AudioListener::on_enable() { engine::audio::add_listener(this); }
void AudioListener::on_disable() { engine::audio::remove_listener(this); }

namespace audio {
Ref<AudioClip> clip(std::string_view name) {
  auto c = assets::get<AudioClip>(name);
  if (!c) log::error(str("audio clip \"", name, "\" does not exist; it plays as silence"));
  return c;
}
}  // namespace audio

}  // namespace mf
