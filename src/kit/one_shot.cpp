#include "platform/kit/one_shot.h"

#include "platform/kit/stored_keys.h"
#include "platform/prefs.h"

namespace mf::kit {

void play_one_shot(const Ref<AudioClip>& clip, vec3 position, float volume, float blend, float pitch,
                   float min_distance, float max_distance, int priority) {
  if (!clip) return;
  audio::PlayAtOptions o;
  o.spatialBlend = blend;
  o.pitch = pitch;
  o.minDistance = min_distance;
  o.maxDistance = max_distance;
  o.priority = priority;
  audio::play_at(clip, position, volume, o);
}

float sound_fx_volume() {
  // Until the player has chosen a volume, effects play at full volume.
  return PrefsStore::HasKey(keys::SoundFX) ? PrefsStore::GetFloat(keys::SoundFX) : 1.0f;
}

}  // namespace mf::kit
