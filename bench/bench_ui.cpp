// Drawing a 40-widget HUD: time per collect, and heap allocations per collect once warm.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "engine/core/world.h"
#include "engine/ui/ui_backend.h"
#include "engine/ui/ui_engine.h"
#include "platform/assets.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace {

using namespace mf;

// Both anchors get the same point, so a caller gives one anchor, an offset and a size.
Ref<GameObject> widget(const Ref<GameObject>& parent, vec2 amin, vec2 pos, vec2 size) {
  auto o = GameObject::create("w", parent);
  auto r = o->add_component<UiRect>();
  r->anchorMin = r->anchorMax = amin;
  r->anchoredPosition = pos;
  r->sizeDelta = size;
  return o;
}

// A HUD like the mission's: 10 buttons with labels, 12 texts, 6 bars, crosshair, panels.
void build_hud() {
  // Forty calls of widget() in all: two for each of the 10 buttons, then 12 texts, 6 bars, the
  // crosshair and a panel.
  auto canvas = GameObject::create("HUD");
  canvas->add_component<Canvas>();
  auto rounded = assets::get<Sprite>("rounded");
  int n = 0;
  for (int i = 0; i < 10; ++i, n += 3) {
    // Two rows of five, counted from the {1, 0} anchor: i = 7 is column 2 of row 1, at (-260,
    // 170).
    auto b = widget(canvas, {1, 0}, {-80.0f - 90 * (i % 5), 80.0f + 90 * (i / 5)}, {80, 80});
    auto img = b->add_component<Image>();
    img->sprite = rounded;
    img->type = Sliced;
    b->add_component<Button>();
    // The label is a child of its button, which makes the tree two levels deep below the canvas.
    auto t = widget(b, {0.5f, 0.5f}, {0, 0}, {80, 30})->add_component<Text>();
    t->text = "FIRE";
    t->alignment = MiddleCenter;
  }
  for (int i = 0; i < 12; ++i, ++n) {
    auto t = widget(canvas, {0, 1}, {150, -30.0f - 30 * i}, {280, 28})->add_component<Text>();
    t->text = "TOTAL COINS: 12345";
    t->fontSize = 18;
  }
  for (int i = 0; i < 6; ++i, ++n) {
    auto img = widget(canvas, {0.5f, 1}, {0, -40.0f - 20 * i}, {300, 14})->add_component<Image>();
    img->type = Filled;
    img->fillAmount = 0.6f;
    // The last bar is radial, so both fill methods are part of the measured work.
    img->fillMethod = i == 5 ? Radial360 : Horizontal;
  }
  widget(canvas, {0.5f, 0.5f}, {0, 0}, {48, 48})->add_component<Image>()->sprite =
      assets::get<Sprite>("crosshair");
  ++n;
  auto panel = widget(canvas, {0.5f, 0.5f}, {0, 0}, {600, 400});
  panel->add_component<CanvasGroup>()->alpha = 0.8f;
  panel->add_component<Image>();
  ++n;
  benchmark::DoNotOptimize(n);
}

// Builds the HUD once and collects it again and again into the same list, so buffers that have
// grown can be used again.
void BM_CollectHud40(benchmark::State& state) {
  engine::World::reset();
  engine::ui::reset();
  engine::ui::init();
  build_hud();
  engine::ui::DrawList dl;
  for (int i = 0; i < 3; ++i) engine::ui::collect(dl, 1920, 1080);  // warm: buffers at size
  // Read after the warm-up, so that building the HUD and first growing the buffers are not
  // counted.
  const uint64_t before = bench::allocations.load();
  for (auto _ : state) {
    engine::ui::collect(dl, 1920, 1080);
    benchmark::DoNotOptimize(dl.cmds.data());
  }
  // Taken before the resets below, whose work must not enter the figure.
  state.counters["allocs_per_collect"] =
      static_cast<double>(bench::allocations.load() - before) / static_cast<double>(state.iterations());
  state.counters["draw_cmds"] = static_cast<double>(dl.cmds.size());
  engine::World::reset();
  engine::ui::reset();
}
BENCHMARK(BM_CollectHud40)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
