// The sandbox primary network and its adverts.
#include <utility>

#include "platform/main_thread.h"
#include "sdk/sandbox_ads.h"

namespace mf::sdk::detail {

namespace {

const char* kNoFill = "No fill.";

// Both overloads turn an enum into the index of the hub's banner or interstitial array.
int slot_index(AdSize s) { return s == AdSize::Banner ? 0 : 1; }
int slot_index(InterstitialSlot s) { return s == InterstitialSlot::Main ? 0 : 1; }

// In automatic mode, runs fn on the worker after a load's delay while the advert still exists.
template <class Ad, class F>
void complete_later(Hub& hub, const std::shared_ptr<Ad>& ad, F fn) {
  // In manual mode nothing is scheduled: the load stays open until something else delivers its
  // result.
  if (!hub.automatic.load()) return;
  // The weak pointer keeps a waiting load from holding the advert alive. An advert that was freed
  // or destroyed during the delay gets no callback.
  std::weak_ptr<Ad> weak = ad;
  hub.after(hub.load_delay(), [weak, fn] {
    if (auto a = weak.lock(); a && !a->destroyed()) fn(*a);
  });
}

}  // namespace

// ---------------------------------------------------------------- banners

SandboxBanner::SandboxBanner(std::shared_ptr<Hub> hub, std::string unit, AdSize size, AdPosition position)
    : hub_(std::move(hub)), id_(hub_->next_id++), unit_(std::move(unit)), size_(size), position_(position) {}

std::string SandboxBanner::call(const char* what) const {
  return std::string(size_ == AdSize::Banner ? "primary.banner." : "primary.rect.") + what;
}

// Sends the banner's whole state to the overlay under its id. It counts as visible only when it
// has been shown and its last load succeeded, so a Show before the load sends visible = false.
void SandboxBanner::redraw() {
  BannerLook look;
  look.id = id_;
  look.size = size_;
  look.position = position_;
  look.visible = visible_ && loaded_.load();
  look.label = std::string(size_ == AdSize::Banner ? "Banner" : "Rectangle") + " test ad: " + unit_;
  hub_->overlay().banner(look);
}

void SandboxBanner::LoadAd(const AdRequest&) {
  if (destroyed_) return;
  hub_->record(call("request"), unit_, ad_position_name(position_));
  {
    // The hub keeps only a weak pointer to the last banner loaded of each size, and a newer one
    // takes the slot. The lock ends before the load is scheduled.
    std::lock_guard lock(hub_->mutex);
    hub_->banner[slot_index(size_)] = weak_from_this();
  }
  // The lambda holds its own share of the hub. Whether the load fills is asked when the delay has
  // passed, not when LoadAd is called.
  complete_later(*hub_, shared_from_this(), [hub = hub_](SandboxBanner& b) {
    if (hub->fills()) {
      b.deliver_loaded();
    } else {
      b.deliver_failed(kNoFill);
    }
  });
}

void SandboxBanner::Show() {
  if (destroyed_) return;
  hub_->record(call("show"), {}, ad_position_name(position_));
  visible_ = true;
  redraw();
}

void SandboxBanner::Hide() {
  if (destroyed_) return;
  hub_->record(call("hide"));
  visible_ = false;
  redraw();
}

// Moves the banner without adding an entry to the hub's record; a hidden banner keeps the new
// position for its next Show.
void SandboxBanner::SetPosition(AdPosition position) {
  if (destroyed_) return;
  position_ = position;
  redraw();
}

void SandboxBanner::Destroy() {
  // The exchange lets one caller through, so a second Destroy neither records nor removes
  // anything.
  if (destroyed_.exchange(true)) return;
  hub_->record(call("destroy"));
  hub_->overlay().banner_gone(id_);
}

void SandboxBanner::deliver_loaded() {
  // The flag is set before the callback, so a Show made from inside OnBannerAdLoaded already draws
  // the banner.
  loaded_ = true;
  OnBannerAdLoaded();
}

void SandboxBanner::deliver_failed(const std::string& message) {
  // A failed reload also cancels an earlier success: the next redraw sends visible = false.
  loaded_ = false;
  OnBannerAdLoadFailed(AdError{message});
}

// ---------------------------------------------------------------- interstitials

SandboxInterstitial::SandboxInterstitial(std::shared_ptr<Hub> hub, std::string unit, InterstitialSlot slot)
    : hub_(std::move(hub)), unit_(std::move(unit)), slot_(slot) {}

std::string SandboxInterstitial::call(const char* what) const {
  return std::string(slot_ == InterstitialSlot::Main ? "primary.interstitial." : "primary.splash.") + what;
}

void SandboxInterstitial::LoadAd(const AdRequest&) {
  if (destroyed_) return;
  hub_->record(call("request"), unit_);
  // A new request gives up the advert loaded before it. A Show made before the new load finishes
  // is treated as not ready.
  loaded_ = false;
  {
    std::lock_guard lock(hub_->mutex);
    hub_->interstitial[slot_index(slot_)] = weak_from_this();
  }
  complete_later(*hub_, shared_from_this(), [hub = hub_](SandboxInterstitial& ad) {
    ad.deliver(hub->fills() ? InterstitialEvent::Loaded : InterstitialEvent::FailedToLoad);
  });
}

void SandboxInterstitial::Show() {
  if (destroyed_) return;
  hub_->record(call("show"));
  // Reading and clearing the flag in one step makes each load good for one Show. This happens in
  // manual mode too, before the return below.
  const bool was_loaded = loaded_.exchange(false);
  if (!hub_->automatic.load()) return;
  std::weak_ptr<SandboxInterstitial> weak = weak_from_this();
  if (!was_loaded) {
    // The failure goes through the hub's timer with no delay, like the other events of a show, and
    // is dropped if the advert has been freed by then.
    hub_->after(0, [weak] {
      if (auto ad = weak.lock()) ad->deliver(InterstitialEvent::FailedToShow);
    });
    return;
  }
  hub_->after(0, [weak] {
    if (auto ad = weak.lock()) ad->deliver(InterstitialEvent::Opened);
  });
  // The final false marks the advert as not skippable, unlike the app-open one.
  FullscreenLook look{FullscreenKind::Interstitial, "Interstitial test ad: " + unit_,
                      hub_->fullscreen_seconds(), false};
  // Whether the advert was watched to the end makes no difference here: Closed is sent either way.
  hub_->play(look, [weak](bool) {
    if (auto ad = weak.lock()) ad->deliver(InterstitialEvent::Closed);
  });
}

void SandboxInterstitial::Destroy() {
  if (destroyed_.exchange(true)) return;
  hub_->record(call("destroy"));
}

// Turns an event into the matching callback. Loaded and FailedToLoad set loaded_ before calling
// out, so a handler that calls Show at once sees the right state. The other events leave the flag
// alone because Show has already cleared it.
void SandboxInterstitial::deliver(InterstitialEvent event) {
  switch (event) {
    case InterstitialEvent::Loaded:
      loaded_ = true;
      OnAdLoaded();
      break;
    case InterstitialEvent::FailedToLoad:
      loaded_ = false;
      OnAdFailedToLoad(AdError{kNoFill});
      break;
    case InterstitialEvent::Opened:
      OnAdOpening();
      break;
    case InterstitialEvent::FailedToShow:
      OnAdFailedToShow(AdError{"The advert is not ready."});
      break;
    case InterstitialEvent::Closed:
      OnAdClosed();
      break;
  }
}

// ---------------------------------------------------------------- rewarded

SandboxRewarded::SandboxRewarded(std::shared_ptr<Hub> hub, std::string unit)
    : hub_(std::move(hub)), unit_(std::move(unit)) {}

void SandboxRewarded::LoadAd(const AdRequest&) {
  if (destroyed_) return;
  hub_->record("primary.rewarded.request", unit_);
  // As with interstitials, a new request drops the earlier load until the new one succeeds.
  loaded_ = false;
  {
    std::lock_guard lock(hub_->mutex);
    // There is one rewarded slot in the hub, so the advert that asked last is the one it points
    // to.
    hub_->rewarded = weak_from_this();
  }
  complete_later(*hub_, shared_from_this(), [hub = hub_](SandboxRewarded& ad) {
    if (hub->fills()) {
      ad.deliver(RewardedEvent::Loaded);
    } else {
      // A failed load has its own method because the switch in deliver has no case for it.
      ad.deliver_load_failed();
    }
  });
}

void SandboxRewarded::Show() {
  if (destroyed_) return;
  hub_->record("primary.rewarded.show");
  // The load is used up by this Show even if the player leaves early; another view needs another
  // LoadAd.
  const bool was_loaded = loaded_.exchange(false);
  if (!hub_->automatic.load()) return;
  std::weak_ptr<SandboxRewarded> weak = weak_from_this();
  if (!was_loaded) {
    hub_->after(0, [weak] {
      if (auto ad = weak.lock()) ad->deliver(RewardedEvent::FailedToShow);
    });
    return;
  }
  hub_->after(0, [weak] {
    if (auto ad = weak.lock()) ad->deliver(RewardedEvent::Opened);
  });
  FullscreenLook look{FullscreenKind::Rewarded, "Rewarded test ad: " + unit_, hub_->fullscreen_seconds(),
                      false};
  // Only a view watched to the end rewards.
  hub_->play(look, [weak](bool watched) {
    if (auto ad = weak.lock()) {
      // Earned comes before Closed, so a handler of the closing already knows about the reward. A
      // full view sends Earned then Closed, and a view left early sends Closed alone.
      if (watched) ad->deliver(RewardedEvent::Earned);
      ad->deliver(RewardedEvent::Closed);
    }
  });
}

// The flag makes later LoadAd and Show calls return at once, and complete_later drops a load that
// is still waiting.
void SandboxRewarded::Destroy() { destroyed_ = true; }

void SandboxRewarded::deliver(RewardedEvent event) {
  switch (event) {
    case RewardedEvent::Loaded:
      // Set before the callback so that OnAdLoaded may call Show directly.
      loaded_ = true;
      OnAdLoaded();
      break;
    case RewardedEvent::Opened:
      OnAdOpening();
      break;
    case RewardedEvent::FailedToShow:
      OnAdFailedToShow(AdError{"The advert is not ready."});
      break;
    case RewardedEvent::Earned:
      // The reward is the same for every unit: 1 of type "coins".
      OnUserEarnedReward(Reward{"coins", 1});
      break;
    case RewardedEvent::Closed:
      OnAdClosed();
      break;
  }
}

void SandboxRewarded::deliver_load_failed() {
  loaded_ = false;
  OnAdFailedToLoad(AdError{kNoFill});
}

// ---------------------------------------------------------------- app-open

SandboxAppOpen::SandboxAppOpen(std::shared_ptr<Hub> hub, std::string unit)
    : hub_(std::move(hub)), unit_(std::move(unit)) {}

// There is no loaded flag to test, since finish_app_open_load creates the object only when its
// load has succeeded. Show points the hub at this advert, then in automatic mode sends the opening
// events and plays the view.
void SandboxAppOpen::Show() {
  if (destroyed_) return;
  hub_->record("primary.appopen.show");
  {
    std::lock_guard lock(hub_->mutex);
    hub_->app_open = weak_from_this();
  }
  if (!hub_->automatic.load()) return;
  std::weak_ptr<SandboxAppOpen> weak = weak_from_this();
  hub_->after(0, [weak] {
    // The three events go out in one timer call, so they arrive together and in this order. The
    // strong pointer keeps the advert alive even if a handler lets go of it in between.
    if (auto ad = weak.lock()) {
      ad->deliver(AppOpenEvent::Presented);
      ad->deliver(AppOpenEvent::Impression);
      ad->deliver(AppOpenEvent::Paid);
    }
  });
  FullscreenLook look{FullscreenKind::AppOpen, "App-open test ad: " + unit_, hub_->fullscreen_seconds(),
                      true};
  hub_->play(look, [weak](bool) {
    if (auto ad = weak.lock()) ad->deliver(AppOpenEvent::Dismissed);
  });
}

void SandboxAppOpen::Destroy() {
  if (destroyed_.exchange(true)) return;
  hub_->record("primary.appopen.destroy");
}

void SandboxAppOpen::deliver(AppOpenEvent event) {
  switch (event) {
    case AppOpenEvent::Presented:
      OnAdDidPresentFullScreenContent();
      break;
    case AppOpenEvent::FailedToPresent:
      OnAdFailedToPresentFullScreenContent(AdError{"The advert could not be presented."});
      break;
    case AppOpenEvent::Dismissed:
      OnAdDidDismissFullScreenContent();
      break;
    case AppOpenEvent::Impression:
      OnAdDidRecordImpression();
      break;
    case AppOpenEvent::Paid:
      // The paid value is a fixed one, the same for every view.
      OnPaidEvent(AdValue{"USD", 1500});
      break;
    case AppOpenEvent::Loaded:
    case AppOpenEvent::LoadFailed:
      break;  // loads are finished through finish_app_open_load
  }
}

// Finishes the oldest waiting app-open load: with A and then B waiting, the first call answers A
// and the second B. Returns false when none waits. Success creates the advert and passes it with a
// null error; failure passes a null advert and an error.
bool finish_app_open_load(Hub& hub, bool ok) {
  Hub::PendingAppOpen load;
  std::shared_ptr<SandboxAppOpen> ad;
  {
    std::lock_guard lock(hub.mutex);
    if (hub.app_open_loads.empty()) return false;
    // The entry is taken out under the lock but answered after it is released. The callback may
    // start another load, and LoadAppOpenAd takes the same mutex.
    load = std::move(hub.app_open_loads.front());
    hub.app_open_loads.erase(hub.app_open_loads.begin());
    if (ok) {
      ad = std::make_shared<SandboxAppOpen>(hub.shared_from_this(), load.unit);
      // The hub's pointer is weak, so the local ad owns the object until the callback has taken
      // its own copy.
      hub.app_open = ad;
    }
  }
  if (ok) {
    load.done(ad, nullptr);
  } else {
    // The error lives on this stack frame, so the callback must not keep the pointer after it
    // returns.
    AdError error{kNoFill};
    load.done(nullptr, &error);
  }
  return true;
}

// ---------------------------------------------------------------- the network

namespace {

class SandboxPrimary : public PrimaryAdNetwork {
 public:
  explicit SandboxPrimary(Hub& hub) : hub_(hub) {}

