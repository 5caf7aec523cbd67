#pragma once
// The app's sandbox services: created at launch, installed as the ad networks and analytics service.
#include <string>

#include "sdk/sandbox.h"

namespace mf::sdk {

// Creates the sandbox (settings "ads.sandbox.*"; events to DATA_DIR/analytics.jsonl) and installs
// its services. Automatic: loads and full-screen adverts complete by themselves; otherwise only by hand.
void install_sandbox(const std::string& data_dir, bool automatic);
// Puts the null services back and stops the sandbox's worker.
void uninstall_sandbox();
// The installed sandbox, or nullptr.
Sandbox* sandbox();

}  // namespace mf::sdk
