#pragma once
// The positional one-shot sound helper.
#include "platform/audio.h"

namespace mf::kit {

// Plays clip once at position: volume 0..1, blend 0 flat .. 1 positional, pitch, and the distances
// over which a positional sound fades from full to silent; priority as AudioSource's.
// An unset clip plays nothing.
void play_one_shot(const Ref<AudioClip>& clip, vec3 position, float volume, float blend = 1, float pitch = 1,
                   float min_distance = 1, float max_distance = 500, int priority = 128);

// The stored sound-effect volume ("SoundFX"), read where a sound starts.
// 1 until the player has chosen one.
float sound_fx_volume();

}  // namespace mf::kit
