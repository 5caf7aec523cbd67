/*
 * Keeps three audio sources, a slider and the stored SoundFX value in step. At start the stored
 * value is pushed to all of them; afterwards the two buttons go through step with opposite signs,
 * and the slider goes through SoundSlider. Both ways write the store, so the next start picks up
 * the last change.
 */
#include "frontend/sound_fx_script.h"

#include "mission/audio_settings.h"
#include "platform/need.h"
#include "platform/prefs.h"
#include "store/keys.h"

namespace mf {

void SoundFXScript::describe(ClassBuilder<SoundFXScript>& c) {
  c.field("AllSounds", &SoundFXScript::AllSounds)
      .field("allsoundsopen", &SoundFXScript::allsoundsopen)
      .field("allsoundsclose", &SoundFXScript::allsoundsclose)
      .field("SoundFX", &SoundFXScript::SoundFX)
      .op("SoundLow", &SoundFXScript::SoundLow)
      .op("SoundHigh", &SoundFXScript::SoundHigh)
      .op("SoundSlider", &SoundFXScript::SoundSlider);
}
MF_REGISTER(SoundFXScript)

void SoundFXScript::start() {
  const float fx = audio_settings::stored(keys::SoundFX);
  NEED(AllSounds).set_volume(fx);
  NEED(allsoundsopen).set_volume(fx);
  NEED(allsoundsclose).set_volume(fx);
  NEED(SoundFX).set_value_without_notify(fx);
}

// A positive delta raises and a negative one lowers. The volume reached by AllSounds is the one
// stored.
void SoundFXScript::step(float delta) {
  Slider& slider = NEED(SoundFX);
  const float all = audio_settings::step(NEED(AllSounds), delta);
  // Set without notifying, so moving the slider from code does not count as the player dragging
  // it.
  slider.set_value_without_notify(all);
  slider.set_value_without_notify(audio_settings::step(NEED(allsoundsopen), delta));
  slider.set_value_without_notify(audio_settings::step(NEED(allsoundsclose), delta));
  PrefsStore::SetFloat(keys::SoundFX, all);
}
void SoundFXScript::SoundLow() { step(-audio_settings::kStep); }
void SoundFXScript::SoundHigh() { step(audio_settings::kStep); }

void SoundFXScript::SoundSlider() {
  // Stored first and then read back through audio_settings, so the sources get the value the same
  // way start gets it.
  PrefsStore::SetFloat(keys::SoundFX, NEED(SoundFX).value);
  const float fx = audio_settings::stored(keys::SoundFX);
  NEED(allsoundsopen).set_volume(fx);
  NEED(allsoundsclose).set_volume(fx);
  NEED(AllSounds).set_volume(fx);
}

}  // namespace mf