  void Initialize(std::function<void(const InitializationStatus&)> done) override {
    hub_.record("primary.init");
    // In manual mode the callback is queued in the hub, and initialization stays unfinished until
    // something takes it from there.
    if (!hub_.automatic.load()) {
      std::lock_guard lock(hub_.mutex);
      hub_.init_waiting.push_back(std::move(done));
      return;
    }
    hub_.after(hub_.load_delay(), [done = std::move(done)] { done(InitializationStatus{}); });
  }

  std::shared_ptr<BannerView> CreateBannerView(const std::string& unit_id, AdSize size,
                                               AdPosition position) override {
    // Each advert shares ownership of the hub, so the hub lives at least as long as its adverts.
    // This needs the hub itself to be held by a shared_ptr, as do the other calls to
    // shared_from_this.
    return std::make_shared<SandboxBanner>(hub_.shared_from_this(), unit_id, size, position);
  }

  std::shared_ptr<InterstitialAd> CreateInterstitialAd(const std::string& unit_id,
                                                       InterstitialSlot slot) override {
    return std::make_shared<SandboxInterstitial>(hub_.shared_from_this(), unit_id, slot);
  }

  std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& unit_id) override {
    return std::make_shared<SandboxRewarded>(hub_.shared_from_this(), unit_id);
  }

