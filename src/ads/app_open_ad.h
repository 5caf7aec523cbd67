#pragma once
// The app-open advert holder: loads one advert, shows it on a return to the foreground while it is
// less than 4 hours old. A plain object, created on first use.
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/sdk/networks.h"

namespace mf {

class AppOpenAppAdCode : public std::enable_shared_from_this<AppOpenAppAdCode> {
 public:
  // The holder; the first call creates it.
  static AppOpenAppAdCode& Instance();
  // A fresh holder, as at the start of a run (tests).
  static void reset_instance();

  int _appOpenAdCounter = 0;
  clock::UtcTime loadTime{};
  std::string AD_UNIT_ID;       // the network's sample app-open unit, in test mode
  std::string AD_UNIT_ID_ORG1;  // production units (settings ads.app_open_units), picked at random
  std::string AD_UNIT_ID_ORG2;
  std::shared_ptr<sdk::AppOpenAd> ad;
  bool isShowingAd = false;

  bool IsAdAvailable() const;
  void LoadAd();
  void ShowAdIfAvailable();

  void HandleAdDidDismissFullScreenContent(const sdk::AppOpenAd* from);
  void HandleAdFailedToPresentFullScreenContent(const sdk::AppOpenAd* from, const sdk::AdError& error);
  void HandleAdDidPresentFullScreenContent(const sdk::AppOpenAd* from);
  void HandleAdDidRecordImpression();
  void HandlePaidEvent(const sdk::AdValue& value);

 private:
  AppOpenAppAdCode();
  // Queues work for the main thread, dropped when it comes from an advert this holder no longer holds.
  void on_main(const sdk::AppOpenAd* from, const char* what, void (*work)(AppOpenAppAdCode&));
};

}  // namespace mf
