/*
 * Runs a scene component that requests, shows and renews banner, interstitial, rewarded and
 * video-network adverts. awake() claims the single Instance and settles the unit ids, start()
 * lowers graphics quality on low-memory devices and requests the first adverts, and
 * initMainMenuADs() requests the rest later. Each request function fills one advert slot and hooks
 * its events before loading. State changes caused by those events go through react() or on_main(),
 * which queue them for the main thread and drop them if the component is gone. The show functions
 * read the slots and flags and do nothing, or try another advert, when none is ready.
 */
#include "ads/all_ads_settings_xyz.h"

#include "ads/analytics_start.h"
#include "ads/reward.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/quality.h"
#include "platform/settings.h"
#include "store/quality_choice.h"

namespace mf {

Ref<AllAdsSettingsxyz> AllAdsSettingsxyz::Instance;

namespace {

// Both limits are in megabytes and are compared with >, so a device with exactly 600 gets no
// adverts from the init functions, and one with exactly 1200 gets no rewarded or video adverts
// from initMainMenuADs().
constexpr int kMinMemory = 600, kRewardedMemory = 1200;

// Turns the plain int used by the fields and operations into the SDK's enum. The range is tested
// first because the cast itself would let an out-of-range number through; -1 or kAdPositionCount
// throws ConfigError.
sdk::AdPosition to_position(int p) {
  if (p < 0 || p >= sdk::kAdPositionCount)
    throw ConfigError(str("banner position ", p, " is not one of 0..6"));
  return static_cast<sdk::AdPosition>(p);
}

// The first camera on the object or below it, by its registered name; its aspect ratio set.
bool set_camera_aspect(GameObject& o, float aspect) {
  // The object's own components are tried before its children, so a camera on the object itself
  // wins over one below it.
  for (const auto& c : o.components()) {
    if (!c || c->class_name() != "Camera") continue;
    // The field is found through the class record and written through an untyped address, so its
    // kind must be Float before the cast. A camera without such a field still ends the search with
    // true, its aspect untouched.
    const FieldDesc* f = c->info().record.field("aspect");
    if (f && f->type->kind == Kind::Float)
      *static_cast<float*>(f->address(static_cast<void*>(c.get()))) = aspect;
    return true;
  }
  // Depth first: one child's whole subtree is searched before the next child, and the first hit
  // ends the recursion.
  for (const auto& child : o.children()) {
    if (child && set_camera_aspect(*child, aspect)) return true;
  }
  return false;
}

}  // namespace

// Replaces the header's 0 with UnavailableOther, the value dependency_status() gives until the
// check begun by InitAnalytics() stores its answer.
AllAdsSettingsxyz::AllAdsSettingsxyz() {
  dependencyStatus = static_cast<int>(sdk::DependencyStatus::UnavailableOther);
}

void AllAdsSettingsxyz::say(const std::string& line) const {
  if (isShowLogs) log::info(line);
}

// The cast is needed because shared_from_this() comes from a base class. It works only once a
// shared_ptr owns the component, so this must not be called from the constructor.
std::shared_ptr<AllAdsSettingsxyz> AllAdsSettingsxyz::shared() {
  return std::static_pointer_cast<AllAdsSettingsxyz>(shared_from_this());
}

// Queues work with just a weak pointer, so a waiting task does not keep the component alive. When
// the task runs, it is dropped if the component has been freed or is marked destroyed.
void AllAdsSettingsxyz::on_main(std::function<void(AllAdsSettingsxyz&)> work) {
  std::weak_ptr<AllAdsSettingsxyz> weak = shared();
  sdk::primary().RunOnMainThread([weak, work = std::move(work)] {
    auto m = weak.lock();
    if (!m || m->destroyed()) return;
    // RequestInterstitialAd2() and RequestRewardedAd() are among the work run here, and both check
    // their unit ids. A std::exception is logged and does not escape into the SDK's queue.
    try {
      work(*m);
    } catch (const std::exception& e) {
      log::error(str("AllAdsSettingsxyz: queued advert work failed: ", e.what()));
    }
  });
}

// slot is a pointer to member, so one template serves the different advert types and the slot is
// read afresh when the queued task runs. A null line logs nothing, and a null work queues nothing.
template <class Ad>
void AllAdsSettingsxyz::react(std::shared_ptr<Ad> AllAdsSettingsxyz::*slot, const Ad* from, const char* line,
                              void (*work)(AllAdsSettingsxyz&)) {
  if (line) say(line);
  if (!work) return;
  on_main([slot, from, work](AllAdsSettingsxyz& m) {
    // The slot may have been refilled between the event and this task. from is compared and never
    // dereferenced, so it may point at an advert that is already gone.
    if ((m.*slot).get() != from) return m.say("AllAdsSettingsxyz: callback from a replaced advert; ignored");
    work(m);
  });
}

sdk::AdRequest AllAdsSettingsxyz::CreateAdRequest() const { return sdk::primary().RequestBuilder().Build(); }

// ---------------------------------------------------------------- wake and start

void AllAdsSettingsxyz::awake() {
  // Overwrites whatever value the field held before, so the build alone decides this at wake.
  isTestAds = device::debug_build();
  // The first component to wake claims Instance. A later one asks for its own object to be
  // destroyed and returns before it reads settings or starts an SDK.
  if (!Instance) {
    Instance = self<AllAdsSettingsxyz>();
  } else if (Instance.get() != this) {
    destroy(object_ref());
    return;
  }
  object().dont_destroy_on_load();

  // An absent key leaves the field as it was, so a value set before awake() stays in force.
  auto text = [](const char* key, std::string& out) {
    if (settings::has(key)) out = settings::text(key);
  };
  text("ads.variant.banner_unit", BannerAdUnitId);
  text("ads.variant.rect_banner_unit", RectBannerAdUnitId);
  text("ads.variant.interstitial_unit", interstitialAdUnitId);
  text("ads.splash_interstitial_unit", interstitialAdUnitIdSplash);
  text("ads.rewarded_unit", rewardedAdUnitId);
  text("ads.video_network_id", videoNetworkId);
  text("ads.video_placement", VIDEO_PLACEMENT);
  text("ads.rewarded_video_placement", REWARDED_VIDEO_PLACEMENT);
  // Comes after the settings so that test ids win over configured ones: both banners then share
  // one id and both interstitials another. The video network's id and placements are not replaced.
  if (isTestAds) {
    const sdk::TestUnitIds ids = sdk::primary().test_ids();
    BannerAdUnitId = RectBannerAdUnitId = ids.banner;
    interstitialAdUnitId = interstitialAdUnitIdSplash = ids.interstitial;
    rewardedAdUnitId = ids.rewarded;
  }

  // An exception from Initialize() also skips InitAnalytics(). It is logged when isShowLogs is on,
  // and awake() still ends normally.
  try {
    sdk::primary().Initialize([](const sdk::InitializationStatus&) {});
    InitAnalytics();
  } catch (const std::exception& e) {
    say(str("Exception Generated", e.what()));
  }
}

void AllAdsSettingsxyz::start() {
  // Keeps a duplicate, should it still be started after awake() asked for its destruction, from
  // requesting a second set of adverts.
  if (Instance.get() != this) return;
  const int memory = device::memory_mb();
  // Three tiers: 1000 MB gets reduction 3, no pixel lights and 854 by 480; 1200 to 2048 MB gets
  // reduction 2 and no pixel lights; 3000 MB is left alone. 854 / 480 is about 1.779, which
  // matches the 16 / 9 (1.778) given to the camera.
  if (memory < 1200) {
    quality::set_texture_reduction(3);
    quality::set_pixel_light_count(0);
    quality::set_resolution(854, 480, true);
    set_camera_aspect(object(), 16.0f / 9.0f);
  } else if (memory <= 2048) {
    quality::set_texture_reduction(2);
    quality::set_pixel_light_count(0);
  }
  quality_choice::apply_at_start();
  initLoadingADs();
}

void AllAdsSettingsxyz::initLoadingADs() {
  // A repeat call ends here, so it does not destroy and replace the adverts already requested.
  if (requestingLoadingAdsOnce) return;
  if (device::memory_mb() > kMinMemory) {
    RequestSplashInterstitialAd();
    RequestBannerAd(bannerAdPosition);
  }
  // Set even when memory was too low, so that decision is not revisited. It comes last: if a
  // request throws, for example for a banner position of -1, the flag stays false and a later call
  // tries again.
  requestingLoadingAdsOnce = true;
}

void AllAdsSettingsxyz::initMainMenuADs() {
  if (requestingMainMenuAdsOnce) return;
  const int memory = device::memory_mb();
  if (memory > kMinMemory) {
    RequestRectBannerAd(RectBannerAdPosition);
    RequestInterstitialAd2();
  }
  // A device with 1000 MB gets the rectangle banner and the interstitial but stops there; 1500 MB
  // passes both tests.
  if (memory > kRewardedMemory) {
    RequestRewardedAd();
    auto self = shared();
    // The listener pointer shares ownership with the component while pointing at its
    // VideoInitListener base. OnInitializationComplete() carries on from here by loading both
    // placements.
    sdk::video().Initialize(videoNetworkId, false, std::shared_ptr<sdk::VideoInitListener>(self, self.get()));
  }
  requestingMainMenuAdsOnce = true;
}

// ---------------------------------------------------------------- banners

void AllAdsSettingsxyz::request_banner(bool rect, int position) {
  // rect chooses which member to fill. view is a reference to that member, so the assignment below
  // stores the new banner in the component.
  auto slot = rect ? &AllAdsSettingsxyz::RectBannerView : &AllAdsSettingsxyz::bannerView;
  auto& view = this->*slot;
  const std::string& unit = rect ? RectBannerAdUnitId : BannerAdUnitId;
  // Position and unit id are checked before the old banner is destroyed, so a bad position throws
  // and leaves the current banner and its stored position as they were.
  const sdk::AdPosition where = to_position(position);
  require(!unit.empty(), rect ? "RectBannerAdUnitId is empty" : "BannerAdUnitId is empty");
  if (view) view->Destroy();
  (rect ? RectBannerAdPosition : bannerAdPosition) = position;
  view =
      sdk::primary().CreateBannerView(unit, rect ? sdk::AdSize::MediumRectangle : sdk::AdSize::Banner, where);
  std::weak_ptr<AllAdsSettingsxyz> weak = shared();
  const sdk::BannerView* from = view.get();
  // from marks the banner this event belongs to; after another request the slot holds a different
  // one, and react() ignores what the first still reports. The unary plus turns each lambda into a
  // function pointer, which gives both arms of the conditional the same type.
  view->OnBannerAdLoaded += [weak, slot, from, rect] {
    if (auto m = weak.lock())
      m->react<sdk::BannerView>(
          slot, from, rect ? "RectBannerAd Loaded event received" : "BannerAd Loaded event received",
          rect ? +[](AllAdsSettingsxyz& a) { a.isRectBannerAdLoaded = true; }
               : +[](AllAdsSettingsxyz& a) { a.isBannerAdLoaded = true; });
  };
  view->OnBannerAdLoadFailed += [weak, slot, from, rect](const sdk::AdError&) {
    if (auto m = weak.lock())
      m->react<sdk::BannerView>(
          slot, from,
          rect ? "RectBannerAd FailedToReceiveAd event received with message: "
               : "BannerAd FailedToReceiveAd event received with message: ",
          rect ? +[](AllAdsSettingsxyz& a) { a.isRectBannerAdLoaded = false; }
               : +[](AllAdsSettingsxyz& a) { a.isBannerAdLoaded = false; });
  };
  // Loading starts after the handlers are attached so that an early result is not missed. The
  // banner is then hidden until ShowBannerAd() or ShowRectBannerAd() shows it.
  view->LoadAd(CreateAdRequest());
  view->Hide();
}

void AllAdsSettingsxyz::RequestBannerAd(int position) { request_banner(false, position); }
void AllAdsSettingsxyz::RequestRectBannerAd(int position) { request_banner(true, position); }

void AllAdsSettingsxyz::ShowBannerAd(int position) {
  // A call made before the load event has been handled is dropped, not remembered for later. The
  // position given here goes to the view alone; bannerAdPosition keeps the value of the last
  // request.
  if (!bannerView || !isBannerAdLoaded) return;
  bannerView->SetPosition(to_position(position));
  bannerView->Show();
}

void AllAdsSettingsxyz::ShowRectBannerAd(int position) {
  if (!RectBannerView || !isRectBannerAdLoaded) return;
  RectBannerView->SetPosition(to_position(position));
  RectBannerView->Show();
}

void AllAdsSettingsxyz::HideBannerAd() {
  if (bannerView) bannerView->Hide();
}
void AllAdsSettingsxyz::HideRectBannerAd() {
  if (RectBannerView) RectBannerView->Hide();
}

// ---------------------------------------------------------------- interstitials

void AllAdsSettingsxyz::RequestInterstitialAd2() {
  require(!interstitialAdUnitId.empty(), "interstitialAdUnitId is empty");
  if (interstitial) interstitial->Destroy();
  interstitial = sdk::primary().CreateInterstitialAd(interstitialAdUnitId, sdk::InterstitialSlot::Main);
  std::weak_ptr<AllAdsSettingsxyz> weak = shared();
  const sdk::InterstitialAd* from = interstitial.get();
  // Being constexpr, slot can be named in the handlers below without being captured.
  constexpr auto slot = &AllAdsSettingsxyz::interstitial;
  interstitial->OnAdLoaded += [weak, from] {
    if (auto m = weak.lock())
      m->react<sdk::InterstitialAd>(slot, from, "InterstitialAd Loaded event", nullptr);
  };
  interstitial->OnAdFailedToLoad += [weak, from](const sdk::AdError&) {
    if (auto m = weak.lock())
      m->react<sdk::InterstitialAd>(
          slot, from, "InterstitialAd FailedToReceiveAd event received with message: ", nullptr);
  };
  // Closing the advert requests its replacement on the main thread. The other two handlers just
  // log, because ShowInterstitialAd2() asks the advert itself through IsLoaded() and needs no
  // flag.
  interstitial->OnAdClosed += [weak, from] {
    if (auto m = weak.lock())
      m->react<sdk::InterstitialAd>(slot, from, "InterstitialAd Closed event received",
                                    [](AllAdsSettingsxyz& a) { a.RequestInterstitialAd2(); });
  };
  interstitial->LoadAd(CreateAdRequest());
}

void AllAdsSettingsxyz::ShowInterstitialAd2() {
  if (interstitial && interstitial->IsLoaded()) interstitial->Show();
}

void AllAdsSettingsxyz::RequestSplashInterstitialAd() {
  require(!interstitialAdUnitIdSplash.empty(), "interstitialAdUnitIdSplash is empty");
  if (interstitialSplash) interstitialSplash->Destroy();
  interstitialSplash =
      sdk::primary().CreateInterstitialAd(interstitialAdUnitIdSplash, sdk::InterstitialSlot::Splash);
  auto& ad = *interstitialSplash;
  std::weak_ptr<AllAdsSettingsxyz> weak = shared();
  // Makes a handler that logs a fixed text. The generic parameter pack lets one lambda fit both
  // the events without arguments and the failure event, which passes an AdError. Only the text's
  // address is kept, so pass a literal. No handler requests a new splash advert on closing, unlike
  // the main interstitial.
  auto line = [weak](const char* text) {
    return [weak, text](auto&&...) {
      if (auto m = weak.lock()) m->say(text);
    };
  };
  ad.OnAdLoaded += line("InterstitialAdSplash Loaded event");
  ad.OnAdFailedToLoad += line("InterstitialAdSplash FailedToReceiveAd event received with message: ");
  ad.OnAdClosed += line("InterstitialAdSplash Closed event received");
  ad.LoadAd(CreateAdRequest());
}

void AllAdsSettingsxyz::ShowSplashInterstitialAd() {
  if (interstitialSplash && interstitialSplash->IsLoaded()) interstitialSplash->Show();
}

// ---------------------------------------------------------------- rewarded

void AllAdsSettingsxyz::RequestRewardedAd() {
  require(!rewardedAdUnitId.empty(), "rewardedAdUnitId is empty");
  rewardedAd = sdk::primary().CreateRewardedAd(rewardedAdUnitId);
  std::weak_ptr<AllAdsSettingsxyz> weak = shared();
  const sdk::RewardedAd* from = rewardedAd.get();
  constexpr auto slot = &AllAdsSettingsxyz::rewardedAd;
  rewardedAd->OnAdLoaded += [weak, from] {
    if (auto m = weak.lock())
      m->react<sdk::RewardedAd>(slot, from, "RewardedAdLoaded event received", nullptr);
  };
  rewardedAd->OnAdFailedToShow += [weak, from](const sdk::AdError&) {
    if (auto m = weak.lock())
      m->react<sdk::RewardedAd>(slot, from, "RewardedAdFailedToShow event received with message: ", nullptr);
  };
  // The grant runs as a main-thread task. The null line leaves logging to that task, so the
  // message follows the grant and is absent if the task is dropped.
  rewardedAd->OnUserEarnedReward += [weak, from](const sdk::Reward&) {
    if (auto m = weak.lock())
      m->react<sdk::RewardedAd>(slot, from, nullptr, [](AllAdsSettingsxyz& a) {
        a.GrantReward();
        a.say("RewardedAdRewarded event received for ");
      });
  };
  // The replacement takes over the slot, so any event of the closed advert handled after this no
  // longer matches from.
  rewardedAd->OnAdClosed += [weak, from] {
    if (auto m = weak.lock())
      m->react<sdk::RewardedAd>(slot, from, nullptr, [](AllAdsSettingsxyz& a) {
        a.RequestRewardedAd();
        a.say("RewardedAdClosed event received");
      });
  };
  rewardedAd->LoadAd(CreateAdRequest());
}

void AllAdsSettingsxyz::ShowRewardedAd() {
  if (rewardedAd && rewardedAd->IsLoaded()) rewardedAd->Show();
}

// Shared by the rewarded advert and the rewarded video. Each call grants, so deciding that a
// reward is due is the caller's part.
void AllAdsSettingsxyz::GrantReward() {
  ads::grant_reward();
  say("RewardedAd Reward received");
}

// ---------------------------------------------------------------- chains

bool AllAdsSettingsxyz::show_video(const std::string& placement, bool& ready) {
  // ready refers to the flag of the given placement and is cleared once Show() has been called,
  // until mark_ready() sets it again. False means that nothing was shown, which is the caller's
  // cue to fall back.
  if (!sdk::video().IsInitialized() || !ready) return false;
  auto self = shared();
  sdk::video().Show(placement, std::shared_ptr<sdk::VideoShowListener>(self, self.get()));
  ready = false;
  return true;
}

void AllAdsSettingsxyz::ShowVideoThenPrimaryRewardedVideo() {
  // The video goes first; the rewarded advert is the fallback and itself does nothing unless it is
  // loaded.
  if (!show_video(REWARDED_VIDEO_PLACEMENT, rewardedVideoBool)) ShowRewardedAd();
}

void AllAdsSettingsxyz::ShowInterstitialThenVideoAd() {
  // Here the interstitial goes first, and returning at once keeps the video from being shown on
  // top of it.
  if (interstitial && interstitial->IsLoaded()) return interstitial->Show();
  show_video(VIDEO_PLACEMENT, interstitialVideoBool);
}

void AllAdsSettingsxyz::ShowVideoThenInterstitialAd() {
  if (!show_video(VIDEO_PLACEMENT, interstitialVideoBool)) ShowInterstitialAd2();
}

// ---------------------------------------------------------------- video network (logs always)

void AllAdsSettingsxyz::OnInitializationComplete() {
  log::info("Init Success");
  // The placement names are read on the main thread, when the task runs. One listener serves both
  // loads, so OnVideoAdLoaded() tells them apart by placement.
  on_main([](AllAdsSettingsxyz& m) {
    auto self = m.shared();
    std::shared_ptr<sdk::VideoLoadListener> listener(self, self.get());
    sdk::video().Load(m.REWARDED_VIDEO_PLACEMENT, listener);
    sdk::video().Load(m.VIDEO_PLACEMENT, listener);
  });
}

void AllAdsSettingsxyz::OnInitializationFailed(sdk::VideoInitError error, const std::string& message) {
  log::info(str("Init Failed: [", sdk::video_error_name(error), "]: ", message));
}

void AllAdsSettingsxyz::mark_ready(const std::string& placement) {
  // Two separate tests, not an else: if both settings name the same placement, one load sets both
  // flags. An unknown placement changes nothing.
  if (placement == REWARDED_VIDEO_PLACEMENT) rewardedVideoBool = true;
  if (placement == VIDEO_PLACEMENT) interstitialVideoBool = true;
}

void AllAdsSettingsxyz::OnVideoAdLoaded(const std::string& placement) {
  log::info("Load Success: " + placement);
  // placement is copied into the task because the caller's string may be gone by the time it runs.
  on_main([placement](AllAdsSettingsxyz& m) { m.mark_ready(placement); });
}

void AllAdsSettingsxyz::OnVideoAdFailedToLoad(const std::string& placement, sdk::VideoLoadError error,
                                              const std::string& message) {
  log::info(str("Load Failed: [", sdk::video_error_name(error), ":", placement, "] ", message));
}

void AllAdsSettingsxyz::OnVideoAdShowFailure(const std::string& placement, sdk::VideoShowError error,
                                             const std::string& message) {
  log::info(str("OnVideoAdShowFailure ", placement, ": [", sdk::video_error_name(error), "] ", message));
}

void AllAdsSettingsxyz::OnVideoAdShowStart(const std::string& placement) {
  log::info("OnVideoAdShowStart: " + placement);
  on_main([placement](AllAdsSettingsxyz& m) { m.mark_ready(placement); });
}

void AllAdsSettingsxyz::OnVideoAdShowClick(const std::string& placement) {
  log::info("OnVideoAdShowClick: " + placement);
}

void AllAdsSettingsxyz::OnVideoAdShowComplete(const std::string& placement, sdk::VideoCompletion state) {
  on_main([placement, state](AllAdsSettingsxyz& m) {
    auto self = m.shared();
    std::shared_ptr<sdk::VideoLoadListener> listener(self, self.get());
    // A reward needs both the rewarded placement and the state Completed, so a skipped video
    // grants nothing. The next video is loaded after the grant, and OnVideoAdLoaded() then sets
    // its ready flag.
    if (placement == m.REWARDED_VIDEO_PLACEMENT && state == sdk::VideoCompletion::Completed) {
      m.GrantReward();
      sdk::video().Load(m.REWARDED_VIDEO_PLACEMENT, listener);
    } else if (placement == m.VIDEO_PLACEMENT && state == sdk::VideoCompletion::Skipped) {
      sdk::video().Load(m.VIDEO_PLACEMENT, listener);
    } else if (state == sdk::VideoCompletion::Unknown) {
      log::warn(str("The video advert ", placement, " did not finish: it ended with an error"));
    }
  });
}

// ---------------------------------------------------------------- analytics

void AllAdsSettingsxyz::InitAnalytics() {
  // The weak pointer keeps a slow dependency check from holding the component alive. The lambda is
  // written inside a member function because say() is private and start_analytics() could not call
  // it directly.
  ads::start_analytics(std::weak_ptr<AllAdsSettingsxyz>(shared()),
                       [](const AllAdsSettingsxyz& m, const char* line) { m.say(line); });
}

void AllAdsSettingsxyz::LogEvent(const std::string& name) {
  // An exception from analytics becomes a diagnostic line, so the caller carries on as if the
  // event had been sent.
  try {
    sdk::analytics().LogEvent(name);
    say("Logging an Event: " + name);
  } catch (const std::exception& e) {
    say(str("Exception Generated", e.what()));
  }
}

// ---------------------------------------------------------------- registration

void AllAdsSettingsxyz::describe(ClassBuilder<AllAdsSettingsxyz>& c) {
  using S = AllAdsSettingsxyz;
  // Each string is the registered name and is independent of the C++ identifier, so renaming a
  // member does not rename it for whatever looks it up by string. The advert objects themselves
  // are not registered.
  c.field("interstitialVideoBool", &S::interstitialVideoBool)
      .field("rewardedVideoBool", &S::rewardedVideoBool)
      .field("isShowLogs", &S::isShowLogs)
      .field("isTestAds", &S::isTestAds)
      .field("dependencyStatus", &S::dependencyStatus)
      .static_field("Instance", &Instance)
      .field("BannerAdUnitId", &S::BannerAdUnitId)
      .field("RectBannerAdUnitId", &S::RectBannerAdUnitId)
      .field("interstitialAdUnitId", &S::interstitialAdUnitId)
      .field("interstitialAdUnitIdSplash", &S::interstitialAdUnitIdSplash)
      .field("rewardedAdUnitId", &S::rewardedAdUnitId)
      .field("videoNetworkId", &S::videoNetworkId)
      .field("VIDEO_PLACEMENT", &S::VIDEO_PLACEMENT)
      .field("REWARDED_VIDEO_PLACEMENT", &S::REWARDED_VIDEO_PLACEMENT)
      .field("bannerAdPosition", &S::bannerAdPosition)
      .field("RectBannerAdPosition", &S::RectBannerAdPosition)
      .field("isBannerAdLoaded", &S::isBannerAdLoaded)
      .field("isRectBannerAdLoaded", &S::isRectBannerAdLoaded)
      .field("requestingLoadingAdsOnce", &S::requestingLoadingAdsOnce)
      .field("requestingMainMenuAdsOnce", &S::requestingMainMenuAdsOnce);
  // Positions arrive here as plain ints; the methods pass them to to_position() before use, so a
  // bad number throws ConfigError there.
  c.op("RequestBannerAd", &S::RequestBannerAd)
      .op("ShowBannerAd", &S::ShowBannerAd)
      .op("HideBannerAd", &S::HideBannerAd)
      .op("RequestRectBannerAd", &S::RequestRectBannerAd)
      .op("ShowRectBannerAd", &S::ShowRectBannerAd)
      .op("HideRectBannerAd", &S::HideRectBannerAd)
      .op("RequestInterstitialAd2", &S::RequestInterstitialAd2)
      .op("ShowInterstitialAd2", &S::ShowInterstitialAd2)
      .op("RequestSplashInterstitialAd", &S::RequestSplashInterstitialAd)
      .op("ShowSplashInterstitialAd", &S::ShowSplashInterstitialAd)
      .op("RequestRewardedAd", &S::RequestRewardedAd)
      .op("ShowRewardedAd", &S::ShowRewardedAd)
      .op("GrantReward", &S::GrantReward)
      .op("ShowVideoThenPrimaryRewardedVideo", &S::ShowVideoThenPrimaryRewardedVideo)
      .op("ShowInterstitialThenVideoAd", &S::ShowInterstitialThenVideoAd)
      .op("ShowVideoThenInterstitialAd", &S::ShowVideoThenInterstitialAd)
      .op("initLoadingADs", &S::initLoadingADs)
      .op("initMainMenuADs", &S::initMainMenuADs)
      .op("InitAnalytics", &S::InitAnalytics)
      .op("LogEvent", &S::LogEvent);
}

MF_REGISTER(AllAdsSettingsxyz)

}  // namespace mf
