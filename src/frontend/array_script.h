#pragma once
// The menu's level picker (twenty level buttons on two pages, locked until "lvlwin" reaches them)
// and its armoury (ten guns shown one at a time with name, power bar and price; buy, then play
// with the shown gun).
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace mf {

class ArrayScript : public Component {
  MF_CLASS(ArrayScript)
 public:
  static constexpr int kGuns = 10;
  static constexpr int kLevels = 20;

  static inline Ref<ArrayScript> instance;
  Ref<GameObject> StorePanel, MainPanel, LevelPanel;
  Ref<Text> FailPanel;  // "not enough coins"
  int CWcount = 0;      // no operation uses it
  Ref<Text> TotalCoinsLevel, TotalCoinsStore;
  std::vector<std::string> GunsNameString;  // by gun 0..9
  std::vector<int> Gunprice;                // by gun 0..9
  std::vector<Ref<GameObject>> Guns;        // models by gun 0..9, each with a "Reload" trigger
  int GunNo = 0;                            // the gun shown
  Ref<Text> gunNameText, GunPriceText;
  Ref<Button> NextGun, PreviousGun;
  Ref<Button> StartBtn, BuyNow;
  Ref<AudioSource> UIsounds;
  Ref<AudioClip> NotEnoughCredits, PurchaseSuccessful;
  std::vector<Ref<GameObject>> LevelArrays;  // page 0: levels 1-10, page 1: levels 11-20
  std::vector<Ref<Image>> LockImage;         // by level index 0..19
  Ref<Button> NextLevelBtn, PreviousLevelBtn;
  std::vector<Ref<Button>> LevelsBtn;  // by level index 0..19
  std::vector<int> GunLevel;           // power by gun 0..9
  Ref<Slider> Gunslider;
  std::vector<Ref<Image>> GunLock;  // by gun 0..9
  int GunIndex = 0;                 // no operation uses it
  Ref<Text> TotalCreditsLevel, TotalCreditsStore;

  void StartFromMain();
  void NextLevelsPanel();
  void PreviousLevelsPanel();
  void BackLevel();
  // Opens the armoury at gun 0.
  void StoreFunction();
  // Shows gun GunIndex; 10 wraps to 0, anything outside 0..10 leaves every model hidden.
  void Next(int GunIndex);
  void BuyGun();
  void Fail();
  void PlayGame();
  void PanelBack();
  // Shows the lock of every gun 1..9 not owned.
  void LockGuns();
  Routine HideText();

  // Level buttons 0..min(won, last) clickable and their locks hidden.
  void unlock_up_to(int won, int last);

  void start() override;
  void update() override;

 private:
  void show_gun(int n);
  void reload_model(int n);
  void set_level_button(int i, bool open, bool touch_lock);

  int shown_coins_ = -1, shown_credits_ = -1;
  bool frame_failed_ = false;
};

}  // namespace mf
