// The main and splash interstitials, the video network, and the full-screen fallback chain.
#include <algorithm>

#include "ads/all_ads_settings.h"
#include "platform/device.h"

namespace mf {

namespace {
// Seconds. Repeated failures wait 1, 2, 4, 8, 16, 32 and then 60, since 64 is capped.
constexpr double kFirstRetry = 1.0, kLastRetry = 60.0;
}

// Replaces the main interstitial with a new one for the current unit id and starts loading it.
// First use, retry, failed show and close all come through here, so there is one place where the
// callbacks are attached.
void AllAdsSettings::RequestInterstitialAd2() {
  if (!interstitials_ok_) return;  // reported at wake
  require(_interstitialCount >= 0 &&
              static_cast<std::size_t>(_interstitialCount) < interstitialAdUnitIdWinLose1.size(),
          str("_interstitialCount ", _interstitialCount, " is past interstitialAdUnitIdWinLose1"));
  if (interstitial) interstitial->Destroy();
  interstitial = sdk::primary().CreateInterstitialAd(interstitialAdUnitIdWinLose1[_interstitialCount],
                                                     sdk::InterstitialSlot::Main);
  const auto slot = &AllAdsSettings::interstitial_gen_;
  // Raised after the old advert is gone and before bind copies the value. Callbacks attached below
  // carry the new number; those of the replaced advert carry the old one and are ignored.
  interstitial_gen_.fetch_add(1);
  using Err = const sdk::AdError&;
  interstitial->OnAdLoaded += bind<>(slot, &AllAdsSettings::OnInterstitialAdLoaded, "OnInterstitialAdLoaded");
  interstitial->OnAdOpening +=
      bind<>(slot, &AllAdsSettings::OnInterstitialAdOpened, "OnInterstitialAdOpened");
  interstitial->OnAdFailedToLoad +=
      bind<Err>(slot, &AllAdsSettings::OnInterstitialAdFailedToLoad, "OnInterstitialAdFailedToLoad");
  interstitial->OnAdFailedToShow +=
      bind<Err>(slot, &AllAdsSettings::OnInterstitialAdFailedToShow, "OnInterstitialAdFailedToShow");
  interstitial->OnAdClosed += bind<>(slot, &AllAdsSettings::OnInterstitialAdClosed, "OnInterstitialAdClosed");
  interstitial->LoadAd(CreateAdRequest());
  // Ends the hold on the app-open advert that OnInterstitialAdOpened set: closing an interstitial
  // leads here through OnInterstitialAdClosed.
  _AdShownCheckForAppOpen = false;
  say("loading interstitial ad requested");
}

// Shows an advert that has already loaded, or does nothing; it neither requests one nor falls back
// to video. The refill comes from OnInterstitialAdClosed.
void AllAdsSettings::ShowInterstitialAd2() {
  if (!device::online()) return;
  if (interstitial && interstitial->IsLoaded()) interstitial->Show();
}

// An offline call leaves the flag unset, so a later call can still make the request. A device with
// 1000 MB or less sets the flag without requesting, and later calls then return at once.
void AllAdsSettings::InitGamePlayStartADs() {
  if (!device::online() || gamePlayAdsInitOnce) return;
  if (device::memory_mb() > 1000) RequestInterstitialAd2();
  gamePlayAdsInitOnce = true;
}

void AllAdsSettings::OnInterstitialAdLoaded() {
  // A successful load ends the backoff, so the next failure waits one second again. The delay is
  // atomic because this callback writes it directly instead of going through on_main.
  retry_delay_.store(kFirstRetry);
  say("InterstitialAd Loaded event");
}

// A network that is down fails every load: retry after a pause that doubles, not at once.
void AllAdsSettings::OnInterstitialAdFailedToLoad() {
  say("InterstitialAd FailedToReceiveAd event received with message: ");
  // Starting and stopping routines is left to the main-thread queue.
  on_main([](AllAdsSettings& m) { m.retry_interstitial_later(); });
}

// Uses the stored delay for this retry and stores the doubled one for the next: with 4 stored,
// this retry waits 4 seconds and 8 is kept. OnInterstitialAdLoaded sets it back.
void AllAdsSettings::retry_interstitial_later() {
  const double delay = retry_delay_.load();
  retry_delay_.store(std::min(delay * 2, kLastRetry));
  // Stopped by name first, so two failures close together leave one pending retry, not two.
  stop_routine("RetryInterstitial");
  start_routine("RetryInterstitial", RetryInterstitial(delay));
}

Routine AllAdsSettings::RetryInterstitial(double delay) {
  // Real time: a frozen screen must not hold the network's retries.
  co_await realtime(static_cast<float>(delay));
  // A further failure comes back through OnInterstitialAdFailedToLoad, which keeps the retries
  // going until a load succeeds.
  RequestInterstitialAd2();
}

void AllAdsSettings::OnInterstitialAdOpened() {
  say("InterstitialAd Opened event received with message: ");
  // The flag is a plain static bool, so it is written on the main thread, where OnAppStateChanged
  // also reads it.
  on_main([](AllAdsSettings&) { _AdShownCheckForAppOpen = true; });
}

// Requests again at once and with the same unit id, since the counter moves only when an advert
// closes.
void AllAdsSettings::OnInterstitialAdFailedToShow() {
  say("InterstitialAd FailedToShowAd event received with message: ");
  on_main([](AllAdsSettings& m) { m.RequestInterstitialAd2(); });
}

void AllAdsSettings::OnInterstitialAdClosed() {
  say("InterstitialAd Closed event received");
  on_main([](AllAdsSettings& m) {
    // The counter runs 0, 1, 2, 1, 2: the first id serves the first advert and the other two then
    // take turns. The highest index, 2, is why check_unit_lists needs three ids.
    m._interstitialCount = m._interstitialCount == 2 ? 1 : m._interstitialCount + 1;
    m.RequestInterstitialAd2();
  });
}

// Tries to start a video and tells the caller whether Show was called, not whether the video
// played. ready refers to the caller's own flag and is cleared after the call. Being online is not
// checked here; both callers do that.
bool AllAdsSettings::show_video(const std::string& placement, bool& ready) {
  if (!sdk::video().IsInitialized() || !ready) return false;
  auto self = std::static_pointer_cast<AllAdsSettings>(shared_from_this());
  // The aliasing constructor makes a listener pointer that shares ownership of the manager, so the
  // manager's memory stays valid for as long as that pointer is held.
  sdk::video().Show(placement, std::shared_ptr<sdk::VideoShowListener>(self, self.get()));
  ready = false;
  return true;
}

// The primary interstitial wins when it is loaded, and the video is tried only otherwise. If
// neither is ready nothing is shown, and nothing is requested.
void AllAdsSettings::ShowInterstitialThenVideoAd() {
  if (!device::online() || device::memory_mb() <= 1000) return;
  if (interstitial && interstitial->IsLoaded()) {
    interstitial->Show();
    say("Primary interstitial was ready; showing it");
    return;
  }
  show_video(VIDEO_PLACEMENT, interstitialVideoBool);
}

void AllAdsSettings::ShowPrimaryInterstitialVideoAd() { ShowInterstitialThenVideoAd(); }

// ---------------------------------------------------------------- splash interstitial

void AllAdsSettings::RequestSplashInterstitialAd() {
  // The splash unit is a single string that check_unit_lists does not cover, so it is tested here
  // on each request. An empty id is logged and any existing splash advert is kept.
  if (interstitialAdUnitIdSplash.empty()) {
    log::error(
        "AllAdsSettings: configuration error: interstitialAdUnitIdSplash (settings "
        "ads.splash_interstitial_unit) is empty; no splash interstitial is requested");
    return;
  }
  if (interstitialSplash) interstitialSplash->Destroy();
  interstitialSplash =
      sdk::primary().CreateInterstitialAd(interstitialAdUnitIdSplash, sdk::InterstitialSlot::Splash);
  const auto slot = &AllAdsSettings::splash_gen_;
  // The splash has its own generation, so replacing the main interstitial does not silence its
  // callbacks, nor the other way round.
  splash_gen_.fetch_add(1);
  using Err = const sdk::AdError&;
  interstitialSplash->OnAdLoaded +=
      bind<>(slot, &AllAdsSettings::OnInterstitialAdLoadedSplash, "OnInterstitialAdLoadedSplash");
  interstitialSplash->OnAdFailedToLoad += bind<Err>(slot, &AllAdsSettings::OnInterstitialAdFailedToLoadSplash,
                                                    "OnInterstitialAdFailedToLoadSplash");
  interstitialSplash->OnAdFailedToShow += bind<Err>(slot, &AllAdsSettings::OnInterstitialAdFailedToShowSplash,
                                                    "OnInterstitialAdFailedToShowSplash");
  interstitialSplash->OnAdClosed +=
      bind<>(slot, &AllAdsSettings::OnInterstitialAdClosedSplash, "OnInterstitialAdClosedSplash");
  interstitialSplash->LoadAd(CreateAdRequest());
}

// The splash callbacks do no more than log: a failed or closed splash is not requested again from
// here.
void AllAdsSettings::OnInterstitialAdLoadedSplash() { say("InterstitialAdSplash Loaded event"); }
void AllAdsSettings::OnInterstitialAdFailedToLoadSplash() {
  say("InterstitialAdSplash FailedToReceiveAd event received with message: ");
}
void AllAdsSettings::OnInterstitialAdFailedToShowSplash() {}
void AllAdsSettings::OnInterstitialAdClosedSplash() { say("InterstitialAdSplash Closed event received"); }

// ---------------------------------------------------------------- video network

void AllAdsSettings::StartVideoNetwork() {
  // The manager is its own listener, so the outcome arrives in OnInitializationComplete or
  // OnInitializationFailed.
  auto self = std::static_pointer_cast<AllAdsSettings>(shared_from_this());
  sdk::video().Initialize(videoNetworkId, isTestAds,
                          std::shared_ptr<sdk::VideoInitListener>(self, self.get()));
}

void AllAdsSettings::OnInitializationComplete() {
  say("Init Success");
  // Loading waits for initialization and runs on the main queue. Each placement that loads is
  // reported through OnVideoAdLoaded, which raises the matching ready flag.
  on_main([](AllAdsSettings& m) {
    auto self = std::static_pointer_cast<AllAdsSettings>(m.shared_from_this());
    std::shared_ptr<sdk::VideoLoadListener> listener(self, self.get());
    sdk::video().Load(m.REWARDED_VIDEO_PLACEMENT, listener);
    sdk::video().Load(m.VIDEO_PLACEMENT, listener);
  });
}

// Nothing is loaded after a failure. show_video keeps returning false while the network is
// uninitialized, so rewarded requests fall through to the primary network.
void AllAdsSettings::OnInitializationFailed(sdk::VideoInitError error, const std::string& message) {
  say(str("Init Failed: [", sdk::video_error_name(error), "]: ", message));
}

// The two names are tested separately, so if both placements share one name both flags are raised.
// A name that matches neither is logged and changes nothing.
void AllAdsSettings::set_video_ready(const std::string& placement, const char* what) {
  bool known = false;
  if (placement == REWARDED_VIDEO_PLACEMENT) rewardedVideoBool = known = true;
  if (placement == VIDEO_PLACEMENT) interstitialVideoBool = known = true;
  if (!known) say(str(what, ": \"", placement, "\" is not one of this game's placements; ignored"));
}

void AllAdsSettings::OnVideoAdLoaded(const std::string& placement) {
  say("Load Success: " + placement);
  // The placement is captured by value because the reference may not outlive the callback, while
  // the queued work runs later.
  on_main([placement](AllAdsSettings& m) { m.set_video_ready(placement, "OnVideoAdLoaded"); });
}

void AllAdsSettings::OnVideoAdFailedToLoad(const std::string& placement, sdk::VideoLoadError error,
                                           const std::string& message) {
  say(str("Load Failed: [", sdk::video_error_name(error), ":", placement, "] ", message));
}

void AllAdsSettings::OnVideoAdShowFailure(const std::string& placement, sdk::VideoShowError error,
                                          const std::string& message) {
  say(str("OnVideoAdShowFailure ", placement, ": [", sdk::video_error_name(error), "] ", message));
}

void AllAdsSettings::OnVideoAdShowStart(const std::string& placement) {
  say("OnVideoAdShowStart: " + placement);
  // Setting the flag keeps OnAppStateChanged from offering an app-open advert on top of the video.
  on_main([placement](AllAdsSettings& m) {
    m.set_video_ready(placement, "OnVideoAdShowStart");
    _AdShownCheckForAppOpen = true;
  });
}

void AllAdsSettings::OnVideoAdShowClick(const std::string& placement) {
  say("OnVideoAdShowClick: " + placement);
}

void AllAdsSettings::OnVideoAdShowComplete(const std::string& placement, sdk::VideoCompletion state) {
  on_main([placement, state](AllAdsSettings& m) {
    auto self = std::static_pointer_cast<AllAdsSettings>(m.shared_from_this());
    std::shared_ptr<sdk::VideoLoadListener> listener(self, self.get());
    // The reward depends on both the placement and the state: a rewarded video that was skipped
    // grants nothing. The load that follows prepares the next one.
    if (placement == m.REWARDED_VIDEO_PLACEMENT && state == sdk::VideoCompletion::Completed) {
      m.GrantReward();
      sdk::video().Load(m.REWARDED_VIDEO_PLACEMENT, listener);
    } else if (placement == m.VIDEO_PLACEMENT && state == sdk::VideoCompletion::Skipped) {
      sdk::video().Load(m.VIDEO_PLACEMENT, listener);
    } else if (state == sdk::VideoCompletion::Unknown && m.isShowLogs) {
      log::warn(str("The video advert ", placement, " did not finish: it ended with an error"));
    }
    _AdShownCheckForAppOpen = false;
  });
}

}  // namespace mf
