// The autopilot's script words: `autoplay on [LEVEL_SECONDS] [menus]` and `autoplay off`.
#include <charconv>

#include "autopilot/autopilot.h"
#include "driver/script_hooks.h"

namespace mf::app {

// Checks the whole line before it touches the autopilot, so a refused line leaves the autopilot's
// state as it was; true means the line was an autoplay one, even when error is set.
bool run_autopilot_command(const std::vector<Word>& w, std::string& error) {
  if (w.empty() || w[0].text != "autoplay") return false;
  error.clear();
  static constexpr const char* kUsage = "usage: autoplay on [LEVEL_SECONDS] [menus] | autoplay off";
  if (w.size() < 2 || (w[1].text != "on" && w[1].text != "off") || (w[1].text == "off" && w.size() != 2) ||
      w.size() > 4) {
    error = kUsage;
    return true;
  }
  double limit = 300;
  bool menus = false;
  for (std::size_t i = 2; i < w.size(); ++i) {
    const auto& t = w[i].text;
    if (t == "menus" && i + 1 == w.size()) {
      menus = true;
      continue;
    }
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), limit);
    // The number may stand only right after on, so "autoplay on menus 60" stops at menus. Writing
    // the test as !(limit > 0) refuses NaN too.
    if (i != 2 || ec != std::errc() || end != t.data() + t.size() || !(limit > 0)) {
      error = "autoplay: expected seconds above 0 or \"menus\", got \"" + t + "\"";
      return true;
    }
  }
  autopilot::enable(w[1].text == "on", limit);
  autopilot::play_menus(menus);
  return true;
}

}  // namespace mf::app
