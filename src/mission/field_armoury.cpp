// The field armoury of GameManager: the HUD gun browser, the buy-gun panel, the save panel's gun
// chooser, and the grenade count the mission starts with. Gun g is weapon g + 4; gun 0 is always
// owned, gun g >= 1 when "Gun" + g is 1.
#include "ads/all_ads_settings.h"
#include "mission/game_manager.h"
#include "mission/level_table.h"
#include "platform/kit/props.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/log.h"
#include "platform/need.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "store/keys.h"

namespace mf {

namespace {

// Gun g's key: 1 owned, 0 not; gun 0 reads as owned.
int owned_value(int g) { return g == 0 ? 1 : PrefsStore::GetInt(keys::gun(g)); }

void set_interactable(const Ref<GameObject>& o, const char* field, bool on) {
  need(need(o, field).get_component<Button>(), field).interactable = on;
}

void picture(const Ref<Button>& button, const char* field, const Ref<Sprite>& sprite) {
  need(need(button, field).get_component<Image>(), field).sprite = sprite;
}

// Changes the weapon in hand at once, which carry() and pay_for() do not do: they only write the
// store.
void select(int index) { need(WeaponInventory::instance, "WeaponInventory.instance").SelectWeapon(index); }

// Carrying gun g: the stored weapon and, for the guns with finishes, the plain one.
void carry(int g) {
  // The store holds weapon numbers, not gun numbers, so gun 2 is written as weapon 6.
  PrefsStore::SetInt(keys::CurrentWeapon, keys::weapon_of_gun(g));
  // Guns 0 to 2 leave the stored finish as it was.
  if (g >= 3) PrefsStore::SetInt(keys::CurrentTexture, 0);
}

// Pays for gun g when the balance covers it; false, with nothing changed, when it does not.
bool pay_for(int g, int price) {
  // A price equal to the balance is accepted: 300 coins buy a gun at 300 and leave 0. With 500
  // coins the same gun leaves 200.
  const int coins = PrefsStore::GetInt(keys::TotalCoins);
  if (coins < price) return false;
  PrefsStore::SetInt(keys::CurrentWeapon, keys::weapon_of_gun(g));
  // Unlike carry(), a purchase resets the finish for guns 1 and 2 as well.
  PrefsStore::SetInt(keys::CurrentTexture, 0);
  PrefsStore::SetInt(keys::gun(g), 1);
  PrefsStore::SetInt(keys::TotalCoins, coins - price);
  return true;
}

}  // namespace

// Reads the balance afresh for the message, so callers use it while the failed purchase has
// changed nothing.
void too_few_coins(int price) {
  ui::notice(
      str("Not enough coins: this costs ", price, ", you have ", PrefsStore::GetInt(keys::TotalCoins)));
}

void GameManager::describe_field_shop(ClassBuilder<GameManager>& c) {
  c.op("Next", &GameManager::Next)
      .op("Previous", &GameManager::Previous)
      .op("WeaponSelection", &GameManager::WeaponSelection)
      .op("CancelWeapon", &GameManager::CancelWeapon)
      .op("BuyWeapon", &GameManager::BuyWeapon)
      .op("SavePanelNext", &GameManager::SavePanelNext)
      .op("SavePanelPrevious", &GameManager::SavePanelPrevious)
      .op("SafePanekWeaponSelection", &GameManager::SafePanekWeaponSelection)
      .op("SafePanelWeaponPurchase", &GameManager::SafePanelWeaponPurchase)
      .op("gainHealthGP", &GameManager::gainHealthGP)
      .op("buyhealthusingcoins", &GameManager::buyhealthusingcoins)
      .op("cancelgainHealthGP", &GameManager::cancelgainHealthGP)
      .op("BuyHealth", &GameManager::BuyHealth)
      .op("HealthCancel", &GameManager::HealthCancel)
      .op("UseHealth", &GameManager::UseHealth);
}

// Runs as the last step of start(), because it can throw: by then the level, the sounds and the
// HUD are already set up. A negative stored grenade count arms the weapon with 0.
void GameManager::arm_field_shop() {
  // Grenades carried from the last mission are the ones in hand now.
  if (auto inv = WeaponInventory::instance; inv && inv->grenadeWeapon)
    inv->grenadeWeapon->ammo = std::max(PrefsStore::GetInt(keys::Grenade), 0);
  // Both lists are checked before throwing, so one error names both shortages. With 8 prices and
  // 10 pictures it says that Gunprices holds 8 prices and that 10 are needed.
  std::string what;
  if (Gunprices.size() < kGuns) what += str("Gunprices holds ", Gunprices.size(), " prices; ");
  if (WeaponSprite.size() < kGuns) what += str("WeaponSprite holds ", WeaponSprite.size(), " pictures; ");
  if (what.empty()) return;
  throw ConfigError(str(what, "the field armoury needs one for each of the ", kGuns, " guns"));
}

// ---------------------------------------------------------------- HUD browser

void GameManager::Next() {
  // Any step forward leaves a gun behind it, so going back becomes possible. GunNo is not clamped
  // here: the range 0 to 9 is kept by disabling the button at each end. The save panel's chooser
  // moves the same GunNo.
  set_interactable(PreviousBtn, "PreviousBtn", true);
  GunNo += 1;
  // The padlock of the gun just left goes first, and comes back below only if the new gun is not
  // owned.
  show(LockImg, "LockImg", false);
  picture(WeaponBtn, "WeaponBtn", entry(WeaponSprite, "WeaponSprite", GunNo));
  if (GunNo == kGuns - 1) set_interactable(NextBtn, "NextBtn", false);
  if (GunNo >= 1 && GunNo <= 9 && owned_value(GunNo) == 0) show(LockImg, "LockImg", true);
}

// Mirror of Next(): stepping from gun 1 to gun 0 disables the way back, and gun 0 never shows the
// padlock.
void GameManager::Previous() {
  set_interactable(NextBtn, "NextBtn", true);
  GunNo -= 1;
  show(LockImg, "LockImg", false);
  picture(WeaponBtn, "WeaponBtn", entry(WeaponSprite, "WeaponSprite", GunNo));
  if (GunNo == 0) set_interactable(PreviousBtn, "PreviousBtn", false);
  if (GunNo >= 1 && GunNo <= 9 && owned_value(GunNo) == 0) show(LockImg, "LockImg", true);
}

void GameManager::WeaponSelection() {
  if (GunNo < 0 || GunNo >= kGuns) return;
  // An owned gun is taken in hand, an unowned one opens the buy panel, and any other stored value
  // does nothing.
  const int v = owned_value(GunNo);
  if (v == 1) {
    carry(GunNo);
    select(keys::weapon_of_gun(GunNo));
  } else if (v == 0) {
    // The fight stands still while the buy panel is open. CancelWeapon() and a successful
    // BuyWeapon() are the ways here that set the scale back to 1.
    time::set_scale(0);
    show(GunPanel, "GunPanel", true);
    need(GunpriceText, "GunpriceText").text = std::to_string(entry(Gunprices, "Gunprices", GunNo));
    need(GunImage, "GunImage").sprite = entry(WeaponSprite, "WeaponSprite", GunNo);
    if (auto a = AllAdsSettings::Instance) a->ShowRectBannerAd(sdk::AdPosition::BottomLeft);
  }
}

void GameManager::CancelWeapon() {
  show(GunPanel, "GunPanel", false);
  time::set_scale(1);
  if (auto a = AllAdsSettings::Instance) a->HideRectBannerAd();
}

void GameManager::BuyWeapon() {
  // Gun 0 is always owned, so there is nothing to buy.
  if (GunNo < 1 || GunNo > 9) return;
  const int price = entry(Gunprices, "Gunprices", GunNo);
  // Checked before time restarts, so a refused purchase leaves the panel open and the mission
  // frozen. Nothing changes the balance between this test and pay_for(), which is why its result
  // is not looked at below.
  if (PrefsStore::GetInt(keys::TotalCoins) < price) {
    too_few_coins(price);
    return;
  }
  time::set_scale(1);
  pay_for(GunNo, price);
  select(keys::weapon_of_gun(GunNo));
  show(GunPanel, "GunPanel", false);
  show(LockImg, "LockImg", false);
  if (auto a = AllAdsSettings::Instance) a->HideRectBannerAd();
}

// ---------------------------------------------------------------- save-panel chooser

void GameManager::show_chooser_state() {
  // Being carried outranks being owned, so at most one of the three states below holds. With
  // weapon 7 stored, gun 3 shows Equipped and neither Equip nor the price.
  const bool carried = PrefsStore::GetInt(keys::CurrentWeapon) == keys::weapon_of_gun(GunNo);
  const int v = owned_value(GunNo);
  // An ownership value outside 0 and 1 leaves the labels as they are.
  if (!carried && v != 0 && v != 1) return;
  const bool owned = !carried && v == 1;
  const bool locked = !carried && v == 0;
  show(Equipped, "Equipped", carried);
  show(Equip, "Equip", owned);
  show(SafePanelLockImg, "SafePanelLockImg", locked);
  show(getNowbtn, "getNowbtn", locked);
  Text& price = need(SafePanelGunpriceText, "SafePanelGunpriceText");
  // The label is hidden for a carried or owned gun, and its price is then not looked up.
  price.object().set_active(locked);
  if (locked) price.text = std::to_string(entry(Gunprices, "Gunprices", GunNo));
}

void GameManager::SavePanelNext() {
  // Works like Next() but on the save panel's own buttons and picture, then leaves the labels to
  // show_chooser_state().
  set_interactable(SafePanelPreviousBtn, "SafePanelPreviousBtn", true);
  GunNo += 1;
  if (GunNo == kGuns - 1) set_interactable(SafePanelNextBtn, "SafePanelNextBtn", false);
  // Hidden here too, because show_chooser_state() can return before it touches the padlock.
  show(SafePanelLockImg, "SafePanelLockImg", false);
  picture(SafePanelWeaponBtn, "SafePanelWeaponBtn", entry(WeaponSprite, "WeaponSprite", GunNo));
  show_chooser_state();
}

void GameManager::SavePanelPrevious() {
  set_interactable(SafePanelNextBtn, "SafePanelNextBtn", true);
  GunNo -= 1;
  if (GunNo == 0) set_interactable(SafePanelPreviousBtn, "SafePanelPreviousBtn", false);
  show(SafePanelLockImg, "SafePanelLockImg", false);
  picture(SafePanelWeaponBtn, "SafePanelWeaponBtn", entry(WeaponSprite, "WeaponSprite", GunNo));
  show_chooser_state();
}

void GameManager::SafePanekWeaponSelection() {
  // A gun that is not owned cannot be carried from here; it has to go through
  // SafePanelWeaponPurchase().
  if (GunNo < 0 || GunNo >= kGuns || owned_value(GunNo) != 1) return;
  // The weapon in hand stays; the next mission starts with this one.
  carry(GunNo);
  show(Equipped, "Equipped", true);
  show(Equip, "Equip", false);
  show(getNowbtn, "getNowbtn", false);
}

void GameManager::SafePanelWeaponPurchase() {
  if (GunNo < 1 || GunNo > 9) return;
  const int price = entry(Gunprices, "Gunprices", GunNo);
  // pay_for() tests and pays in one call, and on false the balance in the message is still the
  // full one. There is no select() afterwards, so the weapon in hand does not change.
  if (!pay_for(GunNo, price)) {
    too_few_coins(price);
    return;
  }
  show(SafePanelLockImg, "SafePanelLockImg", false);
  need(SafePanelGunpriceText, "SafePanelGunpriceText").object().set_active(false);
  show(Equip, "Equip", true);
  show(Equipped, "Equipped", false);
  show(getNowbtn, "getNowbtn", false);
}

}  // namespace mf
