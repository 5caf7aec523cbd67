// The objective pointer and its distance keep off the HUD's boxes: the mission's boxes it is told
// to keep clear of, laid out from the scene files as the game lays them out, on common screen
// shapes, with targets all round the player (in view under a box, and off it on every edge).
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/render/render_state.h"
#include "engine/ui/ui_backend.h"
#include "engine/ui/ui_engine.h"
#include "kit_fixture.h"
#include "platform/kit/minimap.h"
#include "platform/kit/objective_pointer.h"

namespace mf::test {
namespace {

using nlohmann::json;

// Every object of the files by its path, the files' roots at the top.
std::map<std::string, const json*> index_objects(const std::vector<json>& files) {
  std::map<std::string, const json*> out;
  const auto walk = [&](auto&& self, const json& o, const std::string& parent) -> void {
    const std::string path = parent + "/" + o.value("name", "");
    out[path] = &o;
    if (o.contains("children"))
      for (const auto& c : o["children"]) self(self, c, path);
  };
  for (const auto& f : files)
    for (const auto& o : f["objects"]) walk(walk, o, "");
  return out;
}

const json* component(const json& o, const std::string& type) {
  if (!o.contains("components")) return nullptr;
  for (const auto& c : o["components"])
    if (c.value("type", "") == type) return &c;
  return nullptr;
}

vec2 v2(const json& c, const char* key, vec2 fallback) {
  return c.contains(key) ? vec2(c[key][0].get<float>(), c[key][1].get<float>()) : fallback;
}

// Builds the widget at `path` (and the widgets above it up to its canvas) as the file has them,
// under one test canvas; the same path gives the same object.
Ref<GameObject> build(const std::map<std::string, const json*>& objects, const std::string& path,
                      const Ref<GameObject>& canvas, std::map<std::string, Ref<GameObject>>& made) {
  if (auto it = made.find(path); it != made.end()) return it->second;
  const auto at = objects.find(path);
  if (at == objects.end()) return {};
  const json* rect = component(*at->second, "UiRect");
  if (!rect) return canvas;  // the canvas itself, or an object above it
  const auto cut = path.rfind('/');
  const Ref<GameObject> parent = build(objects, path.substr(0, cut), canvas, made);
  if (!parent) return {};
  auto o = GameObject::create(path.substr(cut + 1), parent);
  auto r = o->add_component<UiRect>();
  r->anchorMin = v2(*rect, "anchorMin", vec2(0.5f));
  r->anchorMax = v2(*rect, "anchorMax", vec2(0.5f));
  r->pivot = v2(*rect, "pivot", vec2(0.5f));
  r->anchoredPosition = v2(*rect, "anchoredPosition", vec2(0));
  r->sizeDelta = v2(*rect, "sizeDelta", vec2(100));
  made[path] = o;
  return o;
}

bool overlap(vec4 a, vec4 b) {
  return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w;
}

std::string box_text(vec4 b) {
  std::ostringstream s;
  s << b.x << "," << b.y << " " << b.z << "x" << b.w;
  return s.str();
}

class PointerClearTest : public KitTest {
 public:
  void SetUp() override {
    KitTest::SetUp();
    engine::ui::init();
  }
};

TEST(ClearOfBoxes, MovesAlongItsAxisToTheNearestClearSpot) {
  const std::vector<vec4> boxes = {{0, 100, 200, 50}, {0, 160, 200, 40}};
  const vec2 lo(-10), hi(10);
  // Clear already: stays.
  EXPECT_EQ(clear_of_boxes({50, 40}, lo, hi, 1, 0, 400, boxes), vec2(50, 40));
  // Under the first box: up past it is nearer than down past both.
  EXPECT_EQ(clear_of_boxes({50, 110}, lo, hi, 1, 0, 400, boxes), vec2(50, 86));
  // Under the second: down past it, as the gap between the two is too small for the footprint.
  EXPECT_EQ(clear_of_boxes({50, 190}, lo, hi, 1, 0, 400, boxes), vec2(50, 214));
  // Sideways, past the boxes' right side.
  EXPECT_EQ(clear_of_boxes({150, 120}, lo, hi, 0, 0, 400, boxes), vec2(214, 120));
  // No clear spot within the limits: left where it was.
  EXPECT_EQ(clear_of_boxes({150, 120}, lo, hi, 0, 0, 180, boxes), vec2(150, 120));
}

TEST_F(PointerClearTest, ThePointerAndItsDistanceStayOffTheHudBoxesOnEveryScreenShape) {
  std::vector<json> files;
  for (const char* f : {"/scenes/Industry/Hud.json", "/scenes/Industry/Health.json",
                        "/scenes/Industry/MissionHud.json", "/templates/Kit/Player.json"}) {
    std::ifstream in(std::string(MF_DATA_DIR) + f);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    files.push_back(json::parse(text, nullptr, false, true));
    ASSERT_FALSE(files.back().is_discarded()) << f;
  }
  const auto objects = index_objects(files);
  const json* holder = objects.at("/HUD/First10Levels/Objective Pointer");
  const json* data = component(*holder, "ObjectivePointer");
  ASSERT_TRUE(data && data->contains("keepClear"));

  const PlayerRig rig = player();
  auto canvas = GameObject::create("HUD");
  canvas->add_component<Canvas>();
  std::map<std::string, Ref<GameObject>> made;
  std::vector<Ref<UiRect>> boxes;
  for (const auto& p : (*data)["keepClear"]) {
    auto o = build(objects, p.get<std::string>(), canvas, made);
    ASSERT_TRUE(o && o != canvas) << p;
    o->add_component<Image>();
    boxes.push_back(o->get_component<UiRect>());
  }
  auto marker = build(objects, "/HUD/First10Levels/Objective Pointer/Marker", canvas, made);
  auto distance = build(objects, "/HUD/First10Levels/Objective Pointer/Distance", canvas, made);
  ASSERT_TRUE(marker && distance);
  auto pointer = canvas->add_component<ObjectivePointer>();
  pointer->pointer = marker->add_component<Image>();
  pointer->distanceText = distance->add_component<Text>();
  pointer->keepClear = boxes;
  auto goal = GameObject::create("Goal");
  goal->add_component<MapMarker>()->objective = true;
  engine::ui::DrawList list;
  for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{2340, 1080},
                             std::pair{1024, 768}, std::pair{960, 720}}) {
    SCOPED_TRACE(str(w, "x", h));
    engine::render::screen_state().width = w;
    engine::render::screen_state().height = h;
    frames(1);
    engine::ui::collect(list, w, h);  // the boxes laid out

    int placed = 0, rim = 0;
    for (int deg = 0; deg < 360; deg += 2) {
      for (const float height : {-6.0f, 0.0f, 8.0f, 20.0f}) {
        const float a = static_cast<float>(deg) * 3.14159265f / 180;
        goal->transform().set_position(vec3(std::sin(a) * 25, height, std::cos(a) * 25));
        frames(1);
        engine::ui::collect(list, w, h);  // where the pointer was put
        if (!marker->active_self()) continue;
        ++placed;
        rim += pointer->on_rim() ? 1 : 0;
        const vec4 mine[] = {marker->get_component<UiRect>()->screen_rect(),
                             distance->get_component<UiRect>()->screen_rect()};
        for (const vec4& m : mine) {
          EXPECT_TRUE(m.x >= 0 && m.y >= 0 && m.x + m.z <= static_cast<float>(w) &&
                      m.y + m.w <= static_cast<float>(h))
              << deg << " deg, " << height << " m up: " << box_text(m) << " leaves the screen";
          for (std::size_t b = 0; b < boxes.size(); ++b)
            EXPECT_FALSE(overlap(m, boxes[b]->screen_rect()))
                << deg << " deg, " << height << " m up: " << box_text(m) << " over "
                << (*data)["keepClear"][b].get<std::string>() << " at " << box_text(boxes[b]->screen_rect());
        }
      }
    }
    // The sweep met the pointer both over targets in view and on the rim.
    EXPECT_GT(placed, 600);
    EXPECT_GT(rim, 300);
    EXPECT_LT(rim, placed);
  }
  engine::render::screen_state().width = 1280;
  engine::render::screen_state().height = 720;
}

}  // namespace
}  // namespace mf::test
