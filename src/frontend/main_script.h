#pragma once
// The menu controller of the "Main" scene: first-run defaults, the menu's panels and their
// buttons, coin and progress displays, the menu's settings panel, and the start of a mission
// through the loading panel. It also holds the level index that crosses into the mission scene.
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/ui.h"
#include "store/session.h"

namespace mf {

class MainScript : public Component {
  MF_CLASS(MainScript)
 public:
  Ref<GameObject> coinPanel;
  Ref<GameObject> MainPanel, ExitPanel, StorePanel, LevelPanel, LoadingPanel, RateUsPanel, SettingsPanel;
  Ref<AudioSource> background;  // menu music
  Ref<GameObject> AutoFireYes, AutoFireNo;
  Ref<Slider> Music, SoundFX;
  Ref<AudioSource> AllSounds, allsoundsopen, allsoundsclose;
  // 0-based index of the mission the mission scene builds; the player sees levelCount + 1.
  static inline int& levelCount = session::levelCount;
  static inline Ref<MainScript> instance;
  Ref<Slider> progressBar;  // value: stored "lvlwin"
  Ref<Text> PlayerLevel;    // progress in percent
  Ref<Text> TotalCredits;   // no operation uses it
  Ref<Text> TotalGold, TotalGold_store, TotalGold_coinspack;
  Ref<Text> Objective;  // shown while the mission loads
  std::vector<Ref<AudioSource>> allgunsreloadsounds;

  static constexpr const char* kObjective =
      "THE ONLY WAY TO SURVIVE ON MARS WITH YOUR TWO FRIENDS IS BY KILLING ALL THE ALIENS";

  // Panels.
  void Exit();
  void Yes();
  void No();
  void back();
  void RateUs();
  void Later();
  // Store pages and addresses (settings "store.*"), through the device's opener.
  void rateusgame();
  void moregames();
  void game_ad();
  void gameiconInGame(const std::string& urlparam);
  // Selects level index levelNo (0..19) and opens the armoury.
  void LevelSelection(int levelNo);
  // Shows the loading panel, whose loader then loads the mission.
  void LevelStart();
  void LoadScene();
  void showrewardScore();
  // The opening adverts, 0.2 s after start.
  void OpeningAds();

  // The settings panel.
  void Settings();
  void SettingsBack();
  void MusicLow();
  void MusicHigh();
  void MusicSlider();
  void SoundLow();
  void SoundHigh();
  void SoundSlider();
  void AutoFireSelect();
  void AutoFireUnSelect();
  void mute_check();
  void PlayMusic();
  void StopMusic();

  void start() override;
  void update() override;

 private:
  void music_step(float delta);
  void sound_step(float delta);
  void open_store_setting(std::string_view name);
  void show_coins();

  int shown_coins_ = -1;
  bool frame_failed_ = false;  // a configuration error stopped the frame pass; reported once
  int back_key_ = -1;
  bool main_before_exit_ = true;  // whether the main panel showed when the exit question came up
};

}  // namespace mf
