/*
 * Switches panels, level buttons and gun displays according to PrefsStore, and sells guns for
 * coins. The picker locks its buttons, then reopens those that LevelsWon reaches. The armoury
 * keeps the current gun in GunNo, which Next sets and BuyGun and PlayGame read. A purchase writes
 * the coins and the ownership key, and update() later copies the changed total to the labels.
 * start() publishes instance, through which GunBrowser and MainScript reach this object, so it has
 * to run before they call in.
 */
#include "frontend/array_script.h"

#include "ads/all_ads_settings.h"
#include "frontend/main_script.h"
#include "mission/audio_settings.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/need.h"
#include "platform/prefs.h"
#include "store/keys.h"

namespace mf {

namespace {

// How long the "not enough coins" message stays up before HideText closes it.
constexpr float kFailMessageSeconds = 2;

// Bounds-checked access that names the field in the error: index 10 in a list of ten gives
// "Guns[10]: the list has 10 entries". The reference points into the vector, so it must not be
// kept across a resize.
template <class T>
T& at(std::vector<T>& list, const char* field, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= list.size())
    throw ConfigError(str(field, "[", i, "]: the list has ", list.size(), " entries"));
  return list[static_cast<std::size_t>(i)];
}
// Adds a second check to at(): the entry exists but was left unset. The two cases get different
// messages, so a short list can be told from an empty slot.
template <class T>
auto& at_ref(std::vector<Ref<T>>& list, const char* field, int i) {
  Ref<T>& r = at(list, field, i);
  if (!r.is_set()) throw ConfigError(str(field, "[", i, "] is not set"));
  return *r.get();
}

// Gun 0 comes free and needs no key; for the others any nonzero value counts, and BuyGun writes 1.
bool owned(int n) { return n == 0 || PrefsStore::GetInt(keys::gun(n)) != 0; }

}  // namespace

void ArrayScript::describe(ClassBuilder<ArrayScript>& c) {
  c.static_field("instance", &ArrayScript::instance)
      .field("StorePanel", &ArrayScript::StorePanel)
      .field("MainPanel", &ArrayScript::MainPanel)
      .field("LevelPanel", &ArrayScript::LevelPanel)
      .field("FailPanel", &ArrayScript::FailPanel)
      .field("CWcount", &ArrayScript::CWcount)
      .field("TotalCoinsLevel", &ArrayScript::TotalCoinsLevel)
      .field("TotalCoinsStore", &ArrayScript::TotalCoinsStore)
      .field("GunsNameString", &ArrayScript::GunsNameString)
      .field("Gunprice", &ArrayScript::Gunprice)
      .field("Guns", &ArrayScript::Guns)
      .field("GunNo", &ArrayScript::GunNo)
      .field("gunNameText", &ArrayScript::gunNameText)
      .field("GunPriceText", &ArrayScript::GunPriceText)
      .field("NextGun", &ArrayScript::NextGun)
      .field("PreviousGun", &ArrayScript::PreviousGun)
      .field("StartBtn", &ArrayScript::StartBtn)
      .field("BuyNow", &ArrayScript::BuyNow)
      .field("UIsounds", &ArrayScript::UIsounds)
      .field("NotEnoughCredits", &ArrayScript::NotEnoughCredits)
      .field("PurchaseSuccessful", &ArrayScript::PurchaseSuccessful)
      .field("LevelArrays", &ArrayScript::LevelArrays)
      .field("LockImage", &ArrayScript::LockImage)
      .field("NextLevelBtn", &ArrayScript::NextLevelBtn)
      .field("PreviousLevelBtn", &ArrayScript::PreviousLevelBtn)
      .field("LevelsBtn", &ArrayScript::LevelsBtn)
      .field("GunLevel", &ArrayScript::GunLevel)
      .field("Gunslider", &ArrayScript::Gunslider)
      .field("GunLock", &ArrayScript::GunLock)
      .field("GunIndex", &ArrayScript::GunIndex)
      .field("TotalCreditsLevel", &ArrayScript::TotalCreditsLevel)
      .field("TotalCreditsStore", &ArrayScript::TotalCreditsStore)
      .op("StartFromMain", &ArrayScript::StartFromMain)
      .op("NextLevelsPanel", &ArrayScript::NextLevelsPanel)
      .op("PreviousLevelsPanel", &ArrayScript::PreviousLevelsPanel)
      .op("BackLevel", &ArrayScript::BackLevel)
      .op("StoreFunction", &ArrayScript::StoreFunction)
      .op("Next", &ArrayScript::Next)
      .op("BuyGun", &ArrayScript::BuyGun)
      .op("Fail", &ArrayScript::Fail)
      .op("PlayGame", &ArrayScript::PlayGame)
      .op("PanelBack", &ArrayScript::PanelBack)
      .op("LockGuns", &ArrayScript::LockGuns)
      .routine("HideText", &ArrayScript::HideText);
}
MF_REGISTER(ArrayScript)

void ArrayScript::start() { instance = self<ArrayScript>(); }

