/*
 * Declares the component that holds the current adverts and, through three listener interfaces,
 * receives the video network's results itself. Its fields keep the configuration, the ready flags
 * and one slot per advert, and its operations request and show what the slots hold. Private
 * helpers carry SDK callbacks to the main thread, where slots and flags change. dependencyStatus
 * is the exception, since a worker thread stores it.
 */
#pragma once
// A second, self-contained ad manager: single unit ids, no app-open advert, and every network
// callback handled where it arrives. Nothing in the game calls it; its operations can be bound to
// controls.
#include <atomic>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/sdk/networks.h"

namespace mf {

class AllAdsSettingsxyz : public Component,
                          public sdk::VideoInitListener,
                          public sdk::VideoLoadListener,
                          public sdk::VideoShowListener {
  MF_CLASS(AllAdsSettingsxyz)

 public:
  AllAdsSettingsxyz();

  // One flag per video placement: mark_ready() sets it, and show_video() clears it after asking
  // for the video.
  bool interstitialVideoBool = false;
  bool rewardedVideoBool = false;
  bool isShowLogs = false;
  bool isTestAds = false;
  // std::atomic_ref requires this alignment. Read it through dependency_status(), since a plain
  // read could race with the worker thread's store.
  alignas(std::atomic_ref<int>::required_alignment) int dependencyStatus = 0;
  static Ref<AllAdsSettingsxyz> Instance;
  // Empty until the first request. A new request replaces the pointer, and react() relies on that
  // change to recognise events from an earlier advert.
  std::shared_ptr<sdk::BannerView> bannerView, RectBannerView;
  std::shared_ptr<sdk::InterstitialAd> interstitial, interstitialSplash;
  std::shared_ptr<sdk::RewardedAd> rewardedAd;
  std::string BannerAdUnitId, RectBannerAdUnitId, interstitialAdUnitId;
  std::string interstitialAdUnitIdSplash, rewardedAdUnitId;
  std::string videoNetworkId, VIDEO_PLACEMENT, REWARDED_VIDEO_PLACEMENT;
  int bannerAdPosition = static_cast<int>(sdk::AdPosition::Top);
  int RectBannerAdPosition = static_cast<int>(sdk::AdPosition::BottomLeft);
  bool isBannerAdLoaded = false;
  bool isRectBannerAdLoaded = false;
  bool requestingLoadingAdsOnce = false;
  bool requestingMainMenuAdsOnce = false;

  void awake() override;
  void start() override;
  void initLoadingADs();
  void initMainMenuADs();
  sdk::AdRequest CreateAdRequest() const;

  void RequestBannerAd(int position);
  void ShowBannerAd(int position);
  void HideBannerAd();
  void RequestRectBannerAd(int position);
  void ShowRectBannerAd(int position);
  void HideRectBannerAd();
  void RequestInterstitialAd2();
  void ShowInterstitialAd2();
  void RequestSplashInterstitialAd();
  void ShowSplashInterstitialAd();
  void RequestRewardedAd();
  void ShowRewardedAd();
  void GrantReward();
  void ShowVideoThenPrimaryRewardedVideo();
  void ShowInterstitialThenVideoAd();
  void ShowVideoThenInterstitialAd();
  void InitAnalytics();
  void LogEvent(const std::string& name);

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

  // Can be called while the dependency check is still running; it then gives the value set by the
  // constructor.
  sdk::DependencyStatus dependency_status() const {
    return static_cast<sdk::DependencyStatus>(std::atomic_ref<const int>(dependencyStatus).load());
  }
  // Empties the static pointer so that the next component to wake can claim it instead of
  // destroying itself as a duplicate.
  static void reset_process_state() { Instance.reset(); }

 private:
  void say(const std::string& line) const;
  std::shared_ptr<AllAdsSettingsxyz> shared();
  // Logs `line` (when isShowLogs) where the callback arrives, then runs `work` on the main thread
  // if `from` is still the advert in `slot`.
  template <class Ad>
  void react(std::shared_ptr<Ad> AllAdsSettingsxyz::*slot, const Ad* from, const char* line,
             void (*work)(AllAdsSettingsxyz&));
  void on_main(std::function<void(AllAdsSettingsxyz&)> work);
  bool show_video(const std::string& placement, bool& ready);
  void mark_ready(const std::string& placement);
  void request_banner(bool rect, int position);
};

}  // namespace mf
