// The ad manager's fields, wake and start, the staged start-up and the app-state handling.
#include "ads/all_ads_settings.h"

#include "ads/app_open_ad.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/quality.h"
#include "platform/settings.h"
#include "store/quality_choice.h"

namespace mf {

// Static, so loading a scene again does not repeat the first requests; initMainMenuADs and
// InitGamePlayStartADs each set their own flag.
bool AllAdsSettings::mainMenuAdsInitOnce = false;
bool AllAdsSettings::gamePlayAdsInitOnce = false;
Ref<AllAdsSettings> AllAdsSettings::Instance;
// True from the opening of a full-screen advert until it ends or a new one is requested;
// OnAppStateChanged reads it.
bool AllAdsSettings::_AdShownCheckForAppOpen = false;

namespace {
constexpr int kPrimaryMinMemory = 1000;  // above this the primary network runs
}

AllAdsSettings::AllAdsSettings() {
  // Analytics counts as unavailable until its check writes another status.
  dependencyStatus = static_cast<int>(sdk::DependencyStatus::UnavailableOther);
}

void AllAdsSettings::reset_process_state() {
  mainMenuAdsInitOnce = false;
  gamePlayAdsInitOnce = false;
  // With Instance empty, the next manager to wake takes charge instead of being destroyed as a
  // second one.
  Instance.reset();
  _AdShownCheckForAppOpen = false;
}

void AllAdsSettings::say(const std::string& line) const {
  if (isShowLogs) log::info(line);
}

// shared_from_this needs an owning shared_ptr, so this cannot be used from the constructor.
// Callbacks hold the weak result and lock it when they run, which avoids keeping the manager
// alive.
std::weak_ptr<AllAdsSettings> AllAdsSettings::weak() {
  return std::static_pointer_cast<AllAdsSettings>(shared_from_this());
}

// The bridge from network callbacks to game state. Callbacks may come on other threads, so they
// queue their work here, and it receives the manager by reference once it is known to be alive.
void AllAdsSettings::on_main(std::function<void(AllAdsSettings&)> work) {
  sdk::primary().RunOnMainThread([w = weak(), work = std::move(work)] {
    auto m = w.lock();
    // The manager's scene went away before the callback arrived: nothing is left to change.
    if (!m || m->destroyed()) return;
    // Requests made from queued work can throw, for example on a unit-id index out of range.
    // Catching here keeps the exception from escaping into the network's queue.
    try {
      work(*m);
    } catch (const std::exception& e) {
      log::error(str("AllAdsSettings: queued advert work failed: ", e.what()));
    }
  });
}

sdk::AdRequest AllAdsSettings::CreateAdRequest() const { return sdk::primary().RequestBuilder().Build(); }

// ---------------------------------------------------------------- wake

void AllAdsSettings::read_settings() {
  // In all three helpers a missing key leaves the field as it was, so defaults and registered
  // values survive.
  auto list = [](const char* key, std::vector<std::string>& out) {
    if (settings::has(key)) out = settings::texts(key);
  };
  auto text = [](const char* key, std::string& out) {
    if (settings::has(key)) out = settings::text(key);
  };
  auto position = [](const char* key, int& out) {
    if (!settings::has(key)) return;
    sdk::AdPosition p;
    const std::string name = settings::text(key);
    // An unknown name is logged and the former position kept, so a misspelt setting does not stop
    // the wake.
    if (sdk::parse_ad_position(name, p)) {
      out = static_cast<int>(p);
    } else {
      log::error(str("settings: ", key, ": \"", name, "\" is not a banner position (top, bottom, top-left, ",
                     "top-right, bottom-left, bottom-right, centre)"));
    }
  };
  list("ads.banner_units", BannerAdUnitId);
  list("ads.rect_banner_units", RectBannerAdUnitId);
  list("ads.interstitial_units", interstitialAdUnitIdWinLose1);
  text("ads.splash_interstitial_unit", interstitialAdUnitIdSplash);
  text("ads.rewarded_unit", rewardedAdUnitId);
  text("ads.video_network_id", videoNetworkId);
  text("ads.video_placement", VIDEO_PLACEMENT);
  text("ads.rewarded_video_placement", REWARDED_VIDEO_PLACEMENT);
  position("ads.banner_position", bannerAdPosition);
  position("ads.rect_banner_position", rectBannerAdPosition);
}

// The counters index these lists; a short list would index past its end at the first hide or close.
void AllAdsSettings::check_unit_lists() {
  // Counts the non-empty ids among the first need entries; extra entries are not looked at. With
  // three needed, a list holding an id, an empty string and an id gives 2, so the check fails and
  // the message reports 2 of 3.
  auto check = [](const std::vector<std::string>& ids, std::size_t need, const char* field, const char* key,
                  const char* what) {
    std::size_t good = 0;
    for (std::size_t i = 0; i < ids.size() && i < need; ++i) good += ids[i].empty() ? 0 : 1;
    if (ids.size() >= need && good == need) return true;
    log::error(str("AllAdsSettings: configuration error: ", field, " (settings ", key, ") holds ", good,
                   " usable unit ids of the ", need, " needed; ", what, " stay off in this run"));
    return false;
  };
  // The needed sizes follow from the counters: the banner counters alternate between 0 and 1,
  // while _interstitialCount reaches 2. Change a counter's cycle and its size here must change
  // too. A false flag makes the matching request return at once.
  banners_ok_ = check(BannerAdUnitId, 2, "BannerAdUnitId", "ads.banner_units", "small banners");
  rect_banners_ok_ =
      check(RectBannerAdUnitId, 2, "RectBannerAdUnitId", "ads.rect_banner_units", "rectangle banners");
  interstitials_ok_ = check(interstitialAdUnitIdWinLose1, 3, "interstitialAdUnitIdWinLose1",
                            "ads.interstitial_units", "main interstitials");
}

// Settles which manager is in charge, then reads and checks the settings. start and the requests
// rely on the lists and flags prepared here.
void AllAdsSettings::awake() {
  quality::set_never_sleep(true);
  const bool debug = device::debug_build();
  isShowLogs = debug;
  isTestAds = debug;
  if (debug) {
    // A debug build only lowers the threshold to Info, so a more detailed level already set is
    // kept; other builds are fixed at Error.
    if (log::min_level() > LogLevel::Info) log::set_min_level(LogLevel::Info);
  } else {
    log::set_min_level(LogLevel::Error);
  }

  if (!Instance) {
    Instance = self<AllAdsSettings>();
  } else if (Instance.get() != this) {
    say("AllAdsSettings: a second ad manager was destroyed; the first stays in charge");
    // Returns before the settings are read, so a second manager requests nothing and leaves the
    // first one's state alone.
    destroy(object_ref());
    return;
  }
  object().dont_destroy_on_load();

  read_settings();
  check_unit_lists();
  // Substituted after check_unit_lists, so the check still judges the configured ids. The loops
  // overwrite existing entries and add none: a list that was too short stays short and its adverts
  // stay off. The two single ids are filled even when they were empty.
  if (isTestAds) {
    const sdk::TestUnitIds ids = sdk::primary().test_ids();
    for (auto& id : BannerAdUnitId) id = ids.banner;
    for (auto& id : RectBannerAdUnitId) id = ids.banner;
    for (auto& id : interstitialAdUnitIdWinLose1) id = ids.interstitial;
    interstitialAdUnitIdSplash = ids.interstitial;
    rewardedAdUnitId = ids.rewarded;
  }
}

// ---------------------------------------------------------------- start

void AllAdsSettings::start() {
  if (Instance.get() != this) return;  // a second manager, on its way out
  _AdShownCheckForAppOpen = false;
  // The counters start from the first unit id before any request can use them.
  _bannerCount = _rectBannerCount = _interstitialCount = 0;

  const int memory = device::memory_mb();
  // Less memory gives a stronger reduction: 1000 MB gets 3, 2000 MB gets 2 and 4000 MB gets 1.
  if (memory < 1200) {
    quality::set_texture_reduction(3);
  } else if (memory < 2500) {
    quality::set_texture_reduction(2);
  } else if (memory > 2500) {
    quality::set_texture_reduction(1);
  }
  quality::set_pixel_light_count(0);
  // Comes after the memory-based values, so whatever it sets takes precedence.
  quality_choice::apply_at_start();

  // Begins the chain InitPrimarySDK, HandleInitCompleteAction, PrimaryADsInit. When offline here
  // the chain does not begin, and start makes no later attempt.
  if (device::online() && memory > kPrimaryMinMemory) start_routine("InitPrimarySDK");
}

// Waits briefly, then starts the primary network. The completion callback holds a weak pointer, as
// the manager may be gone by the time it fires. If Initialize throws, the error is logged and the
// routine still ends normally.
Routine AllAdsSettings::InitPrimarySDK() {
  co_await seconds(0.1f);
  try {
    sdk::primary().Initialize([w = weak()](const sdk::InitializationStatus& status) {
      if (auto m = w.lock()) m->HandleInitCompleteAction(status);
    });
  } catch (const std::exception& e) {
    log::error(str("Exception Generated", e.what()));
  }
  co_await next_frame();
}

void AllAdsSettings::HandleInitCompleteAction(const sdk::InitializationStatus&) {
  say("Initialization complete.");
  // The status is not examined. The next stage is started from the main queue, whichever thread
  // reported completion.
  on_main([](AllAdsSettings& m) { m.start_routine("PrimaryADsInit"); });
}

// Spreads the first requests over about a second: small banner at 0.2 s, rectangle at 0.4,
// interstitial at 0.6, app-open at 0.8 and analytics at 1.0. Memory is asked again before each
// advert step, while analytics has no such condition.
Routine AllAdsSettings::PrimaryADsInit() {
  co_await seconds(0.2f);
  if (device::memory_mb() > kPrimaryMinMemory) RequestBannerAd(bannerAdPosition);
  co_await seconds(0.2f);
  if (device::memory_mb() > kPrimaryMinMemory) RequestRectBannerAd(rectBannerAdPosition);
  co_await seconds(0.2f);
  if (device::memory_mb() > kPrimaryMinMemory) RequestInterstitialAd2();
  co_await seconds(0.2f);
  if (device::memory_mb() > kPrimaryMinMemory) {
    AppOpenAppAdCode::Instance().LoadAd();
    // Each run of this line adds another handler, so a second pass through the routine would
    // handle every state change twice.
    sdk::primary().AppStateChanged += [w = weak()](sdk::AppState state) {
      if (auto m = w.lock()) m->OnAppStateChanged(state);
    };
  }
  co_await seconds(0.2f);
  InitAnalytics();
  co_await next_frame();
}

// Mutes the game in the background and restores full volume for any other state. The work is
// queued because it touches the volume and the static flag.
void AllAdsSettings::OnAppStateChanged(sdk::AppState state) {
  say(str("App State is ", sdk::app_state_name(state)));
  on_main([state](AllAdsSettings&) {
    if (state == sdk::AppState::Background) {
      quality::set_global_volume(0);
      return;
    }
    quality::set_global_volume(1);
    // Coming back from a full-screen advert may also count as a return to the app; the flag
    // prevents an app-open advert from following it directly.
    if (!_AdShownCheckForAppOpen) AppOpenAppAdCode::Instance().ShowAdIfAvailable();
  });
}

// ---------------------------------------------------------------- registration

void AllAdsSettings::describe(ClassBuilder<AllAdsSettings>& c) {
  using Self = AllAdsSettings;
  // The strings are the names under which the fields are known outside the class, so renaming a
  // member does not require changing its string. Values held in private members, such as the
  // generations and the retry delay, are not registered.
  c.static_field("mainMenuAdsInitOnce", &mainMenuAdsInitOnce)
      .static_field("gamePlayAdsInitOnce", &gamePlayAdsInitOnce)
      .field("interstitialVideoBool", &Self::interstitialVideoBool)
      .field("rewardedVideoBool", &Self::rewardedVideoBool)
      .field("isShowLogs", &Self::isShowLogs)
      .field("isTestAds", &Self::isTestAds)
      .field("dependencyStatus", &Self::dependencyStatus)
      .static_field("Instance", &Instance)
      .field("BannerAdUnitId", &Self::BannerAdUnitId)
      .field("RectBannerAdUnitId", &Self::RectBannerAdUnitId)
      .field("interstitialAdUnitIdWinLose1", &Self::interstitialAdUnitIdWinLose1)
      .field("interstitialAdUnitIdSplash", &Self::interstitialAdUnitIdSplash)
      .field("rewardedAdUnitId", &Self::rewardedAdUnitId)
      .field("bannerAdPosition", &Self::bannerAdPosition)
      .field("rectBannerAdPosition", &Self::rectBannerAdPosition)
      .field("isBannerAdLoaded", &Self::isBannerAdLoaded)
      .field("isRectBannerAdLoaded", &Self::isRectBannerAdLoaded)
      .field("videoNetworkId", &Self::videoNetworkId)
      .field("VIDEO_PLACEMENT", &Self::VIDEO_PLACEMENT)
      .field("REWARDED_VIDEO_PLACEMENT", &Self::REWARDED_VIDEO_PLACEMENT)
      .field("_bannerCount", &Self::_bannerCount)
      .field("_rectBannerCount", &Self::_rectBannerCount)
      .field("_interstitialCount", &Self::_interstitialCount)
      .static_field("_AdShownCheckForAppOpen", &_AdShownCheckForAppOpen);
  using ByInt = void (Self::*)(int);
  // These four methods are overloaded for int and sdk::AdPosition, so the cast picks the int form.
  // The routine names must match the strings that start and HandleInitCompleteAction pass to
  // start_routine; RetryInterstitial is absent because it is started from a routine object.
  c.op("RequestBannerAd", static_cast<ByInt>(&Self::RequestBannerAd))
      .op("ShowBannerAd", static_cast<ByInt>(&Self::ShowBannerAd))
      .op("HideBannerAd", &Self::HideBannerAd)
      .op("RequestRectBannerAd", static_cast<ByInt>(&Self::RequestRectBannerAd))
      .op("ShowRectBannerAd", static_cast<ByInt>(&Self::ShowRectBannerAd))
      .op("HideRectBannerAd", &Self::HideRectBannerAd)
      .op("RequestInterstitialAd2", &Self::RequestInterstitialAd2)
      .op("ShowInterstitialAd2", &Self::ShowInterstitialAd2)
      .op("InitGamePlayStartADs", &Self::InitGamePlayStartADs)
      .op("ShowInterstitialThenVideoAd", &Self::ShowInterstitialThenVideoAd)
      .op("ShowPrimaryInterstitialVideoAd", &Self::ShowPrimaryInterstitialVideoAd)
      .op("RequestSplashInterstitialAd", &Self::RequestSplashInterstitialAd)
      .op("initMainMenuADs", &Self::initMainMenuADs)
      .op("RequestRewardedAd", &Self::RequestRewardedAd)
      .op("ShowVideoThenPrimaryRewardedVideo", &Self::ShowVideoThenPrimaryRewardedVideo)
      .op("ShowPrimaryRewardedAd", &Self::ShowPrimaryRewardedAd)
      .op("GrantReward", &Self::GrantReward)
      .op("InitAnalytics", &Self::InitAnalytics)
      .op("LogEvent", &Self::LogEvent)
      .routine("InitPrimarySDK", &Self::InitPrimarySDK)
      .routine("PrimaryADsInit", &Self::PrimaryADsInit);
}

MF_REGISTER(AllAdsSettings)

}  // namespace mf
