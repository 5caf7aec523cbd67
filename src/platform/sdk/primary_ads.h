#pragma once
// The primary ad network: banner views (standard and medium rectangle), interstitials, rewarded
// and app-open adverts, the app-state notifier, the main-thread queue and the request builder.
// Events fire on the network's own threads; anything that touches game state must be queued with
// RunOnMainThread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdk/signal.h"

namespace mf::sdk {

// Where on the screen a banner view sits.
enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
// A banner view's format: the standard strip or the medium rectangle.
enum class AdSize { Banner, MediumRectangle };
// The orientation an app-open advert is asked for in.
enum class ScreenOrientation { Portrait, LandscapeLeft, LandscapeRight };
// What AppStateChanged reports.
enum class AppState { Background, Foreground };
// Which of the app's interstitial slots an interstitial fills; the network reports per slot.
enum class InterstitialSlot { Main, Splash };

// How many AdPosition values there are (0 to 6).
constexpr int kAdPositionCount = 7;
const char* ad_position_name(AdPosition p);  // "top", "bottom-left", ...
// The position of that name; false when there is none.
bool parse_ad_position(const std::string& name, AdPosition& out);
const char* app_state_name(AppState s);  // "Background", "Foreground"

// What a load asks the network for: keywords that target the advert.
struct AdRequest {
  std::vector<std::string> keywords;
};

// Fresh requests with no option set unless one is added.
class AdRequestBuilder {
 public:
  // Adds a targeting keyword; Build returns a copy of the request so far.
  AdRequestBuilder& AddKeyword(std::string k) {
    request_.keywords.push_back(std::move(k));
    return *this;
  }
  AdRequest Build() const { return request_; }

 private:
  AdRequest request_;
};

// Why a load or a show failed, in the network's words ("No fill.").
struct AdError {
  std::string message;
  const std::string& GetMessage() const { return message; }
};
// What an impression earned.
struct AdValue {
  std::string CurrencyCode;
  long long Value = 0;  // in micros of the currency
};
// What a rewarded advert watched to the end grants.
struct Reward {
  std::string Type;
  double Amount = 0;
};
// Passed to Initialize's callback; it carries nothing.
struct InitializationStatus {};

// A banner strip or rectangle drawn over the game. It shows only once loaded and while shown.
class BannerView {
 public:
  virtual ~BannerView() = default;
  // A load finished, with an advert or with the reason there is none.
  Signal<> OnBannerAdLoaded;
  Signal<const AdError&> OnBannerAdLoadFailed;

  // Asks for an advert (again); the outcome comes through the signals.
  virtual void LoadAd(const AdRequest& request) = 0;
  // Show, Hide and SetPosition apply at once and are kept across loads.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetPosition(AdPosition position) = 0;
  // Removes the view for good; every later call does nothing.
  virtual void Destroy() = 0;
};

// A full-screen advert between screens. A load serves one Show.
class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  // Load results; then, after Show, opening (or failing to show) and closing.
  Signal<> OnAdLoaded;
  Signal<const AdError&> OnAdFailedToLoad;
  Signal<> OnAdOpening;
  Signal<const AdError&> OnAdFailedToShow;
  Signal<> OnAdClosed;

  virtual void LoadAd(const AdRequest& request) = 0;
  // Loaded and not yet shown.
  virtual bool IsLoaded() const = 0;
  // Shows the loaded advert, using the load up; without one OnAdFailedToShow fires.
  virtual void Show() = 0;
  // Drops the advert for good; every later call does nothing.
  virtual void Destroy() = 0;
};

// A full-screen advert that rewards the player for watching it to the end. A load serves one Show.
class RewardedAd {
 public:
  virtual ~RewardedAd() = default;
  // As InterstitialAd's; OnUserEarnedReward fires before OnAdClosed, only for a view watched through.
  Signal<> OnAdLoaded;
  Signal<const AdError&> OnAdFailedToLoad;
  Signal<> OnAdOpening;
  Signal<const AdError&> OnAdFailedToShow;
  Signal<const Reward&> OnUserEarnedReward;
  Signal<> OnAdClosed;

  // As InterstitialAd's.
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  virtual void Destroy() = 0;
};

// A full-screen advert shown as the app opens or comes back, handed over already loaded.
class AppOpenAd {
 public:
  virtual ~AppOpenAd() = default;
  // After Show: presented, impression and its paid value, then dismissed; or failed to present.
  Signal<> OnAdDidDismissFullScreenContent;
  Signal<const AdError&> OnAdFailedToPresentFullScreenContent;
  Signal<> OnAdDidPresentFullScreenContent;
  Signal<> OnAdDidRecordImpression;
  Signal<const AdValue&> OnPaidEvent;

  virtual void Show() = 0;
  // Drops the advert for good; a later Show does nothing.
  virtual void Destroy() = 0;
};

// The network's published sample unit ids, which always serve test adverts.
struct TestUnitIds {
  std::string banner, interstitial, rewarded, app_open;
};

// The primary network itself: start-up, advert factories, app-open loads and the app-state notifier.
class PrimaryAdNetwork {
 public:
  virtual ~PrimaryAdNetwork() = default;

  // Starts the network; `done` runs on a network thread once it is ready. May throw.
  virtual void Initialize(std::function<void(const InitializationStatus&)> done) = 0;

  // New, unloaded adverts for an ad unit; nothing is asked of the network until LoadAd.
  virtual std::shared_ptr<BannerView> CreateBannerView(const std::string& unit_id, AdSize size,
                                                       AdPosition position) = 0;
  virtual std::shared_ptr<InterstitialAd> CreateInterstitialAd(const std::string& unit_id,
                                                               InterstitialSlot slot) = 0;
  virtual std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& unit_id) = 0;

  // Exactly one of the advert and the error is set when `done` runs (on a network thread).
  using AppOpenLoaded = std::function<void(std::shared_ptr<AppOpenAd> ad, const AdError* error)>;
  virtual void LoadAppOpenAd(const std::string& unit_id, ScreenOrientation orientation,
                             const AdRequest& request, AppOpenLoaded done) = 0;

  // The app-state notifier: the app went to the background or came back.
  Signal<AppState> AppStateChanged;

  // Runs `work` on the main thread at the start of the next frame. Any thread may call it.
  virtual void RunOnMainThread(std::function<void()> work) = 0;

  AdRequestBuilder RequestBuilder() const { return {}; }
  // This network's test unit ids.
  virtual TestUnitIds test_ids() const = 0;
};

}  // namespace mf::sdk