// The labels are rewritten only when a total differs from the one last shown, while the volume is
// applied on each run, so a change to the SoundFX preference is picked up without a call from the
// settings code.
void ArrayScript::update() {
  report_once(frame_failed_, [this] {
    const int coins = PrefsStore::GetInt(keys::TotalCoins);
    if (coins != shown_coins_) {
      const std::string t = std::to_string(coins);
      NEED(TotalCoinsLevel).text = t;
      NEED(TotalCoinsStore).text = t;
      // Recorded after both labels are written, so an exception on the way does not mark the new
      // total as shown.
      shown_coins_ = coins;
    }
    const int credits = PrefsStore::GetInt(keys::TotalCredit);
    if (credits != shown_credits_) {
      const std::string t = std::to_string(credits);
      NEED(TotalCreditsLevel).text = t;
      NEED(TotalCreditsStore).text = t;
      shown_credits_ = credits;
    }
    NEED(UIsounds).set_volume(audio_settings::limit(PrefsStore::GetFloat(keys::SoundFX)));
  });
}

// ---------------------------------------------------------------- level picker

void ArrayScript::set_level_button(int i, bool open, bool touch_lock) {
  at_ref(LevelsBtn, "LevelsBtn", i).interactable = open;
  // PanelBack passes false here and so changes only whether a button can be clicked, leaving its
  // lock image as it was.
  if (touch_lock) at_ref(LockImage, "LockImage", i).object().set_active(!open);
}

// Opens one button more than the number won, so the next level is playable: won = 3 opens indexes
// 0 to 3. last keeps a larger count inside the list: won = 25 with last = 19 stops at 19.
void ArrayScript::unlock_up_to(int won, int last) {
  for (int i = 0; i <= won && i <= last; ++i) set_level_button(i, true, true);
}

void ArrayScript::StartFromMain() {
  SHOW(MainPanel, false);
  at_ref(LevelArrays, "LevelArrays", 0).set_active(true);
  at_ref(LevelArrays, "LevelArrays", 1).set_active(false);
  if (auto* a = AllAdsSettings::Instance.get()) a->LogEvent("scify_play_btn");
  // Locks everything above the first level before unlock_up_to reopens what has been reached; that
  // method only opens buttons, so stale ones would otherwise stay open.
  for (int i = 1; i < kLevels; ++i) set_level_button(i, false, true);
  SHOW(LevelPanel, true);
  NEED(PreviousLevelBtn).interactable = false;
  NEED(NextLevelBtn).interactable = true;
  unlock_up_to(PrefsStore::GetInt(keys::LevelsWon), kLevels - 1);
}

// Turns to the second page. The arrow buttons are switched to match, so only the direction that
// leads to another page can be clicked.
void ArrayScript::NextLevelsPanel() {
  at_ref(LevelArrays, "LevelArrays", 0).set_active(false);
  at_ref(LevelArrays, "LevelArrays", 1).set_active(true);
  NEED(NextLevelBtn).interactable = false;
  NEED(PreviousLevelBtn).interactable = true;
}

void ArrayScript::PreviousLevelsPanel() {
  at_ref(LevelArrays, "LevelArrays", 0).set_active(true);
  at_ref(LevelArrays, "LevelArrays", 1).set_active(false);
  NEED(PreviousLevelBtn).interactable = false;
  NEED(NextLevelBtn).interactable = true;
}

void ArrayScript::BackLevel() {
  SHOW(LevelPanel, false);
  SHOW(MainPanel, true);
}

// Returns from the armoury to the picker. All models are hidden here because show_gun leaves the
// current one active.
void ArrayScript::PanelBack() {
  SHOW(MainPanel, false);
  SHOW(LevelPanel, true);
  SHOW(StorePanel, false);
  if (GunNo >= 0 && GunNo < kGuns) at_ref(Guns, "Guns", GunNo).set_active(false);
  for (int n = 0; n < kGuns; ++n) at_ref(Guns, "Guns", n).set_active(false);
  // Closes the buttons first, since the loop below only opens them.
  for (int i = 1; i <= 9; ++i) set_level_button(i, false, false);
  const int won = PrefsStore::GetInt(keys::LevelsWon);
  for (int i = 0; i <= won && i <= 10; ++i) set_level_button(i, true, false);
}

// ---------------------------------------------------------------- armoury

void ArrayScript::reload_model(int n) {
  // StoreFunction and show_gun activate the model before calling this; BuyGun calls it for the gun
  // already on show.
  GameObject& model = at_ref(Guns, "Guns", n);
  // The turntable spins the model; the animator that kicks it on a reload may sit on a child.
  auto anim = model.get_component_in_children<Animator>(true);
  if (!anim) throw ConfigError(str("Guns[", n, "] has no Animator for its \"Reload\" trigger"));
  anim->SetTrigger("Reload");
}

