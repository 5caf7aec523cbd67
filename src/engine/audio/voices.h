#pragma once
// The voice table between the game thread and the audio device thread. The game thread starts,
// stops and re-gains voices under the table's lock; mix() reads them under the same lock.
// Clips are kept alive by the game thread only, so the device thread never frees memory.
#include <cstdint>
#include <memory>

#include "platform/audio.h"

namespace mf::engine::audio {

struct VoiceHandle {
  int index = -1;
  uint32_t gen = 0;
};

// Starts a voice of an owner (fading in over fade_in_seconds when above 0). Returns index -1 when the
// clip is unset or empty, or no voice is free for its priority.
VoiceHandle start_voice(const Ref<AudioClip>& clip, AudioSource* owner, bool one_shot, float volume_scale,
                        float pitch_scale = 1, float fade_in_seconds = 0);
VoiceHandle start_free_voice(const Ref<AudioClip>& clip, vec3 pos, float volume,
                             const mf::audio::PlayAtOptions& o);
// Stops (or pauses) every voice of the owner; main_only: just the one started by Play.
void stop_owner(const AudioSource* owner);
void pause_owner(const AudioSource* owner, bool paused);
void stop_voice(VoiceHandle h);
// Fades a voice out over `seconds` and then ends it.
void fade_out_voice(VoiceHandle h, float seconds);
// The clip a voice plays; null once it ended.
const AudioClip* voice_clip(VoiceHandle h);
bool voice_playing(VoiceHandle h);  // active and not paused
float voice_time(VoiceHandle h);

void add_listener(AudioListener* l);
void remove_listener(AudioListener* l);

}  // namespace mf::engine::audio
