// The touch controls' layout: the editor's table is the HUD's panel as shipped, every control there
// is in it, and whatever place and size is stored a control stays wholly on screen at a usable size
// on every screen shape, kept from the nearer edge.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "frontend/touch_layout.h"
#include "platform/ui.h"

namespace mf::test {
namespace {

using nlohmann::json;
namespace tl = touch_layout;

const json* find_child(const json& o, const std::string& name) {
  if (!o.contains("children")) return nullptr;
  for (const auto& c : o["children"])
    if (c.value("name", "") == name) return &c;
  return nullptr;
}

const json* component(const json& o, const std::string& type) {
  for (const auto& c : o["components"])
    if (c.value("type", "") == type) return &c;
  return nullptr;
}

vec2 v2(const json& j) { return vec2(j[0].get<float>(), j[1].get<float>()); }

TEST(TouchLayout, TheTableIsTheHudsPanelAsShipped) {
  std::ifstream in(std::string(MF_DATA_DIR) + "/scenes/Industry/Hud.json");
  const json hud = json::parse(
      std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), nullptr, false);
  ASSERT_FALSE(hud.is_discarded());
  const json* panel = find_child(hud["objects"][0], "ControlPanel");
  ASSERT_TRUE(panel);
  std::set<std::string> listed;
  for (const tl::Control& c : tl::controls()) {
    for (const tl::Part& p : c.parts) {
      SCOPED_TRACE(std::string(p.object));
      listed.insert(std::string(p.object));
      const json* o = find_child(*panel, std::string(p.object));
      ASSERT_TRUE(o);
      const json* r = component(*o, "UiRect");
      ASSERT_TRUE(r);
      EXPECT_EQ(v2((*r)["anchorMin"]), p.anchor);
      EXPECT_EQ(v2((*r)["anchorMax"]), p.anchor);
      EXPECT_EQ(v2((*r)["anchoredPosition"]), p.at);
      EXPECT_EQ(v2((*r)["sizeDelta"]), p.size);
      EXPECT_FALSE(r->contains("pivot"));
    }
  }
  // Every control a finger presses on that panel can be moved.
  for (const auto& o : (*panel)["children"]) {
    if (component(o, "Button")) {
      EXPECT_TRUE(listed.count(o.value("name", ""))) << o.value("name", "");
    }
  }
}

// The box lies wholly on the canvas and keeps a usable size.
void expect_on(const tl::Box& b, vec2 canvas, vec2 shipped) {
  const vec2 c = tl::centre_of(b, canvas);
  EXPECT_GE(c.x - b.size.x / 2, -0.01f);
  EXPECT_GE(c.y - b.size.y / 2, -0.01f);
  EXPECT_LE(c.x + b.size.x / 2, canvas.x + 0.01f);
  EXPECT_LE(c.y + b.size.y / 2, canvas.y + 0.01f);
  EXPECT_LE(b.size.x, 2 * shipped.x + 0.01f);
  EXPECT_GE(b.size.x, std::min(0.5f * shipped.x, canvas.x) - 0.01f);
  EXPECT_FLOAT_EQ(b.size.x / shipped.x, b.size.y / shipped.y);
}

vec2 canvas_for(int w, int h) {
  Canvas canvas;  // the HUD's canvas keeps the defaults
  const float k = canvas.scale_for(w, h);
  return vec2(static_cast<float>(w) / k, static_cast<float>(h) / k);
}

TEST(TouchLayout, AnyStoredPlaceStaysWhollyOnScreenAtAUsableSize) {
  // FIRE, as shipped in the bottom right corner.
  const tl::Box fire{{1, 0}, {-130, 150}, {150, 150}};
  const options::TouchPlace places[] = {
      {0, 0, 1},       {-500, 240, 1}, {300, -200, 1.5f},  {-16384, 16384, 2}, {1, 1, 0.5f},
      {-1, -1, 2},     {NAN, 200, 1},  {200, INFINITY, 1}, {-200, 200, NAN},   {-200, 200, 50},
      {-200, 200, -3}, {0, 300, 1},    {5000, 5000, 1},
  };
  // 16:9, 4:3, 21:9, a tall window and a canvas smaller than the control at twice its size.
  for (const vec2 canvas : {canvas_for(1280, 720), canvas_for(1024, 768), canvas_for(2560, 1080),
                            canvas_for(200, 1600), vec2(120, 90)}) {
    for (const auto& p : places) {
      SCOPED_TRACE(std::to_string(canvas.x) + "x" + std::to_string(canvas.y) + " at " + std::to_string(p.x) +
                   ", " + std::to_string(p.y) + " x " + std::to_string(p.scale));
      expect_on(tl::place(fire, p, canvas), canvas, fire.size);
    }
  }
}

// A place is kept from the nearer edge: what sits 200 units from the right at 16:9 does so at 4:3
// and 21:9 too, and one on the left stays on the left.
TEST(TouchLayout, APlaceKeepsItsDistanceFromTheNearerEdge) {
  const tl::Box jump{{1, 0}, {-300, 90}, {100, 100}};
  const vec2 wide = canvas_for(1280, 720);
  struct Case {
    vec2 centre;  // where it was dropped at 16:9, from the bottom left
    vec2 anchor;
    vec2 from_anchor;
  } const cases[] = {
      {{1080, 240}, {1, 0}, {-200, 240}},
      {{150, 600}, {0, 1}, {150, -120}},
      {{640, 360}, {0, 0}, {640, 360}},  // the middle counts as the lower left
  };
  for (const Case& c : cases) {
    const options::TouchPlace stored = tl::stored_at(c.centre, 1.3f, wide);
    EXPECT_FLOAT_EQ(stored.scale, 1.3f);
    for (const vec2 canvas : {wide, canvas_for(1024, 768), canvas_for(2560, 1080)}) {
      const tl::Box b = tl::place(jump, stored, canvas);
      EXPECT_EQ(b.anchor, c.anchor);
      EXPECT_EQ(b.centre, c.from_anchor);
      EXPECT_FLOAT_EQ(b.size.x, 130);
    }
  }
  // Dropped past an edge: at that edge, never at the far one.
  const tl::Box out = tl::place(jump, tl::stored_at({1500, -80}, 1, wide), wide);
  EXPECT_EQ(tl::centre_of(out, wide), vec2(1230, 50));
  // The shipped place grows about its centre.
  EXPECT_EQ(tl::place(jump, {0, 0, 2}, wide).centre, vec2(-300, 100));
}

// The gun arrows and the gun's picture move and grow as one.
TEST(TouchLayout, AGroupIsTheBoxAroundItsParts) {
  const tl::Box guns = tl::shipped_box(
      {{{1, 0}, {-250, 380}, {60, 60}}, {{1, 0}, {-140, 380}, {130, 56}}, {{1, 0}, {-40, 380}, {60, 60}}});
  EXPECT_EQ(guns.anchor, vec2(1, 0));
  EXPECT_EQ(guns.centre, vec2(-145, 380));
  EXPECT_EQ(guns.size, vec2(270, 60));
}

}  // namespace
}  // namespace mf::test
