// Health of GameManager: the low-health offer (advert, coins or a weaker start), the buy-health
// button that works once per installation, and the out-of-health panel's close button.
#include "ads/all_ads_settings.h"
#include "mission/game_manager.h"
#include "platform/kit/player_controller.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "store/keys.h"

namespace mf {

namespace {

constexpr int kHealthPrice = 500;
constexpr float kOfferHealth = 100, kBoughtHealth = 500, kDeclinedHealth = 10;
constexpr const char* kTooFewCoins = "you don't have enough coins to buy this health. Try again later";

PlayerController& player(const char* who) {
  if (!PlayerController::instance)
    throw ConfigError(str(who, " needs the PlayerController, and there is none"));
  return *PlayerController::instance;
}

}  // namespace

void GameManager::gainHealthGP() {
  // The reward step closes the offer and restores the hit points when the advert completes.
  if (auto a = AllAdsSettings::Instance)
    a->ShowVideoThenPrimaryRewardedVideo();
  else
    log::warn("GameManager: gainHealthGP: no ad manager; the offer stays open");
}

void GameManager::buyhealthusingcoins() {
  const int coins = PrefsStore::GetInt(keys::TotalCoins);
  if (coins < kHealthPrice) {
    need(msgshowhealthpopup, "msgshowhealthpopup").text = kTooFewCoins;
    return;
  }
  PrefsStore::SetInt(keys::TotalCoins, coins - kHealthPrice);
  player("buyhealthusingcoins").hitPoints = kOfferHealth;
  time::set_scale(1);
  need(healthpanelscifi, "healthpanelscifi").set_active(false);
}

void GameManager::cancelgainHealthGP() {
  time::set_scale(1);
  need(healthpanelscifi, "healthpanelscifi").set_active(false);
  // Ten is outside the offer's band: it does not reopen until the player heals and drops again.
  player("cancelgainHealthGP").hitPoints = kDeclinedHealth;
}

void GameManager::BuyHealth() {
  const int coins = PrefsStore::GetInt(keys::TotalCoins);
  if (coins < kHealthPrice || PrefsStore::GetInt(keys::HealthKit) != 0) {
    need(HealthKitBtn, "HealthKitBtn").interactable = false;
    if (coins < kHealthPrice)
      too_few_coins(kHealthPrice);
    else
      ui::notice("Hit points can be bought once a mission");
    return;
  }
  player("BuyHealth").hitPoints = kBoughtHealth;
  PrefsStore::SetInt(keys::TotalCoins, coins - kHealthPrice);
  PrefsStore::SetInt(keys::HealthKit, 1);
}

void GameManager::HealthCancel() {
  time::set_scale(1);
  need(OutOfHealthPanel, "OutOfHealthPanel").set_active(false);
}

void GameManager::UseHealth() {}

}  // namespace mf
