#pragma once
// The analytics service: an asynchronous dependency check, the collection switch, named events.
#include <functional>
#include <string>

namespace mf::sdk {

// The outcome of the dependency check: Available, or why the service cannot run.
enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdaterequired,
  UnavailableUpdating,
  UnavailableOther
};
// The enumerator's own spelling: "Available", "UnavailableMissing", ...
const char* dependency_status_name(DependencyStatus s);

class AnalyticsService {
 public:
  virtual ~AnalyticsService() = default;
  // Checks (and where it can, repairs) what the service needs; `continuation` runs on a worker thread.
  virtual void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> continuation) = 0;
  // Fetches the default app instance (after an available check).
  virtual void DefaultInstance() = 0;
  // Switches the collection of events on or off.
  virtual void SetAnalyticsCollectionEnabled(bool enabled) = 0;
  // Sends one event without parameters. Throws std::runtime_error when it cannot be sent.
  virtual void LogEvent(const std::string& name) = 0;
};

}  // namespace mf::sdk
