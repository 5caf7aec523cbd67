/*
 * Declares the advert objects the game holds, each with two sides: the network interface the game
 * calls, and deliver methods through which the sandbox answers. Every advert shares ownership of
 * the Hub, while the Hub keeps only weak pointers back, so neither holds the other alive in a
 * cycle and an advert disappears when its last owner lets go. The atomic flags carry state between
 * the game's thread and the threads that deliver callbacks.
 */
#pragma once
// The sandbox's primary-network adverts. deliver_* run a network callback on the calling thread
// (the worker, or a hand-fired thread).
#include <atomic>
#include <memory>
#include <string>

#include "sdk/hub.h"

namespace mf::sdk::detail {

class SandboxBanner : public BannerView, public std::enable_shared_from_this<SandboxBanner> {
 public:
  SandboxBanner(std::shared_ptr<Hub> hub, std::string unit, AdSize size, AdPosition position);
  void LoadAd(const AdRequest& request) override;
  void Show() override;
  void Hide() override;
  void SetPosition(AdPosition position) override;
  void Destroy() override;

  void deliver_loaded();
  void deliver_failed(const std::string& message);
  // Read by the hand-firing code on the caller's thread before it delivers anything, hence the
  // atomic flag.
  bool destroyed() const { return destroyed_.load(); }

 private:
  std::string call(const char* what) const;
  void redraw();

  std::shared_ptr<Hub> hub_;
  const uint64_t id_;
  const std::string unit_;
  const AdSize size_;
  AdPosition position_;   // main thread
  bool visible_ = false;  // main thread
  // Atomic, unlike the two fields above, because deliveries come from other threads than the one
  // the game draws on.
  std::atomic<bool> loaded_{false}, destroyed_{false};
};

class SandboxInterstitial : public InterstitialAd, public std::enable_shared_from_this<SandboxInterstitial> {
 public:
  SandboxInterstitial(std::shared_ptr<Hub> hub, std::string unit, InterstitialSlot slot);
  void LoadAd(const AdRequest& request) override;
  bool IsLoaded() const override { return loaded_.load(); }
  void Show() override;
  void Destroy() override;

  // Handles load results as well as show events, since InterstitialEvent covers both.
  void deliver(InterstitialEvent event);
  bool destroyed() const { return destroyed_.load(); }

 private:
  std::string call(const char* what) const;

  std::shared_ptr<Hub> hub_;
  const std::string unit_;
  const InterstitialSlot slot_;
  std::atomic<bool> loaded_{false}, destroyed_{false};
};

class SandboxRewarded : public RewardedAd, public std::enable_shared_from_this<SandboxRewarded> {
 public:
  SandboxRewarded(std::shared_ptr<Hub> hub, std::string unit);
  void LoadAd(const AdRequest& request) override;
  bool IsLoaded() const override { return loaded_.load(); }
  void Show() override;
  void Destroy() override;

  void deliver(RewardedEvent event);
  // A separate method because RewardedEvent has no value for a failed load, so this outcome cannot
  // go through deliver().
  void deliver_load_failed();
  bool destroyed() const { return destroyed_.load(); }

 private:
  std::shared_ptr<Hub> hub_;
  const std::string unit_;
  std::atomic<bool> loaded_{false}, destroyed_{false};
};

// Has no LoadAd or loaded flag, unlike the other adverts: a load waits in Hub::app_open_loads
// until finish_app_open_load settles it.
class SandboxAppOpen : public AppOpenAd, public std::enable_shared_from_this<SandboxAppOpen> {
 public:
  SandboxAppOpen(std::shared_ptr<Hub> hub, std::string unit);
  void Show() override;
  void Destroy() override;

  // Hand firing sends only the events after loading here; Loaded and LoadFailed are turned aside
  // in Sandbox::fire_app_open.
  void deliver(AppOpenEvent event);
  bool destroyed() const { return destroyed_.load(); }

 private:
  std::shared_ptr<Hub> hub_;
  const std::string unit_;
  std::atomic<bool> destroyed_{false};
};

// Finishes the oldest app-open load waiting (automatic mode and hand firing). False when none waits.
bool finish_app_open_load(Hub& hub, bool ok);

}  // namespace mf::sdk::detail
