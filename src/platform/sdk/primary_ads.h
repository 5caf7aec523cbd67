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

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
enum class AdSize { Banner, MediumRectangle };
enum class ScreenOrientation { Portrait, LandscapeLeft, LandscapeRight };
enum class AppState { Background, Foreground };
// Which of the app's interstitial slots an interstitial fills; the network reports per slot.
enum class InterstitialSlot { Main, Splash };

constexpr int kAdPositionCount = 7;
const char* ad_position_name(AdPosition p);  // "top", "bottom-left", ...
// The position of that name; false when there is none.
bool parse_ad_position(const std::string& name, AdPosition& out);
const char* app_state_name(AppState s);  // "Background", "Foreground"

struct AdRequest {
  std::vector<std::string> keywords;
};

// Fresh requests with no option set unless one is added.
class AdRequestBuilder {
 public:
  AdRequestBuilder& AddKeyword(std::string k) {
    request_.keywords.push_back(std::move(k));
    return *this;
  }
  AdRequest Build() const { return request_; }

 private:
  AdRequest request_;
};

struct AdError {
  std::string message;
  const std::string& GetMessage() const { return message; }
};
struct AdValue {
  std::string CurrencyCode;
  long long Value = 0;  // in micros of the currency
};
struct Reward {
  std::string Type;
  double Amount = 0;
};
struct InitializationStatus {};

class BannerView {
 public:
  virtual ~BannerView() = default;
  Signal<> OnBannerAdLoaded;
  Signal<const AdError&> OnBannerAdLoadFailed;

  virtual void LoadAd(const AdRequest& request) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetPosition(AdPosition position) = 0;
  virtual void Destroy() = 0;
};

class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  Signal<> OnAdLoaded;
  Signal<const AdError&> OnAdFailedToLoad;
  Signal<> OnAdOpening;
  Signal<const AdError&> OnAdFailedToShow;
  Signal<> OnAdClosed;

  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  virtual void Destroy() = 0;
};

class RewardedAd {
 public:
  virtual ~RewardedAd() = default;
  Signal<> OnAdLoaded;
  Signal<const AdError&> OnAdFailedToLoad;
  Signal<> OnAdOpening;
  Signal<const AdError&> OnAdFailedToShow;
  Signal<const Reward&> OnUserEarnedReward;
  Signal<> OnAdClosed;

  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  virtual void Destroy() = 0;
};

class AppOpenAd {
 public:
  virtual ~AppOpenAd() = default;
  Signal<> OnAdDidDismissFullScreenContent;
  Signal<const AdError&> OnAdFailedToPresentFullScreenContent;
  Signal<> OnAdDidPresentFullScreenContent;
  Signal<> OnAdDidRecordImpression;
  Signal<const AdValue&> OnPaidEvent;

  virtual void Show() = 0;
  virtual void Destroy() = 0;
};

// The network's published sample unit ids, which always serve test adverts.
struct TestUnitIds {
  std::string banner, interstitial, rewarded, app_open;
};

class PrimaryAdNetwork {
 public:
  virtual ~PrimaryAdNetwork() = default;

  // Starts the network; `done` runs on a network thread once it is ready. May throw.
  virtual void Initialize(std::function<void(const InitializationStatus&)> done) = 0;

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
  virtual TestUnitIds test_ids() const = 0;
};

}  // namespace mf::sdk
