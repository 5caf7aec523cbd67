#pragma once
// The ad manager: the one component through which the game requests and shows adverts and sends
// analytics events. One per process, reached through Instance; it survives scene loads.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/log.h"
#include "platform/sdk/networks.h"

namespace mf {

class AllAdsSettings : public Component,
                       public sdk::VideoInitListener,
                       public sdk::VideoLoadListener,
                       public sdk::VideoShowListener {
  MF_CLASS(AllAdsSettings)

 public:
  AllAdsSettings();

  // ---- fields ----
  static bool mainMenuAdsInitOnce;
  static bool gamePlayAdsInitOnce;
  bool interstitialVideoBool = false;
  bool rewardedVideoBool = false;
  bool isShowLogs = false;
  bool isTestAds = false;
  // A DependencyStatus; the analytics check writes it from a worker thread.
  alignas(std::atomic_ref<int>::required_alignment) int dependencyStatus = 0;
  static Ref<AllAdsSettings> Instance;
  std::shared_ptr<sdk::BannerView> bannerView, bannerViewRect;
  std::shared_ptr<sdk::InterstitialAd> interstitial, interstitialSplash;
  std::shared_ptr<sdk::RewardedAd> rewardedAd;
  std::vector<std::string> BannerAdUnitId;
  std::vector<std::string> RectBannerAdUnitId;
  std::vector<std::string> interstitialAdUnitIdWinLose1;
  std::string interstitialAdUnitIdSplash;
  std::string rewardedAdUnitId;
  int bannerAdPosition = static_cast<int>(sdk::AdPosition::Top);  // an sdk::AdPosition
  int rectBannerAdPosition = static_cast<int>(sdk::AdPosition::BottomLeft);
  // The banners' load callbacks write these from network threads.
  alignas(std::atomic_ref<bool>::required_alignment) bool isBannerAdLoaded = false;
  alignas(std::atomic_ref<bool>::required_alignment) bool isRectBannerAdLoaded = false;
  std::string videoNetworkId;
  std::string VIDEO_PLACEMENT;
  std::string REWARDED_VIDEO_PLACEMENT;
  int _bannerCount = 0;
  int _rectBannerCount = 0;
  int _interstitialCount = 0;
  static bool _AdShownCheckForAppOpen;

  // ---- lifecycle ----
  void awake() override;
  void start() override;
  Routine InitPrimarySDK();
  void HandleInitCompleteAction(const sdk::InitializationStatus& status);
  Routine PrimaryADsInit();
  void OnAppStateChanged(sdk::AppState state);
  sdk::AdRequest CreateAdRequest() const;

  // ---- banners ----
  void RequestBannerAd(int position);
  void ShowBannerAd(int position);
  void HideBannerAd();
  void RequestRectBannerAd(int position);
  void ShowRectBannerAd(int position);
  void HideRectBannerAd();
  void RequestBannerAd(sdk::AdPosition p) { RequestBannerAd(static_cast<int>(p)); }
  void ShowBannerAd(sdk::AdPosition p) { ShowBannerAd(static_cast<int>(p)); }
  void RequestRectBannerAd(sdk::AdPosition p) { RequestRectBannerAd(static_cast<int>(p)); }
  void ShowRectBannerAd(sdk::AdPosition p) { ShowRectBannerAd(static_cast<int>(p)); }
  void OnBannerAdLoaded();
  void OnBannerAdFailedToLoad();
  void OnRectBannerAdLoaded();
  void OnRectBannerAdFailedToLoad();
  bool banner_loaded() const { return std::atomic_ref<const bool>(isBannerAdLoaded).load(); }
  bool rect_banner_loaded() const { return std::atomic_ref<const bool>(isRectBannerAdLoaded).load(); }

  // ---- interstitials and the video network ----
  void RequestInterstitialAd2();
  void ShowInterstitialAd2();
  void InitGamePlayStartADs();
  void OnInterstitialAdLoaded();
  void OnInterstitialAdOpened();
  void OnInterstitialAdFailedToLoad();
  void OnInterstitialAdFailedToShow();
  void OnInterstitialAdClosed();
  void ShowInterstitialThenVideoAd();
  void ShowPrimaryInterstitialVideoAd();
  void RequestSplashInterstitialAd();
  void OnInterstitialAdLoadedSplash();
  void OnInterstitialAdFailedToLoadSplash();
  void OnInterstitialAdFailedToShowSplash();
  void OnInterstitialAdClosedSplash();
  void StartVideoNetwork();

  void OnInitializationComplete() override;
  void OnInitializationFailed(sdk::VideoInitError error, const std::string& message) override;
  void OnVideoAdLoaded(const std::string& placement) override;
  void OnVideoAdFailedToLoad(const std::string& placement, sdk::VideoLoadError error,
                             const std::string& message) override;
  void OnVideoAdShowFailure(const std::string& placement, sdk::VideoShowError error,
                            const std::string& message) override;
  void OnVideoAdShowStart(const std::string& placement) override;
  void OnVideoAdShowClick(const std::string& placement) override;
  void OnVideoAdShowComplete(const std::string& placement, sdk::VideoCompletion state) override;

  // ---- rewarded ----
  void initMainMenuADs();
  void RequestRewardedAd();
  void ShowVideoThenPrimaryRewardedVideo();
  void ShowPrimaryRewardedAd();
  void GrantReward();
  void onRewardedAdLoaded();
  void onRewardedAdOpened();
  void onRewardedAdFailedToShow();
  void onUserEarnedReward();
  void onRewardedAdClosed();

  // ---- analytics ----
  void InitAnalytics();
  void LogEvent(const std::string& name);
  sdk::DependencyStatus dependency_status() const {
    return static_cast<sdk::DependencyStatus>(std::atomic_ref<const int>(dependencyStatus).load());
  }

  // Seconds before the next main-interstitial retry after a failed load (1, doubling to 60).
  double interstitial_retry_delay() const { return retry_delay_.load(); }
  // The process-wide flags back to their first-launch values (tests).
  static void reset_process_state();

 private:
  // Writes a diagnostic line when isShowLogs is set; any thread.
  void say(const std::string& line) const;
  std::weak_ptr<AllAdsSettings> weak();
  // Queues work on the primary network's main-thread queue; it runs only while this manager lives.
  void on_main(std::function<void(AllAdsSettings&)> work);
  // Wraps a callback of the advert made in generation `gen` of a slot: a callback of an advert that
  // has since been replaced is logged (debug builds) and dropped.
  template <class... A>
  std::function<void(A...)> bind(std::atomic<unsigned> AllAdsSettings::*slot, void (AllAdsSettings::*fn)(),
                                 const char* what);
  void read_settings();
  void check_unit_lists();
  void request_banner_slot(bool rect, int position);
  void show_banner_slot(bool rect, int position);
  void hide_banner_slot(bool rect);
  void retry_interstitial_later();
  Routine RetryInterstitial(double delay);
  bool show_video(const std::string& placement, bool& ready_flag);
  void set_video_ready(const std::string& placement, const char* what);

  bool banners_ok_ = true, rect_banners_ok_ = true, interstitials_ok_ = true;
  std::atomic<unsigned> banner_gen_{0}, rect_gen_{0}, interstitial_gen_{0}, splash_gen_{0}, rewarded_gen_{0};
  std::atomic<double> retry_delay_{1.0};
};

template <class... A>
std::function<void(A...)> AllAdsSettings::bind(std::atomic<unsigned> AllAdsSettings::*slot,
                                               void (AllAdsSettings::*fn)(), const char* what) {
  const unsigned gen = (this->*slot).load();
  return [w = weak(), slot, gen, fn, what](A...) {
    auto m = w.lock();
    if (!m) return;
    if (((*m).*slot).load() != gen) {
      m->say(str(what, ": from an advert that has been replaced; ignored"));
      return;
    }
    ((*m).*fn)();
  };
}

}  // namespace mf
