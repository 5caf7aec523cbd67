/*
 * Turns the SDK enums into fixed text and holds the one set of ad and analytics services the
 * program uses. Three atomic pointers start at do-nothing objects, install() swaps them, and
 * primary(), video() and analytics() dereference whichever is current. Because the pointers are
 * never null, calling code can use a service before install() has run; its requests are then
 * simply dropped.
 */
#include "platform/sdk/networks.h"

#include <atomic>

#include "platform/main_thread.h"

namespace mf::sdk {

const char* ad_position_name(AdPosition p) {
  switch (p) {
    case AdPosition::Top:
      return "top";
    case AdPosition::Bottom:
      return "bottom";
    case AdPosition::TopLeft:
      return "top-left";
    case AdPosition::TopRight:
      return "top-right";
    case AdPosition::BottomLeft:
      return "bottom-left";
    case AdPosition::BottomRight:
      return "bottom-right";
    case AdPosition::Center:
      return "centre";
  }
  // Reached only by a value outside the enumerators, such as 7 cast to AdPosition; callers still
  // get a valid string.
  return "top";
}

// Searches by casting 0 to 6 to AdPosition and comparing names, so the enumerators must stay
// contiguous from 0 and kAdPositionCount must match them. "bottom-left" matches at i = 4. The
// match is exact and case-sensitive: "Top" or "center" returns false and leaves `out` untouched.
bool parse_ad_position(const std::string& name, AdPosition& out) {
  for (int i = 0; i < kAdPositionCount; ++i) {
    if (name == ad_position_name(static_cast<AdPosition>(i))) {
      out = static_cast<AdPosition>(i);
      return true;
    }
  }
  return false;
}

// Any value other than Background reads as "Foreground".
const char* app_state_name(AppState s) { return s == AppState::Background ? "Background" : "Foreground"; }

// Overloaded on the enum type, so the three error enums can share spellings while their numeric
// values differ: InternalError is 1 here and 2 for a load.
const char* video_error_name(VideoInitError e) {
  switch (e) {
    case VideoInitError::Unknown:
      return "UNKNOWN";
    case VideoInitError::InternalError:
      return "INTERNAL_ERROR";
    case VideoInitError::InvalidArgument:
      return "INVALID_ARGUMENT";
    case VideoInitError::AdBlockerDetected:
      return "AD_BLOCKER_DETECTED";
  }
  return "UNKNOWN";
}

const char* video_error_name(VideoLoadError e) {
  switch (e) {
    case VideoLoadError::Unknown:
      return "UNKNOWN";
    case VideoLoadError::InitializeFailed:
      return "INITIALIZE_FAILED";
    case VideoLoadError::InternalError:
      return "INTERNAL_ERROR";
    case VideoLoadError::InvalidArgument:
      return "INVALID_ARGUMENT";
    case VideoLoadError::NoFill:
      return "NO_FILL";
    case VideoLoadError::Timeout:
      return "TIMEOUT";
  }
  return "UNKNOWN";
}

const char* video_error_name(VideoShowError e) {
  switch (e) {
    case VideoShowError::Unknown:
      return "UNKNOWN";
    case VideoShowError::NotInitialized:
      return "NOT_INITIALIZED";
    case VideoShowError::NotReady:
      return "NOT_READY";
    case VideoShowError::VideoPlayerError:
      return "VIDEO_PLAYER_ERROR";
    case VideoShowError::InvalidArgument:
      return "INVALID_ARGUMENT";
    case VideoShowError::NoConnection:
      return "NO_CONNECTION";
    case VideoShowError::AlreadyShowing:
      return "ALREADY_SHOWING";
    case VideoShowError::InternalError:
      return "INTERNAL_ERROR";
    case VideoShowError::Timeout:
      return "TIMEOUT";
  }
  return "UNKNOWN";
}

const char* video_completion_name(VideoCompletion c) {
  switch (c) {
    case VideoCompletion::Skipped:
      return "SKIPPED";
    case VideoCompletion::Completed:
      return "COMPLETED";
    case VideoCompletion::Unknown:
      return "UNKNOWN";
  }
  return "UNKNOWN";
}

const char* dependency_status_name(DependencyStatus s) {
  switch (s) {
    case DependencyStatus::Available:
      return "Available";
    case DependencyStatus::UnavailableDisabled:
      return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid:
      return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing:
      return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission:
      return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdaterequired:
      return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableUpdating:
      return "UnavailableUpdating";
    case DependencyStatus::UnavailableOther:
      return "UnavailableOther";
  }
  return "UnavailableOther";
}

namespace {

// Null twins: adverts are created but never load; nothing is sent anywhere.
class NullBanner : public BannerView {
 public:
  void LoadAd(const AdRequest&) override {}
  void Show() override {}
  void Hide() override {}
  void SetPosition(AdPosition) override {}
  void Destroy() override {}
};
class NullInterstitial : public InterstitialAd {
 public:
  void LoadAd(const AdRequest&) override {}
  // Stays false even after LoadAd, so code that checks it before Show never gets as far as
  // showing.
  bool IsLoaded() const override { return false; }
  void Show() override {}
  void Destroy() override {}
};
class NullRewarded : public RewardedAd {
 public:
  void LoadAd(const AdRequest&) override {}
  bool IsLoaded() const override { return false; }
  void Show() override {}
  void Destroy() override {}
};
class NullPrimary : public PrimaryAdNetwork {
 public:
  void Initialize(std::function<void(const InitializationStatus&)>) override {}
  std::shared_ptr<BannerView> CreateBannerView(const std::string&, AdSize, AdPosition) override {
    // A new object per call, since each view carries its own signals; callers can subscribe at
    // once without a null check.
    return std::make_shared<NullBanner>();
  }
  std::shared_ptr<InterstitialAd> CreateInterstitialAd(const std::string&, InterstitialSlot) override {
    return std::make_shared<NullInterstitial>();
  }
  std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string&) override {
    return std::make_shared<NullRewarded>();
  }
  // Drops the callback uncalled, so the requester gets neither an advert nor an error.
  void LoadAppOpenAd(const std::string&, ScreenOrientation, const AdRequest&, AppOpenLoaded) override {}
  // The one call here that still does real work: it queues on the main thread, so work handed over
  // before a network is installed is not lost.
  void RunOnMainThread(std::function<void()> work) override { main_thread::post(std::move(work)); }
  TestUnitIds test_ids() const override {
    // Filled by position, in TestUnitIds order: banner, interstitial, rewarded, app_open.
    return {"test-banner", "test-interstitial", "test-rewarded", "test-app-open"};
  }
};
class NullVideo : public VideoAdNetwork {
 public:
  void Initialize(const std::string&, bool, std::weak_ptr<VideoInitListener>) override {}
  bool IsInitialized() const override { return false; }
  void Load(const std::string&, std::weak_ptr<VideoLoadListener>) override {}
  void Show(const std::string&, std::weak_ptr<VideoShowListener>) override {}
};
class NullAnalytics : public AnalyticsService {
 public:
  // The continuation is discarded, so start-up steps placed inside it do not run with this twin.
  void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)>) override {}
  void DefaultInstance() override {}
  void SetAnalyticsCollectionEnabled(bool) override {}
  void LogEvent(const std::string&) override {}
};