// Sets up gun 0 directly, without asking owned(): it is free, so the price and buy controls are
// hidden and the start button is shown.
void ArrayScript::StoreFunction() {
  SHOW(LevelPanel, false);
  SHOW(StorePanel, true);
  GunNo = 0;
  NEED(gunNameText).text = at(GunsNameString, "GunsNameString", 0);
  at_ref(Guns, "Guns", 0).set_active(true);
  SHOW_W(BuyNow, false);
  SHOW_W(GunPriceText, false);
  SHOW_W(StartBtn, true);
  reload_model(0);
  // The slider serves as a power gauge here, so it is set without raising onValueChanged. The
  // level is still clamped to the slider's own range.
  NEED(Gunslider).set_value_without_notify(static_cast<float>(at(GunLevel, "GunLevel", 0)));
  at_ref(GunLock, "GunLock", 0).object().set_active(false);
}

// Expects n in 0 to 9 and the other models already hidden; Next sees to both. Ownership decides
// which set of controls appears: start for an owned gun, or price, buy button and lock for one
// still to be bought.
void ArrayScript::show_gun(int n) {
  NEED(gunNameText).text = at(GunsNameString, "GunsNameString", n);
  at_ref(Guns, "Guns", n).set_active(true);
  reload_model(n);
  if (owned(n)) {
    SHOW_W(BuyNow, false);
    SHOW_W(GunPriceText, false);
    // Gun 0 is left out because LockGuns never shows a lock for it and StoreFunction hides the one
    // it has.
    if (n != 0) at_ref(GunLock, "GunLock", n).object().set_active(false);
    SHOW_W(StartBtn, true);
  } else {
    SHOW_W(BuyNow, true);
    SHOW_W(GunPriceText, true);
    NEED(GunPriceText).text = std::to_string(at(Gunprice, "Gunprice", n));
    at_ref(GunLock, "GunLock", n).object().set_active(true);
    SHOW_W(StartBtn, false);
  }
  NEED(Gunslider).set_value_without_notify(static_cast<float>(at(GunLevel, "GunLevel", n)));
}

void ArrayScript::Next(int index) {
  GunNo = index;
  // Hidden before the index is checked, which is why a rejected index leaves no model on show.
  for (int n = 0; n < kGuns; ++n) at_ref(Guns, "Guns", n).set_active(false);
  // Forward from gun 9 arrives as 10 and becomes 0 here.
  if (GunNo == kGuns) GunNo = 0;
  if (GunNo < 0 || GunNo >= kGuns) {
    log::warn(str("armoury: Next(", index, "): there are guns 0 to 9 only"));
    return;
  }
  show_gun(GunNo);
}

void ArrayScript::BuyGun() {
  const int n = GunNo;
  // Gun 0 is not for sale, and GunNo can hold an index that Next rejected, so both are turned away
  // before the price list is read.
  if (n < 1 || n >= kGuns) return;
  const int price = at(Gunprice, "Gunprice", n);
  const int coins = PrefsStore::GetInt(keys::TotalCoins);
  AudioSource& sounds = NEED(UIsounds);
  // Having exactly the price is enough: 500 coins buy a gun at 500 and leave 0.
  if (coins < price) {
    NEED(NotEnoughCredits);
    sounds.PlayOneShot(NotEnoughCredits);
    NEED(FailPanel).object().set_active(true);
    start_routine("HideText", HideText());
    return;
  }
  // Only the stored total changes here; the labels follow when update() notices the difference.
  PrefsStore::SetInt(keys::TotalCoins, coins - price);
  PrefsStore::SetInt(keys::gun(n), 1);
  NEED(PurchaseSuccessful);
  sounds.PlayOneShot(PurchaseSuccessful);
  // Puts the controls into the state show_gun gives an owned gun, without going through Next
  // again.
  SHOW_W(BuyNow, false);
  SHOW_W(GunPriceText, false);
  SHOW_W(StartBtn, true);
  at_ref(GunLock, "GunLock", n).object().set_active(false);
  reload_model(n);
}

void ArrayScript::Fail() { NEED(FailPanel).object().set_active(false); }

// Runs as a routine so that the wait does not hold up the frame. Fail is also an op of its own, so
// the message may already be closed when the wait ends, and hiding it again changes nothing.
Routine ArrayScript::HideText() {
  co_await seconds(kFailMessageSeconds);
  Fail();
}

void ArrayScript::PlayGame() {
  // Stored before LevelStart, as the weapon number that weapon_of_gun gives for the gun on show,
  // not as the gun number itself.
  PrefsStore::SetInt(keys::CurrentWeapon, keys::weapon_of_gun(GunNo));
  SHOW(StorePanel, false);
  need(MainScript::instance, "MainScript.instance").LevelStart();
  // The adverts come last and are optional: without a manager the mission start above has already
  // been done.
  if (auto* a = AllAdsSettings::Instance.get()) {
    a->LogEvent("scify_gun_select_btn");
    a->ShowRectBannerAd(sdk::AdPosition::BottomLeft);
    a->ShowInterstitialAd2();
  }
}

// Only ever shows locks; show_gun and BuyGun are what hide them for owned guns.
void ArrayScript::LockGuns() {
  for (int n = 1; n < kGuns; ++n)
    if (!owned(n)) at_ref(GunLock, "GunLock", n).object().set_active(true);
}

}  // namespace mf
