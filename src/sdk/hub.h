#pragma once
// Inside the sandbox: the worker thread with its timed work, the call record, the adverts the game
// holds now, and the three services. Adverts keep the hub alive, so a late call on an advert after
// the sandbox was removed is harmless.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sdk/sandbox.h"

namespace mf::sdk::detail {

class SandboxBanner;
class SandboxInterstitial;
class SandboxRewarded;
class SandboxAppOpen;

class Hub : public std::enable_shared_from_this<Hub> {
 public:
  explicit Hub(SandboxConfig config);
  ~Hub();
  void start_worker();
  void stop_worker();

  // ---- timing ----
  // Runs fn on the worker after `seconds`; dropped once the worker stops.
  void after(double seconds, std::function<void()> fn);
  // A load's delay, drawn from the configured range.
  double load_delay();
  // Whether an automatic load succeeds.
  bool fills();
  // Runs fn on a fresh worker thread and waits for it (hand firing).
  static void on_worker(const std::function<void()>& fn);

  std::atomic<bool> automatic{true};
  std::atomic<double> fill_rate{1.0};
  std::atomic<bool> analytics_failing{false};
  double fullscreen_seconds() const { return config_.fullscreen_seconds; }

  // ---- record ----
  void record(std::string name, std::string unit = {}, std::string position = {});
  std::vector<AdCall> calls() const;
  void clear_calls();
  void add_event(const std::string& name);
  std::vector<std::string> events() const;
  void clear_events();

  // ---- drawing (main thread) ----
  AdOverlay& overlay() { return overlay_ ? *overlay_ : null_overlay_; }
  void set_overlay(AdOverlay* o) { overlay_ = o; }
  // Plays a full-screen advert: the overlay, or by itself to the end; `ended` runs on the worker.
  void play(const FullscreenLook& look, std::function<void(bool watched)> ended);

  std::atomic<int> pending_main{0};
  std::atomic<uint64_t> next_id{1};

  // ---- what the game holds now (guarded by mutex) ----
  mutable std::mutex mutex;
  std::weak_ptr<SandboxBanner> banner[2];
  std::weak_ptr<SandboxInterstitial> interstitial[2];
  std::weak_ptr<SandboxRewarded> rewarded;
  std::weak_ptr<SandboxAppOpen> app_open;  // the last one loaded
  struct PendingAppOpen {
    std::string unit;
    PrimaryAdNetwork::AppOpenLoaded done;
  };
  std::vector<PendingAppOpen> app_open_loads;
  std::vector<std::function<void(const InitializationStatus&)>> init_waiting;
  // Video network.
  std::weak_ptr<VideoInitListener> video_init;
  bool video_init_called = false;
  std::atomic<bool> video_ready{false};
  std::map<std::string, std::weak_ptr<VideoLoadListener>> video_load;
  std::map<std::string, std::weak_ptr<VideoShowListener>> video_show;
  std::map<std::string, bool> video_loaded;
  std::string last_load_placement, last_show_placement;
  // Analytics.
  std::vector<std::function<void(DependencyStatus)>> dependency_checks;

  std::unique_ptr<PrimaryAdNetwork> primary;
  std::unique_ptr<VideoAdNetwork> video;
  std::unique_ptr<AnalyticsService> analytics;
  const SandboxConfig& config() const { return config_; }

 private:
  struct Timed {
    std::chrono::steady_clock::time_point due;
    uint64_t seq;
    std::function<void()> fn;
  };
  void worker_loop();

  SandboxConfig config_;
  std::mutex work_mutex_;
  std::condition_variable work_cv_;
  std::vector<Timed> work_;
  uint64_t seq_ = 0;
  bool stopping_ = false;
  std::thread worker_;

  std::mutex rng_mutex_;
  std::mt19937_64 rng_;

  // The records are for scripts; a long run keeps only the latest, so memory stays flat.
  static constexpr std::size_t kKeptRecords = 4096;
  mutable std::mutex record_mutex_;
  std::deque<AdCall> calls_;
  std::deque<std::string> events_;

  AdOverlay* overlay_ = nullptr;
  NullAdOverlay null_overlay_;
};

std::unique_ptr<PrimaryAdNetwork> make_primary(Hub& hub);
std::unique_ptr<VideoAdNetwork> make_video(Hub& hub);
std::unique_ptr<AnalyticsService> make_analytics(Hub& hub);

}  // namespace mf::sdk::detail
