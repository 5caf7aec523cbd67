// The mission's settings panel: music and sound-effect volumes, the auto-fire choice and auto-run.
// The mission plays its music below the stored "Music" (audio_settings::kMissionMusicOffset); the
// step buttons move the stored value, never the offset one, so a step never loses the offset.
#include "mission/audio_settings.h"
#include "mission/game_manager.h"
#include "platform/kit/player_walker.h"
#include "platform/log.h"
#include "platform/need.h"
#include "platform/prefs.h"
#include "store/keys.h"

namespace mf {

namespace {

// The offset comes off before the limit, so background gets a limited volume even when the stored
// value is smaller than the offset.
float mission_music(float stored) {
  return audio_settings::limit(stored - audio_settings::kMissionMusicOffset);
}

}  // namespace

void GameManager::describe_settings(ClassBuilder<GameManager>& c) {
  c.op("MusicLow", &GameManager::MusicLow)
      .op("MusicHigh", &GameManager::MusicHigh)
      .op("MusicSlider", &GameManager::MusicSlider)
      .op("SoundLow", &GameManager::SoundLow)
      .op("SoundHigh", &GameManager::SoundHigh)
      .op("SoundSlider", &GameManager::SoundSlider)
      .op("EnemySound", &GameManager::EnemySound)
      .op("AutoFireSelect", &GameManager::AutoFireSelect)
      .op("AutoFireUnSelect", &GameManager::AutoFireUnSelect)
      .op("AutoFireCheck", &GameManager::AutoFireCheck)
      .op("AutoRunCheck", &GameManager::AutoRunCheck);
}

// Starts from the stored value, not from the slider or the background volume. The limited result
// is saved and shown as it is, and only the background gets the offset one. The slider is set
// without notifying, so the change does not come back through its handler.
void GameManager::music_step(float delta) {
  const float v = audio_settings::limit(audio_settings::stored(keys::Music) + delta);
  PrefsStore::SetFloat(keys::Music, v);
  NEED(background).set_volume(mission_music(v));
  NEED(Music).set_value_without_notify(v);
}
void GameManager::MusicLow() { music_step(-audio_settings::kStep); }
void GameManager::MusicHigh() { music_step(audio_settings::kStep); }

// Saves the slider's value first, then reads it back through stored(), so the background follows
// what the preferences now hold.
void GameManager::MusicSlider() {
  PrefsStore::SetFloat(keys::Music, NEED(Music).value);
  NEED(background).set_volume(mission_music(audio_settings::stored(keys::Music)));
  mute_check();
}

// An enemy source is the audio source on the first child of each object in AllEnemies.
void GameManager::set_enemy_sources(float v) {
  // Stops at the first bad entry with an error giving its index; the enemies before it already
  // have the new volume.
  for (std::size_t i = 0; i < AllEnemies.size(); ++i) {
    const Ref<GameObject>& e = AllEnemies[i];
    if (!e) throw ConfigError(str("AllEnemies[", i, "] is not set"));
    if (e->children().empty()) throw ConfigError(str("AllEnemies[", i, "] (", e->name(), ") has no child"));
    auto source = e->children().front()->get_component<AudioSource>();
    if (!source) throw ConfigError(str("AllEnemies[", i, "]: the first child has no AudioSource"));
    source->set_volume(v);
  }
}

// Each source in AllSounds moves by delta from its own volume, so sources that differ are not
// levelled here. The first one's result becomes the stored value and the slider's position.
void GameManager::sound_step(float delta) {
  // Must be read before the SetFloat at the end replaces it.
  const float before = audio_settings::stored(keys::SoundFX);
  for (std::size_t i = 0; i < AllSounds.size(); ++i) {
    if (!AllSounds[i]) throw ConfigError(str("AllSounds[", i, "] is not set"));
    audio_settings::step(*AllSounds[i], delta);
  }
  // The enemies take the value stored before this press: they trail by one step.
  set_enemy_sources(before);
  // Guards front(), which is undefined on an empty vector; the enemies have been set by this
  // point.
  if (AllSounds.empty()) throw ConfigError("AllSounds is empty");
  const float v = AllSounds.front()->volume;
  NEED(SoundFX).set_value_without_notify(v);
  PrefsStore::SetFloat(keys::SoundFX, v);
}
void GameManager::SoundLow() { sound_step(-audio_settings::kStep); }
void GameManager::SoundHigh() { sound_step(audio_settings::kStep); }

// Unlike the step buttons, this gives all the sources and the enemies one value, the one just
// stored, so the enemies do not trail.
void GameManager::SoundSlider() {
  PrefsStore::SetFloat(keys::SoundFX, NEED(SoundFX).value);
  const float fx = audio_settings::stored(keys::SoundFX);
  audio_settings::set_all(AllSounds, "AllSounds", fx);
  set_enemy_sources(fx);
  mute_check();
}

// Brings enemies left one step behind by sound_step level with the stored value.
void GameManager::EnemySound() { set_enemy_sources(audio_settings::stored(keys::SoundFX)); }

void GameManager::AutoFireSelect() { audio_settings::choose_auto(AutoFireYes, AutoFireNo, 0); }
void GameManager::AutoFireUnSelect() { audio_settings::choose_auto(AutoFireYes, AutoFireNo, 1); }

// The stored choice is inverted: 0 means auto-fire is on, 1 means it is off. With the toggle on, v
// is 0, so both fire buttons are hidden, AutoFireYes shows and 0 is saved.
void GameManager::AutoFireCheck() {
  const int v = NEED(autofiref).isOn ? 0 : 1;
  NEED(firebuttonRight).set_active(v == 1);
  NEED(firebuttonLeft).set_active(v == 1);
  SHOW(AutoFireYes, v == 0);
  SHOW(AutoFireNo, v == 1);
  PrefsStore::SetInt(keys::Auto, v);
}

// Sets both sprint flags together from the toggle; the choice is not written to the preferences
// here.
void GameManager::AutoRunCheck() {
  const bool on = NEED(AutoRun).isOn;
  PlayerWalker& walker = need(PlayerWalker::instance, "PlayerWalker.instance");
  walker.sprintActive = on;
  walker.canSprint = on;
}

}  // namespace mf
