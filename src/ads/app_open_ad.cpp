/*
 * Holds one app-open advert, shows it while it is fresh and fetches another when it closes or
 * fails to present. LoadAd() picks a unit id and stores the result with its load time,
 * ShowAdIfAvailable() checks the age and hooks the events, and the handlers pass state changes
 * through on_main(). Queued tasks keep weak pointers to the single instance and do nothing once it
 * is gone. Logging and test mode follow AllAdsSettings.
 */
#include "ads/app_open_ad.h"

#include "ads/all_ads_settings.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/settings.h"

namespace mf {

namespace {

// Ownership by a shared_ptr is what makes weak_from_this() usable in the methods below.
std::shared_ptr<AppOpenAppAdCode> g_holder;
constexpr double kMaxAgeHours = 4;

bool show_logs() {
  const AllAdsSettings* m = AllAdsSettings::Instance.get();
  return m && m->isShowLogs;
}
// False when there is no AllAdsSettings instance, in which case LoadAd() uses the configured
// units.
bool test_ads() {
  const AllAdsSettings* m = AllAdsSettings::Instance.get();
  return m && m->isTestAds;
}
void say(const std::string& line) {
  if (show_logs()) log::info(line);
}

}  // namespace

AppOpenAppAdCode::AppOpenAppAdCode() {
  AD_UNIT_ID = sdk::primary().test_ids().app_open;
  const auto units = settings::texts("ads.app_open_units");
  // LoadAd() may draw either id, so a list with fewer than two is not used at all.
  if (units.size() >= 2) {
    AD_UNIT_ID_ORG1 = units[0];
    AD_UNIT_ID_ORG2 = units[1];
  }
}

AppOpenAppAdCode& AppOpenAppAdCode::Instance() {
  if (!g_holder) g_holder = std::shared_ptr<AppOpenAppAdCode>(new AppOpenAppAdCode());
  return *g_holder;
}

// Callbacks still pending find their weak pointer expired and return. References taken from
// Instance() must not be used after this; the next call builds a new object.
void AppOpenAppAdCode::reset_instance() { g_holder.reset(); }

bool AppOpenAppAdCode::IsAdAvailable() const {
  if (!ad) return false;
  // The ratio of 3600 makes count() a number of hours: 90 minutes gives 1.5. The limit is strict,
  // so an advert exactly 4 hours old is refused.
  const std::chrono::duration<double, std::ratio<3600>> age = clock::utc_now() - loadTime;
  return age.count() < kMaxAgeHours;
}

void AppOpenAppAdCode::LoadAd() {
  // With the top included the draw is 0 or 1, which selects ORG1 or ORG2. Test mode ignores it.
  _appOpenAdCounter = random::range(0, 1, random::Top::Included);
  const sdk::AdRequest request = sdk::primary().RequestBuilder().Build();
  const std::string unit = test_ads()               ? AD_UNIT_ID
                           : _appOpenAdCounter == 0 ? AD_UNIT_ID_ORG1
                                                    : AD_UNIT_ID_ORG2;
  if (unit.empty()) {
    log::error(
        "AppOpenAppAdCode: configuration error: settings ads.app_open_units needs two unit ids; "
        "no app-open advert is loaded");
    return;
  }
  std::weak_ptr<AppOpenAppAdCode> weak = weak_from_this();
  sdk::primary().LoadAppOpenAd(unit, sdk::ScreenOrientation::LandscapeLeft, request,
                               [weak](std::shared_ptr<sdk::AppOpenAd> loaded, const sdk::AdError* error) {
                                 // A failed load leaves the held advert and its load time as they
                                 // were, and is not retried from here.
                                 if (error) {
                                   say(str("Failed to load the ad. (reason: ", error->GetMessage(), ")"));
                                   return;
                                 }
                                 // Stored on the main thread, where the show reads it; the age counts from
                                 // the load itself.
                                 const clock::UtcTime when = clock::utc_now();
                                 sdk::primary().RunOnMainThread([weak, loaded, when] {
                                   if (auto h = weak.lock()) {
                                     h->ad = loaded;
                                     h->loadTime = when;
                                   }
                                 });
                               });
}

void AppOpenAppAdCode::ShowAdIfAvailable() {
  if (!IsAdAvailable() || isShowingAd) return;
  std::weak_ptr<AppOpenAppAdCode> weak = weak_from_this();
  const sdk::AppOpenAd* from = ad.get();
  ad->OnAdDidDismissFullScreenContent += [weak, from] {
    if (auto h = weak.lock()) h->HandleAdDidDismissFullScreenContent(from);
  };
  ad->OnAdFailedToPresentFullScreenContent += [weak, from](const sdk::AdError& e) {
    if (auto h = weak.lock()) h->HandleAdFailedToPresentFullScreenContent(from, e);
  };
  ad->OnAdDidPresentFullScreenContent += [weak, from] {
    if (auto h = weak.lock()) h->HandleAdDidPresentFullScreenContent(from);
  };
  ad->OnAdDidRecordImpression += [weak] {
    if (auto h = weak.lock()) h->HandleAdDidRecordImpression();
  };
  ad->OnPaidEvent += [weak](const sdk::AdValue& v) {
    if (auto h = weak.lock()) h->HandlePaidEvent(v);
  };
  ad->Show();
}

// what is kept as a bare pointer until the task runs, so pass a string literal. work is a function
// pointer, so a lambda given for it cannot capture.
void AppOpenAppAdCode::on_main(const sdk::AppOpenAd* from, const char* what,
                               void (*work)(AppOpenAppAdCode&)) {
  std::weak_ptr<AppOpenAppAdCode> weak = weak_from_this();
  sdk::primary().RunOnMainThread([weak, from, what, work] {
    auto h = weak.lock();
    if (!h) return;
    if (h->ad.get() != from) {
      say(str(what, ": from an app-open advert that is no longer held; ignored"));
      return;
    }
    work(*h);
  });
}

void AppOpenAppAdCode::HandleAdDidDismissFullScreenContent(const sdk::AppOpenAd* from) {
  say("Closed app open ad");
  on_main(from, "HandleAdDidDismissFullScreenContent", [](AppOpenAppAdCode& h) {
    // Once ad is emptied, a later event from the closed advert fails the identity test in
    // on_main(), and IsAdAvailable() stays false until the new load is stored.
    if (h.ad) h.ad->Destroy();
    h.ad.reset();
    h.isShowingAd = false;
    h.LoadAd();
  });
}

void AppOpenAppAdCode::HandleAdFailedToPresentFullScreenContent(const sdk::AppOpenAd* from,
                                                                const sdk::AdError& error) {
  say(str("Failed to present the ad (reason: ", error.GetMessage(), ")"));
  on_main(from, "HandleAdFailedToPresentFullScreenContent", [](AppOpenAppAdCode& h) {
    // The advert that could not be presented is dropped and a new one requested, not shown again.
    h.ad.reset();
    h.LoadAd();
  });
}

void AppOpenAppAdCode::HandleAdDidPresentFullScreenContent(const sdk::AppOpenAd* from) {
  say("Displayed app open ad");
  on_main(from, "HandleAdDidPresentFullScreenContent", [](AppOpenAppAdCode& h) { h.isShowingAd = true; });
}

void AppOpenAppAdCode::HandleAdDidRecordImpression() { say("Recorded ad impression"); }

void AppOpenAppAdCode::HandlePaidEvent(const sdk::AdValue& value) {
  say(str("Received paid event. (currency: ", value.CurrencyCode, ", value: ", value.Value));
}

}  // namespace mf
