/*
 * Keeps the options in unlocked globals. Look and show settings are edited in place through
 * references, so nothing signals a change; display and touch layout change through setters that
 * raise a counter pollers can compare.
 */
#include "platform/options.h"

#include <cmath>
#include <utility>

namespace mf::options {

namespace {
Look g_look;
Show g_show;
Display g_display;
uint32_t g_display_generation = 0;
std::array<TouchPlace, kTouchControls> g_touch{};
uint32_t g_touch_generation = 0;
std::vector<Size> g_sizes = {{1024, 576}, {1280, 720}, {1600, 900}, {1920, 1080}, {2560, 1440}};
constexpr float kWide = 16.0f / 9.0f;
constexpr float kDegrees = 180.0f / 3.14159265f;
}  // namespace

Look& look() { return g_look; }
Show& show() { return g_show; }
const Display& display() { return g_display; }
void set_display(const Display& d) {
  g_display = d;
  // Rises even when d equals the old value, unlike the touch counter.
  ++g_display_generation;
}
uint32_t display_generation() { return g_display_generation; }
const std::array<TouchPlace, kTouchControls>& touch_layout() { return g_touch; }
void set_touch_layout(const std::array<TouchPlace, kTouchControls>& layout) {
  bool same = true;
  for (std::size_t i = 0; i < layout.size(); ++i)
    same = same && layout[i].x == g_touch[i].x && layout[i].y == g_touch[i].y &&
           layout[i].scale == g_touch[i].scale;
  // An identical layout leaves the counter alone, sparing a needless rebuild.
  if (same) return;
  g_touch = layout;
  ++g_touch_generation;
}
uint32_t touch_generation() { return g_touch_generation; }

const std::vector<Size>& resolutions() { return g_sizes; }
void set_resolutions(std::vector<Size> sizes) {
  // An empty list keeps the previous sizes, so there is still something to offer.
  if (!sizes.empty()) g_sizes = std::move(sizes);
}

Color enemy_colour(Color own) {
  if (!g_show.colour_blind) return own;
  Color c = kEnemySafe;
  // Keeps the marker's own alpha, so fades survive the swap.
  c.a = own.a;
  return c;
}

// Scales the half angle's tangent, not the angle: 97 gives about 64.9.
float vertical_fov(float h) { return 2 * std::atan(std::tan(h / kDegrees / 2) / kWide) * kDegrees; }
float horizontal_fov(float v) { return 2 * std::atan(std::tan(v / kDegrees / 2) * kWide) * kDegrees; }

}  // namespace mf::options
