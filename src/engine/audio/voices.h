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

// Starts a voice; owner null for a free one-shot at `pos`. Returns index -1 when the clip is unset.
VoiceHandle start_voice(const Ref<AudioClip>& clip, AudioSource* owner, bool one_shot, float volume_scale);
VoiceHandle start_free_voice(const Ref<AudioClip>& clip, vec3 pos, float volume,
                             const mf::audio::PlayAtOptions& o);
// Stops (or pauses) every voice of the owner; main_only: just the one started by Play.
void stop_owner(const AudioSource* owner);
void pause_owner(const AudioSource* owner, bool paused);
void stop_voice(VoiceHandle h);
bool voice_playing(VoiceHandle h);  // active and not paused
float voice_time(VoiceHandle h);

void add_listener(AudioListener* l);
void remove_listener(AudioListener* l);

}  // namespace mf::engine::audio
