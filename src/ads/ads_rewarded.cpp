// Rewarded adverts (video network first, primary network as fallback) and analytics.
#include "ads/all_ads_settings.h"
#include "ads/analytics_start.h"
#include "ads/reward.h"
#include "platform/device.h"

namespace mf {

namespace {
constexpr int kRewardedMinMemory = 2000;  // above this rewarded adverts and the video network run
}

// Runs its requests once per process. An offline call returns before the flag is set and can be
// repeated; a device at or below the memory limit sets the flag without requesting anything.
void AllAdsSettings::initMainMenuADs() {
  if (!device::online() || mainMenuAdsInitOnce) return;
  if (device::memory_mb() > kRewardedMinMemory) {
    RequestRewardedAd();
    StartVideoNetwork();
  }
  mainMenuAdsInitOnce = true;
}

void AllAdsSettings::RequestRewardedAd() {
  if (rewardedAdUnitId.empty()) {
    log::error(
        "AllAdsSettings: configuration error: rewardedAdUnitId (settings ads.rewarded_unit) is empty; "
        "no rewarded advert is requested");
    return;
  }
  // The previous advert is replaced, not destroyed.
  rewardedAd = sdk::primary().CreateRewardedAd(rewardedAdUnitId);
  const auto slot = &AllAdsSettings::rewarded_gen_;
  // Raised before the bind calls for the same reason as in the other slots. The old advert may
  // still fire events, and this is what makes them ignored, a late reward included.
  rewarded_gen_.fetch_add(1);
  using Err = const sdk::AdError&;
  rewardedAd->OnAdLoaded += bind<>(slot, &AllAdsSettings::onRewardedAdLoaded, "onRewardedAdLoaded");
  rewardedAd->OnAdOpening += bind<>(slot, &AllAdsSettings::onRewardedAdOpened, "onRewardedAdOpened");
  rewardedAd->OnAdFailedToShow +=
      bind<Err>(slot, &AllAdsSettings::onRewardedAdFailedToShow, "onRewardedAdFailedToShow");
  rewardedAd->OnUserEarnedReward +=
      bind<const sdk::Reward&>(slot, &AllAdsSettings::onUserEarnedReward, "onUserEarnedReward");
  rewardedAd->OnAdClosed += bind<>(slot, &AllAdsSettings::onRewardedAdClosed, "onRewardedAdClosed");
  rewardedAd->LoadAd(CreateAdRequest());
  // Closing or failing to show an advert leads back here, so this also ends the hold set by
  // onRewardedAdOpened.
  _AdShownCheckForAppOpen = false;
}

// The video counts as shown once show_video returns true, so a show failure reported later does
// not bring up the primary advert. The primary one is tried when the video is not ready.
void AllAdsSettings::ShowVideoThenPrimaryRewardedVideo() {
  if (device::memory_mb() <= kRewardedMinMemory) return;
  if (device::online() && show_video(REWARDED_VIDEO_PLACEMENT, rewardedVideoBool)) return;
  if (rewardedAd && rewardedAd->IsLoaded() && device::online()) rewardedAd->Show();
}

void AllAdsSettings::ShowPrimaryRewardedAd() {
  if (device::online() && device::memory_mb() > kRewardedMinMemory && rewardedAd && rewardedAd->IsLoaded())
    rewardedAd->Show();
}

// Rewards from both networks meet here: onUserEarnedReward for the primary one,
// OnVideoAdShowComplete for the video one.
void AllAdsSettings::GrantReward() {
  ads::grant_reward();
  say("RewardedAd Reward received");
}

void AllAdsSettings::onRewardedAdLoaded() { say("RewardedAdLoaded event received"); }

void AllAdsSettings::onRewardedAdOpened() {
  on_main([](AllAdsSettings&) { _AdShownCheckForAppOpen = true; });
}

void AllAdsSettings::onRewardedAdFailedToShow() {
  say("RewardedAdFailedToShow event received with message: ");
  // Asks for a new advert without a pause, as the one that failed to show is given up.
  on_main([](AllAdsSettings& m) { m.RequestRewardedAd(); });
}

void AllAdsSettings::onUserEarnedReward() {
  say("RewardedAdRewarded event received for ");
  // Queued so that the grant runs on the main thread.
  on_main([](AllAdsSettings& m) { m.GrantReward(); });
}

void AllAdsSettings::onRewardedAdClosed() {
  say("RewardedAdClosed event received");
  // Prepares the next advert as soon as this one closes.
  on_main([](AllAdsSettings& m) { m.RequestRewardedAd(); });
}

// ---------------------------------------------------------------- analytics

void AllAdsSettings::InitAnalytics() {
  // Hands over a weak pointer, so this argument alone does not keep the manager alive. The lambda
  // is written inside a member, which lets it call the private say.
  ads::start_analytics(weak(), [](const AllAdsSettings& m, const char* line) { m.say(line); });
}

// Offline events are dropped here, not stored for later. An exception from the analytics library
// is logged and goes no further, so a failed event does not interrupt the caller.
void AllAdsSettings::LogEvent(const std::string& name) {
  if (!device::online()) return;
  try {
    sdk::analytics().LogEvent(name);
  } catch (const std::exception& e) {
    say(str("Exception Generated", e.what()));
  }
  say("Logging an Event: " + name);
}

}  // namespace mf
