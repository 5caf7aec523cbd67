#pragma once
// The mission manager of the mission scene: turns the shared scene into the level
// MainScript::levelCount, refreshes the HUD every frame, and owns the pause, settings and
// end-of-mission screens. Other components reach it through `instance`.
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/object.h"
#include "platform/ui.h"
#include "store/session.h"

namespace mf {

// Says on screen that the coins do not cover `price` (a buy in the mission that could not be made).
void too_few_coins(int price);

class GameManager : public Component, public session::Mission {
  MF_CLASS(GameManager)
 public:
  static inline Ref<GameManager> instance;

  // Fields in the order the scene data and the other subsystems know them; "per level" lists are
  // indexed by MainScript::levelCount.
  std::vector<Ref<GameObject>> Levels;           // per level: the level's root
  std::vector<Ref<GameObject>> PlayerPosition;   // per level: player spawn marker
  std::vector<Ref<GameObject>> Friend1Position;  // per level
  std::vector<Ref<GameObject>> Friend2Position;  // per level
  std::vector<Ref<GameObject>> LevelColliders;   // no behaviour reads it
  std::vector<int> NoOfEnemies;                  // per level: counted deaths that win it
  std::vector<Ref<AudioSource>> AllSounds;       // effect sources: "SoundFX", paused with the game
  std::vector<Ref<GameObject>> AllEnemies;       // first child carries an effect source
  Ref<Button> WeaponBtn;
  Ref<GameObject> NextBtn, PreviousBtn;
  std::vector<Ref<Sprite>> WeaponSprite;  // by gun number 0-9
  std::vector<int> Gunprices;             // by gun number 0-9
  Ref<Text> GunpriceText;
  Ref<GameObject> LockImg;
  Ref<GameObject> Player, Friend1, Friend2;
  bool win = false;  // every counted enemy is dead; the win hook is pending
  bool lose = false;
  Ref<Toggle> autofiref;
  Ref<Toggle> AutoRun;
  bool IsAuto = false;
  Ref<GameObject> firebuttonRight, firebuttonLeft;
  Ref<Slider> Music;
  Ref<GameObject> AutoFireYes, AutoFireNo;
  Ref<GameObject> LoadingPanel;
  Ref<Text> TotalEnemies;
  Ref<GameObject> ObjectivePanel;
  Ref<GameObject> ControlPanel;
  Ref<GameObject> PausePanel, SettingsPanel, OutOfHealthPanel, SavePanel, GunPanel;
  Ref<AudioSource> sound;
  Ref<AudioSource> background;
  Ref<AudioClip> start1, start2, Badges, bonus, TimerBeep;
  Ref<Slider> SoundFX;
  Ref<Image> GunImage;
  Ref<Text> HealthKitText;
  Ref<Text> TotalCoinsText;
  Ref<Text> LowHealth;
  int HealthKitAmount = 0;
  int GunNo = 0;
  Ref<Text> TotalCoins, TotalCoinsGuns;
  std::vector<Ref<AudioSource>> deathaudiosf;  // one plays at random when an enemy dies
  Ref<GameObject> First10Levels;               // the mission HUD group
  Ref<GameObject> Level1To6, Level8to10;       // scenery groups
  std::vector<std::string> ObjectivesText;     // per level
  Ref<Text> ObjectiveTextHolder;
  Ref<GameObject> MiniMap;  // carries a CanvasGroup
  Ref<Button> SafePanelWeaponBtn;
  Ref<GameObject> SafePanelNextBtn, SafePanelPreviousBtn;
  Ref<Text> SafePanelGunpriceText;
  Ref<GameObject> SafePanelLockImg, getNowbtn, Equipped, Equip;
  Ref<Text> SavedLine;  // the save panel's line: the progress is kept, or how to keep it
  Ref<Button> HealthKitBtn;
  Ref<GameObject> firstlevelcutsceneobj;
  Ref<Text> showhealthpercentile;
  Ref<GameObject> healthpanelscifi;  // the low-health offer
  Ref<AudioSource> winsfxf;
  Ref<Text> TotalGold;
  Ref<Text> msgshowhealthpopup;
  static inline bool& showwinadsoncecontrol = session::showwinadsoncecontrol;
  static inline bool& wingame = session::wingame;  // the level-end trigger has fired this mission
  Ref<Text> showlevelnumber;
  Ref<GameObject> control_panel;

  // Set-up.
  void AutoToggleCheck();
  void Level();
  void setComponentsTrue();
  void Objectives();
  Routine StartAudio();
  void showbannergp();
  void gunselectionanalyticsf();
  void mute_check();

  // The settings panel's volumes, auto-fire and auto-run (mission_settings.cpp).
  void MusicLow();
  void MusicHigh();
  void MusicSlider();
  void SoundLow();
  void SoundHigh();
  void SoundSlider();
  void EnemySound();
  void AutoFireSelect();
  void AutoFireUnSelect();
  void AutoFireCheck();
  void AutoRunCheck();
  static void describe_settings(ClassBuilder<GameManager>& c);

  // Screens.
  void Pause();
  void resume();
  void Settings();
  void cross();
  void Okay();
  void NextLevel();
  void SaveProgress();
  void RestartLevel();
  void MainMenu();
  void gameiconInGame(const std::string& address);

  // The HUD refresh of one frame.
  void RefreshHud();

  // Field armoury: the HUD gun browser and its buy-gun panel.
  void Next();
  void Previous();
  void WeaponSelection();
  void CancelWeapon();
  void BuyWeapon();
  // The save panel's gun chooser.
  void SavePanelNext();
  void SavePanelPrevious();
  void SafePanekWeaponSelection();
  void SafePanelWeaponPurchase();

  // Health: the low-health offer's three choices, the buy-health button, the out-of-health panel.
  void gainHealthGP();
  void buyhealthusingcoins();
  void cancelgainHealthGP();
  void BuyHealth();
  void HealthCancel();
  void UseHealth();

  static constexpr int kGuns = 10;

  // What the level scripts and mission objects ask of the mission (installed at awake).
  bool won() const override { return win; }
  int enemies_to_win(int level) const override;
  void start_play() override { Objectives(); }
  AudioSource& win_sound() override;
  GameObject& screen(Screen which) override;
  GameObject& level_root(int level) override;
  void equip_wave_gun(const char* who) override;

  // The briefing (the objectives panel, or level 1's opening) is up and the objectives have not
  // been closed: nobody fights yet (FighterHooks::ceasefire).
  bool briefing() const;

  void awake() override;
  void start() override;
  void update() override;

 private:
  static void describe_field_shop(ClassBuilder<GameManager>& c);
  // Checks the gun tables at mission start and arms the grenade weapon with the stored count.
  void arm_field_shop();
  void show_chooser_state();
  void fill_settings();
  void music_step(float delta);
  void sound_step(float delta);
  void set_enemy_sources(float v);
  void pause_sounds(bool paused);
  void set_current_level_root(bool active);
  // The mission HUD, the on-screen buttons and the aiming aids, out of the opening's way.
  void show_opening_hud(bool on);

  bool fighting_ = false;
  std::string saved_line_;   // the line's text as the scene gives it: the progress is kept
  bool hud_failed_ = false;  // a configuration error stopped the refresh; reported once
  input::Id pause_key_ = 0;
  bool crosshair_held_ = false;  // hidden while a panel is up; shown again when the last closes
  int shown_hp_ = -1, shown_enemies_ = -1000000, shown_kits_ = -1, shown_coins_ = -1, shown_gold_ = -1;
};

}  // namespace mf
