// The enemies-left counter stands clear of every place a banner can take (and of the medium
// rectangle below the top), on common screen shapes: a banner over it hides what the mission asks.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/ui.h"
#include "sdk/screen_overlay.h"

namespace mf::test {
namespace {

using nlohmann::json;
using sdk::AdPosition;
using sdk::AdSize;

json hud_file() {
  std::ifstream in(std::string(MF_DATA_DIR) + "/scenes/Industry/Hud.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return json::parse(text, nullptr, false);
}

const json* child(const json& o, const std::string& name) {
  if (!o.contains("children")) return nullptr;
  for (const auto& c : o["children"])
    if (c.value("name", "") == name) return &c;
  return nullptr;
}

vec2 v2(const json& rect, const char* key, vec2 fallback) {
  if (!rect.contains(key)) return fallback;
  return vec2(rect[key][0].get<float>(), rect[key][1].get<float>());
}

// Screen pixels (top left origin) of a widget whose parent spans the whole canvas and whose anchors
// meet.
sdk::OverlayBox screen_box(const json& rect, float scale, int width, int height) {
  const vec2 canvas(static_cast<float>(width) / scale, static_cast<float>(height) / scale);
  const vec2 anchor = v2(rect, "anchorMin", vec2(0.5f)), pivot = v2(rect, "pivot", vec2(0.5f));
  const vec2 size = v2(rect, "sizeDelta", vec2(100)), at = v2(rect, "anchoredPosition", vec2(0));
  const vec2 lower_left = anchor * canvas + at - pivot * size;
  return {lower_left.x * scale, (canvas.y - lower_left.y - size.y) * scale, size.x * scale, size.y * scale};
}

bool overlap(const sdk::OverlayBox& a, const sdk::OverlayBox& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(MissionHudLayout, TheEnemiesLeftCounterIsClearOfEveryBannerPosition) {
  const json hud = hud_file();
  ASSERT_FALSE(hud.is_discarded());
  const json* group = child(hud["objects"][0], "First10Levels");
  ASSERT_TRUE(group);
  const json* counter = child(*group, "Enemies Back");
  ASSERT_TRUE(counter);
  const json* rect = nullptr;
  for (const auto& c : (*counter)["components"])
    if (c.value("type", "") == "UiRect") rect = &c;
  ASSERT_TRUE(rect);
  ASSERT_EQ(v2(*rect, "anchorMin", vec2(0.5f)), v2(*rect, "anchorMax", vec2(0.5f)));

  Canvas canvas;  // the HUD's canvas keeps the defaults
  const AdPosition positions[] = {AdPosition::Top,      AdPosition::Bottom,     AdPosition::TopLeft,
                                  AdPosition::TopRight, AdPosition::BottomLeft, AdPosition::BottomRight,
                                  AdPosition::Center};
  for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{2340, 1080},
                             std::pair{1024, 768}, std::pair{960, 720}}) {
    const sdk::OverlayBox mine = screen_box(*rect, canvas.scale_for(w, h), w, h);
    for (const AdSize size : {AdSize::Banner, AdSize::MediumRectangle})
      for (const AdPosition at : positions) {
        // The medium rectangle comes over the lower half and the centre; at a top corner it
        // would cover the whole HUD column, which no screen asks of it.
        const bool top = at == AdPosition::Top || at == AdPosition::TopLeft || at == AdPosition::TopRight;
        if (size == AdSize::MediumRectangle && top) continue;
        const sdk::OverlayBox ad = sdk::banner_box(size, at, w, h);
        EXPECT_FALSE(overlap(mine, ad))
            << w << "x" << h << " size " << static_cast<int>(size) << " at " << static_cast<int>(at)
            << ": counter " << mine.x << "," << mine.y << " " << mine.w << "x" << mine.h;
      }
  }
}

}  // namespace
}  // namespace mf::test
