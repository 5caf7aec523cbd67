#pragma once
// Sandbox ad networks and analytics service: real behaviour, no network. Loads complete after a
// short random delay on a worker thread and their callbacks arrive there; a fill rate decides
// success. In hand mode nothing completes by itself: tests and the scenario driver fire each
// callback. Every call the game makes is recorded by name ("primary.banner.request UNIT", ...).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/analytics.h"
#include "platform/sdk/primary_ads.h"
#include "platform/sdk/video_ads.h"
#include "sdk/ad_overlay.h"

namespace mf::sdk {

struct AdCall {
  std::string name;
  std::string unit;      // the unit id of a request, "" for the other calls
  std::string position;  // banners: where a request or a show puts it ("top", "bottom-left")
};

struct SandboxConfig {
  bool automatic = true;
  double fill_rate = 1.0;                   // share of loads that succeed in automatic mode
  double min_delay = 0.2, max_delay = 0.8;  // seconds from a load to its callback
  double fullscreen_seconds = 5;            // how long a full-screen advert plays by itself
  std::string analytics_file;               // events are appended here, one JSON object a line
  uint64_t seed = 1;
};

enum class BannerEvent { Loaded, Failed };
enum class InterstitialEvent { Loaded, FailedToLoad, Opened, FailedToShow, Closed };
enum class RewardedEvent { Loaded, Opened, FailedToShow, Earned, Closed };
enum class AppOpenEvent { Loaded, LoadFailed, Presented, FailedToPresent, Dismissed, Impression, Paid };
enum class VideoEvent { Loaded, LoadFailed, ShowStart, ShowClick, ShowFailure, ShowComplete };

namespace detail {
class Hub;
}

class Sandbox {
 public:
  explicit Sandbox(SandboxConfig config);
  // Stops the worker; callbacks still scheduled are dropped.
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  PrimaryAdNetwork& primary();
  VideoAdNetwork& video();
  AnalyticsService& analytics();

  void set_automatic(bool on);
  bool automatic() const;
  void set_fill_rate(double rate);
  // Not owned; nullptr puts the null overlay back.
  void set_overlay(AdOverlay* overlay);
  // Makes every event send throw, as a service that has failed would.
  void set_analytics_failing(bool failing);

  // The calls the game made since the sandbox started or the last clear_calls.
  std::vector<AdCall> calls() const;
  void clear_calls();
  // Whether a call of that name was made; each detail given must be its unit id or its position.
  bool called(std::string_view name, std::string_view detail = {}, std::string_view detail2 = {}) const;
  // The analytics events sent, in order.
  std::vector<std::string> events() const;
  void clear_events();
  // Work queued through the primary network's RunOnMainThread that has not run yet.
  int pending_main_thread() const;

  // Firing by hand, for the advert the game holds now. Each runs the callback on a worker thread
  // and returns once it has run. False, with the reason in `error`, when there is nothing to fire for.
  bool fire_primary_init(std::string& error);
  bool fire_banner(AdSize size, BannerEvent event, std::string& error);
  bool fire_interstitial(InterstitialSlot slot, InterstitialEvent event, std::string& error);
  bool fire_rewarded(RewardedEvent event, std::string& error);
  bool fire_app_open(AppOpenEvent event, std::string& error);
  bool fire_video_init(bool ok, std::string& error);
  bool fire_video(VideoEvent event, const std::string& placement, VideoCompletion state, std::string& error);
  bool fire_analytics(bool available, std::string& error);
  void fire_app_state(AppState state);

 private:
  std::shared_ptr<detail::Hub> hub_;
};

}  // namespace mf::sdk
