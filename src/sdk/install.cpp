/*
 * Builds the one global sandbox from the settings and hands its three services to the platform
 * layer. The global owns the services while the platform is given plain pointers, so installing
 * and removing must keep them in step.
 */
#include "sdk/install.h"

#include <memory>

#include "platform/random.h"
#include "platform/sdk/networks.h"
#include "platform/settings.h"

namespace mf::sdk {

namespace {
std::unique_ptr<Sandbox> g_sandbox;
// Delays become timer durations; an hour is far beyond any advert and far inside their range.
constexpr double kMaxSeconds = 3600;
}  // namespace

void install_sandbox(const std::string& data_dir, bool automatic) {
  // A second install replaces the first: the old services are withdrawn and their worker stopped
  // before new ones are made.
  uninstall_sandbox();
  SandboxConfig config;
  config.automatic = automatic;
  // Each setting is read only when present, so the SandboxConfig default stands otherwise.
  if (settings::has("ads.sandbox.fill_rate"))
    config.fill_rate = settings::number("ads.sandbox.fill_rate", 1, 0, 1);
  if (settings::has("ads.sandbox.min_delay"))
    config.min_delay = settings::number("ads.sandbox.min_delay", 0.2, 0, kMaxSeconds);
  if (settings::has("ads.sandbox.max_delay"))
    config.max_delay = settings::number("ads.sandbox.max_delay", 0.8, 0, kMaxSeconds);
  if (settings::has("ads.sandbox.fullscreen_seconds"))
    config.fullscreen_seconds = settings::number("ads.sandbox.fullscreen_seconds", 5, 0, kMaxSeconds);
  config.analytics_file = data_dir.empty() ? std::string() : data_dir + "/analytics.jsonl";
  config.seed = random::current_seed();
  g_sandbox = std::make_unique<Sandbox>(config);
  install(&g_sandbox->primary(), &g_sandbox->video(), &g_sandbox->analytics());
}

void uninstall_sandbox() {
  if (!g_sandbox) return;
  // The pointers are withdrawn before the reset destroys the sandbox that owns the services, so
  // none is left dangling.
  install(nullptr, nullptr, nullptr);
  g_sandbox.reset();
}

Sandbox* sandbox() { return g_sandbox.get(); }

}  // namespace mf::sdk