  void LoadAppOpenAd(const std::string& unit_id, ScreenOrientation, const AdRequest&,
                     AppOpenLoaded done) override {
    hub_.record("primary.appopen.load", unit_id);
    {
      std::lock_guard lock(hub_.mutex);
      // The load is queued in both modes, so finish_app_open_load serves them alike.
      hub_.app_open_loads.push_back({unit_id, std::move(done)});
    }
    if (!hub_.automatic.load()) return;
    std::weak_ptr<Hub> weak = hub_.weak_from_this();
    hub_.after(hub_.load_delay(), [weak] {
      // The timer finishes whichever load is oldest at that moment, not necessarily the one that
      // started it. If the hub is gone, nothing is called.
      if (auto hub = weak.lock()) finish_app_open_load(*hub, hub->fills());
    });
  }

  void RunOnMainThread(std::function<void()> work) override {
    // Counted before posting: if it were counted inside the posted work, a waiter could read zero
    // while the work was still queued.
    hub_.pending_main.fetch_add(1);
    std::weak_ptr<Hub> weak = hub_.weak_from_this();
    main_thread::post([weak, work = std::move(work)] {
      // Counted down also when the work throws, so waiting for the queue never hangs.
      struct Done {
        std::weak_ptr<Hub> hub;
        ~Done() {
          if (auto h = hub.lock()) h->pending_main.fetch_sub(1);
        }
      } done{weak};
      // done is declared before this call, so its destructor lowers the count only after the work
      // has ended.
      work();
    });
  }

  TestUnitIds test_ids() const override {
    return {"sandbox-test-banner", "sandbox-test-interstitial", "sandbox-test-rewarded",
            "sandbox-test-app-open"};
  }

 private:
  Hub& hub_;
};

}  // namespace

std::unique_ptr<PrimaryAdNetwork> make_primary(Hub& hub) { return std::make_unique<SandboxPrimary>(hub); }

}  // namespace mf::sdk::detail
