/*
 * Reads, limits and applies volumes, and shows or stores the auto-fire choice. It keeps no state:
 * preferences hold the choices, and limit() is the shared range rule behind both stored() and
 * step().
 */
#include "mission/audio_settings.h"

#include <cmath>

#include "platform/log.h"
#include "platform/prefs.h"
#include "store/keys.h"

namespace mf::audio_settings {

float limit(float v) {
  if (!(v > 0.0f)) return 0.0f;  // also catches NaN
  if (v >= 1.0f) return 1.0f;
  return std::round(v * 1000.0f) / 1000.0f;
}

float stored(std::string_view key) {
  const float v = PrefsStore::GetFloat(key);
  // Handled before limit(), which would turn it into 0 and silence the sound instead of playing it
  // at full volume.
  if (std::isnan(v)) {
    log::warn(str("stored \"", key, "\" is not a number; using 1"));
    return 1.0f;
  }
  if (v < 0.0f || v > 1.0f) {
    const float limited = limit(v);
    log::warn(str("stored \"", key, "\" is ", v, ", outside 0..1; using ", limited));
    return limited;
  }
  return v;
}

float step(AudioSource& source, float delta) {
  const float v = limit(source.volume + delta);
  source.set_volume(v);
  return v;
}

// Stops at the first unset entry, with the sources before it already changed.
void set_all(const std::vector<Ref<AudioSource>>& sources, const char* field, float v) {
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!sources[i]) throw ConfigError(str(field, "[", i, "] is not set"));
    sources[i]->set_volume(v);
  }
}

void mute_check() {
  const bool any = PrefsStore::GetFloat(keys::Music) != 0.0f || PrefsStore::GetFloat(keys::SoundFX) != 0.0f;
  audio::set_listener_volume(any ? 1.0f : 0.0f);
}

void show_auto_choice(const Ref<GameObject>& yes, const Ref<GameObject>& no) {
  const int v = PrefsStore::GetInt(keys::Auto);
  if (v != 0 && v != 1) return;
  need(yes, "AutoFireYes").set_active(v == 0);
  need(no, "AutoFireNo").set_active(v == 1);
}

void choose_auto(const Ref<GameObject>& yes, const Ref<GameObject>& no, int value) {
  need(yes, "AutoFireYes").set_active(value == 0);
  need(no, "AutoFireNo").set_active(value == 1);
  // Stored last, so an unset marker throws before the choice is saved.
  PrefsStore::SetInt(keys::Auto, value);
}

}  // namespace mf::audio_settings
