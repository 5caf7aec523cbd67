// data/settings.json: any text loads or is refused with a log line, and every setting the game reads
// answers with its fallback or a value of the right kind; nothing throws.
#include <cstdint>
#include <string>

#include "engine/core/settings.h"
#include "fuzz_support.h"
#include "platform/settings.h"

namespace {
const char* const kKeys[] = {"launch.first_scene",
                             "launch.persistent_templates",
                             "ads.banner_units",
                             "ads.rect_banner_units",
                             "ads.interstitial_units",
                             "ads.splash_interstitial_unit",
                             "ads.rewarded_unit",
                             "ads.app_open_units",
                             "ads.banner_position",
                             "ads.sandbox.fill_rate",
                             "ads.sandbox.min_delay",
                             "ads.sandbox.fullscreen_seconds",
                             "links.store",
                             "store.rate_us",
                             "share.body",
                             "ads",
                             "",
                             ".",
                             "a..b"};
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mf::fuzz::quiet_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mf::engine::settings::load_text(std::string(mf::fuzz::as_text(data, size)), "settings.json");
  for (const char* key : kKeys) {
    (void)mf::settings::text(key, "fallback");
    const double n = mf::settings::number(key, 0.5, 0.0, 1.0);
    if (!(n >= 0.0 && n <= 1.0)) __builtin_trap();  // a range the caller gave must hold
    (void)mf::settings::texts(key);
    (void)mf::settings::has(key);
  }
  return 0;
}
