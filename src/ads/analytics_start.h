#pragma once
// The analytics start both ad managers share: the dependency check answers on a worker thread,
// which only stores the status and switches collection on.
#include <atomic>
#include <memory>

#include "platform/log.h"
#include "platform/sdk/analytics.h"

namespace mf::ads {

// M has `dependencyStatus` (an int read through std::atomic_ref) and `isShowLogs`; say(m, line)
// writes the manager's diagnostic line.
template <class M, class Say>
void start_analytics(std::weak_ptr<M> manager, Say say) {
  sdk::analytics().CheckAndFixDependenciesAsync([manager, say](sdk::DependencyStatus status) {
    auto m = manager.lock();
    if (!m) return;
    std::atomic_ref<int>(m->dependencyStatus).store(static_cast<int>(status));
    if (status == sdk::DependencyStatus::Available) {
      sdk::analytics().DefaultInstance();
      say(*m, "Enabling data collection.");
      sdk::analytics().SetAnalyticsCollectionEnabled(true);
    } else if (m->isShowLogs) {
      log::error(str("Could not resolve all analytics dependencies: ", sdk::dependency_status_name(status)));
    }
  });
}

}  // namespace mf::ads