// Static objects, so install() can return to them at any time. Handlers added to this object's
// AppStateChanged stay with it and do not move to a network installed later.
NullPrimary g_null_primary;
NullVideo g_null_video;
NullAnalytics g_null_analytics;
std::atomic<PrimaryAdNetwork*> g_primary{&g_null_primary};
std::atomic<VideoAdNetwork*> g_video{&g_null_video};
std::atomic<AnalyticsService*> g_analytics{&g_null_analytics};

}  // namespace

// The reference is to the service current at the time of the call; one kept across install() still
// points at the earlier service.
PrimaryAdNetwork& primary() { return *g_primary.load(); }
VideoAdNetwork& video() { return *g_video.load(); }
AnalyticsService& analytics() { return *g_analytics.load(); }

// Each argument is handled separately: install(&p, nullptr, nullptr) sets the primary network and
// puts the other two back to null twins, rather than leaving them as they were. The three stores
// are atomic one by one but not together, so a concurrent reader could see a mix of old and new.
// Only raw pointers are kept, so the services must outlive their use here.
void install(PrimaryAdNetwork* p, VideoAdNetwork* v, AnalyticsService* a) {
  g_primary.store(p ? p : &g_null_primary);
  g_video.store(v ? v : &g_null_video);
  g_analytics.store(a ? a : &g_null_analytics);
}

}  // namespace mf::sdk
