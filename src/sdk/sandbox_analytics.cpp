// The sandbox analytics service: events go to analytics.jsonl, one JSON object a line.
#include <ctime>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/log.h"
#include "sdk/hub.h"

namespace mf::sdk::detail {

namespace {

// The stamp is ISO 8601 in UTC. tm_year counts from 1900 and tm_mon from 0, so both are shifted,
// and the remainder by 1000 keeps the milliseconds: 1700000000123 ms since the epoch ends in
// ".123Z".
std::string utc_stamp() {
  const auto now = clock::utc_now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

class SandboxAnalytics : public AnalyticsService {
 public:
  explicit SandboxAnalytics(Hub& hub) : hub_(hub) {}

  void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) override {
    hub_.record("analytics.init");
    // In manual mode the continuation waits in the hub, and this class never calls it.
    if (!hub_.automatic.load()) {
      std::lock_guard lock(hub_.mutex);
      hub_.dependency_checks.push_back(std::move(continuation));
      return;
    }
    hub_.after(hub_.load_delay(), [c = std::move(continuation)] { c(DependencyStatus::Available); });
  }

  void DefaultInstance() override {}

  void SetAnalyticsCollectionEnabled(bool enabled) override {
    if (enabled) hub_.record("analytics.enable");
  }

  void LogEvent(const std::string& name) override {
    // The throw comes first, so a failing call leaves nothing in the hub or the file.
    if (hub_.analytics_failing.load()) throw std::runtime_error("analytics service unavailable");
    // The hub gets the event even when no file is configured.
    hub_.add_event(name);
    const std::string& file = hub_.config().analytics_file;
    if (file.empty()) return;
    // One lock covers the open, the write and warned_, so lines from several threads don't mix and
    // the warning is logged once. A file that can't be opened leaves the stream failed, which the
    // check after the write sees.
    std::lock_guard lock(file_mutex_);
    std::ofstream out(file, std::ios::app);
    out << nlohmann::json{{"time", utc_stamp()}, {"name", name}}.dump() << '\n';
    if (!out && !warned_) {
      warned_ = true;
      log::error(str("analytics: cannot write ", file, "; events are not kept"));
    }
  }

 private:
  Hub& hub_;
  std::mutex file_mutex_;
  bool warned_ = false;
};

}  // namespace

std::unique_ptr<AnalyticsService> make_analytics(Hub& hub) { return std::make_unique<SandboxAnalytics>(hub); }

}  // namespace mf::sdk::detail
