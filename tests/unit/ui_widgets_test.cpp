// Widget layout, drawing, hit-testing and bindings, on a headless world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/input_state.h"
#include "engine/core/world.h"
#include "engine/ui/font.h"
#include "engine/ui/ui_backend.h"
#include "engine/ui/ui_driver.h"
#include "engine/ui/ui_engine.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace {

using namespace mf;
namespace eui = mf::engine::ui;

// Records what bound calls receive.
class Recorder : public Component {
  // The macro declares describe(), which is defined below and makes the methods callable by name.
  MF_CLASS(Recorder)
 public:
  // Calls are kept in the order they arrive, so comparing the whole list checks order and count at
  // once, and shows calls that should not have happened.
  std::vector<std::string> calls;
  void Plain() { calls.push_back("plain"); }
  void WithInt(int v) { calls.push_back("int " + std::to_string(v)); }
  // std::to_string writes six decimals, which is why the expected lines read "float 0.250000".
  void WithFloat(float v) { calls.push_back("float " + std::to_string(v)); }
  void WithString(const std::string& s) { calls.push_back("string " + s); }
};
// The names given here are the ones bound() looks up, so a method missing from this list cannot be
// bound to an event.
void Recorder::describe(ClassBuilder<Recorder>& c) {
  c.op("Plain", &Recorder::Plain)
      .op("WithInt", &Recorder::WithInt)
      .op("WithFloat", &Recorder::WithFloat)
      .op("WithString", &Recorder::WithString);
}
MF_REGISTER(Recorder)

Call bound(const Ref<Recorder>& r, const char* op, OpArg arg = {}) {
  // Makes an entry for an event's call list. With an argument, the method receives that fixed
  // value at each event; with the default empty one, it receives the value of the event itself, as
  // a slider's new value does for "WithFloat".
  Call c;
  c.target = r;
  c.op = Recorder::class_info().op(op);
  c.arg = std::move(arg);
  return c;
}

// Gathers log lines for as long as the object lives. The sink points back at this object, so the
// destructor has to take it out of the log.
class LogLines {
 public:
  LogLines() {
    id_ = log::add_sink([this](LogLevel, std::string_view l) { lines.emplace_back(l); });
  }
  ~LogLines() { log::remove_sink(id_); }
  std::vector<std::string> lines;

 private:
  int id_;
};

// Each test starts with an empty world and a fresh UI at 1280 x 720, where a canvas with default
// settings has scale 1. Canvas units and pixels then agree, and the centre is (640, 360).
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::World::reset();
    eui::reset();
    eui::init();
    eui::set_screen_size(1280, 720);
    // The recorder lives in the world, so it is created after the reset.
    recorder = GameObject::create("rec")->add_component<Recorder>();
  }
  void TearDown() override {
    engine::World::reset();
    eui::reset();
  }

  // Canvases with a higher sort order are drawn later, and so lie on top and get presses first.
  Ref<GameObject> canvas(int sort = 0) {
    auto o = GameObject::create("Canvas");
    o->add_component<Canvas>()->sortOrder = sort;
    return o;
  }
  // A child with a rect: anchors and pivot at the centre unless given.
  Ref<GameObject> rect(const Ref<GameObject>& parent, vec2 pos, vec2 size, vec2 amin = {0.5f, 0.5f},
                       vec2 amax = {0.5f, 0.5f}, vec2 pivot = {0.5f, 0.5f}) {
    // Where both anchors are the same point, the size is the whole size of the box. Where they lie
    // apart, it is added to the stretch between them, so a size of 0 fills that stretch exactly.
    auto o = GameObject::create("w", parent);
    auto r = o->add_component<UiRect>();
    r->anchorMin = amin, r->anchorMax = amax, r->pivot = pivot, r->anchoredPosition = pos,
    r->sizeDelta = size;
    return o;
  }
  Ref<Button> button(const Ref<GameObject>& parent, vec2 pos, vec2 size) {
    auto o = rect(parent, pos, size);
    // The image is what catches a press; without a graphic the button would be passed over.
    o->add_component<Image>();
    return o->add_component<Button>();
  }
  // Collecting a frame also computes the layout, so screen_rect() is read after it. The result is
  // x, y, width and height in pixels, with y running down from the top.
  vec4 layout_of(const Ref<GameObject>& o, int w, int h) {
    eui::DrawList dl;
    eui::collect(dl, w, h);
    return o->get_component<UiRect>()->screen_rect();
  }
  // Press and release at a screen point.
  bool tap(vec2 p) {
    // The result is that of the press alone: true means that the UI took it, even if no click
    // follows, and false leaves it to the game.
    bool took = eui::pointer_down(0, p);
    eui::pointer_up(0, p);
    return took;
  }

  Ref<Recorder> recorder;
};

void expect_rect(vec4 got, vec4 want) {
  EXPECT_NEAR(got.x, want.x, 0.01f);
  EXPECT_NEAR(got.y, want.y, 0.01f);
  EXPECT_NEAR(got.z, want.z, 0.01f);
  EXPECT_NEAR(got.w, want.w, 0.01f);
}

TEST_F(UiTest, AnchorsAndOffsetsScaleWithTheScreen) {
  auto c = canvas();
  // Top-right corner badge: anchored to the corner, pivot at its own top right, 20 units in.
  auto corner = rect(c, {-20, -20}, {200, 50}, {1, 1}, {1, 1}, {1, 1});
  // Bottom strip stretched across, 80 units tall.
  auto strip = rect(c, {0, 0}, {0, 80}, {0, 0}, {1, 0}, {0.5f, 0});
  // Centred box with a child filling its left half.
  auto box = rect(c, {100, 50}, {400, 200});
  auto half = rect(box, {0, 0}, {0, 0}, {0, 0}, {0.5f, 1});
  struct Case {
    int w, h;
    // By default the scale is the geometric mean of the width and height ratios. At 854 x 480
    // these are about 0.667 each, and at 2560 x 1440 both are 2.
    float s;
  } cases[] = {{1280, 720, 1}, {854, 480, std::sqrt(854.0f / 1280 * 480.0f / 720)}, {2560, 1440, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.w);
    const float W = static_cast<float>(k.w), H = static_cast<float>(k.h), s = k.s;
    // 20 units of margin and 200 of width put the left edge 220 units from the right: x = 1060 at
    // 1280 pixels.
    expect_rect(layout_of(corner, k.w, k.h), {W - 220 * s, 20 * s, 200 * s, 50 * s});
    expect_rect(layout_of(strip, k.w, k.h), {0, H - 80 * s, W, 80 * s});
    // y up in data: +50 moves the box up the screen.
    expect_rect(layout_of(box, k.w, k.h),
                {W / 2 + (100 - 200) * s, H / 2 - (50 + 100) * s, 400 * s, 200 * s});
    // The child takes the box's left half: at scale 1 the box starts at (540, 210) and is 400
    // wide, so the child has the same corner and a width of 200.
    expect_rect(layout_of(half, k.w, k.h), {W / 2 - 100 * s, H / 2 - 150 * s, 200 * s, 200 * s});
  }
}

TEST_F(UiTest, MatchWidthOrHeightPicksTheScaleOnOtherAspects) {
  // scale_for() works from the canvas's own fields and the size passed in, so no object or world
  // is needed.
  Canvas cv;
  cv.matchWidthOrHeight = 0;
  // At 0 only the width counts, 1280 / 1280. At 1 only the height counts, 1024 / 720 or about
  // 1.42.
  EXPECT_NEAR(cv.scale_for(1280, 1024), 1.0f, 1e-5f);
  cv.matchWidthOrHeight = 1;
  EXPECT_NEAR(cv.scale_for(1280, 1024), 1024.0f / 720, 1e-5f);
  cv.matchWidthOrHeight = 0.5f;
  // In between, the ratios are blended as powers: 2 for the width and 1 for the height give the
  // square root of 2, not 1.5.
  EXPECT_NEAR(cv.scale_for(2560, 720), std::sqrt(2.0f), 1e-5f);
  cv.fitInside = true;  // the smaller ratio, whichever side it is
  EXPECT_NEAR(cv.scale_for(1024, 768), 0.8f, 1e-5f);
  EXPECT_NEAR(cv.scale_for(1920, 800), 800.0f / 720, 1e-5f);
  cv.scaleWithScreenSize = false;
  EXPECT_EQ(cv.scale_for(2560, 1440), 1.0f);
}

TEST_F(UiTest, TopmostButtonTakesThePressAndLaterCanvasesAreOnTop) {
  auto low = canvas(0);
  auto high = canvas(5);
  auto under = button(low, {0, 0}, {200, 200});
  // Along x, `under` covers 540 to 740, `over` 590 to 790 and `top` 560 to 600; the taps below are
  // chosen from these ranges.
  auto over = button(low, {50, 0}, {200, 200});  // later sibling: drawn above `under`
  auto top = button(high, {-60, 0}, {40, 40});
  under->onClick.calls.push_back(bound(recorder, "WithString", {ArgKind::String, 0, 0, "under"}));
  over->onClick.calls.push_back(bound(recorder, "WithString", {ArgKind::String, 0, 0, "over"}));
  top->onClick.calls.push_back(bound(recorder, "WithString", {ArgKind::String, 0, 0, "top"}));
  const vec2 centre{640, 360};
  // x = 700 lies within both `under` and `over`, and the later sibling wins.
  EXPECT_TRUE(tap(centre + vec2(60, 0)));   // only `over` reaches here
  EXPECT_TRUE(tap(centre + vec2(-60, 0)));  // under, and the higher canvas's button above it
  EXPECT_TRUE(tap(centre + vec2(-90, 0)));  // only under
  EXPECT_FALSE(tap({5, 5}));                // nothing there: the game sees it
  // One entry per tap shows that a press reaches a single button and is not passed on to those
  // below.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"string over", "string top", "string under"}));
}

TEST_F(UiTest, GroupsAndInactiveObjectsGateInput) {
  auto c = canvas();
  auto behind = button(c, {0, 0}, {300, 300});
  // The panel has no graphic of its own, so it is its button, not the panel's area, that stands in
  // the way of `behind`.
  auto panel = rect(c, {0, 0}, {400, 400});  // drawn after, so above `behind`
  auto group = panel->add_component<CanvasGroup>();
  auto b = button(panel, {0, 0}, {100, 100});
  b->onClick.calls.push_back(bound(recorder, "WithInt", {ArgKind::Int, 1, 0, ""}));
  behind->onClick.calls.push_back(bound(recorder, "WithInt", {ArgKind::Int, 2, 0, ""}));
  const vec2 p{640, 360};

  tap(p);  // the panel's button
  // A group that is not interactable still catches presses as long as it blocks raycasts, so the
  // tap is used up and no call is recorded.
  group->interactable = false;
  EXPECT_TRUE(tap(p));  // taken by the panel, does nothing
  group->interactable = true;
  // Without blocking, the whole group is left out of hit-testing and the press goes on to what
  // lies below.
  group->blocksRaycasts = false;
  tap(p);  // passes through to the button behind
  group->blocksRaycasts = true;
  panel->set_active(false);
  tap(p);  // inactive: behind again
  panel->set_active(true);
  // The button still works, but with its only graphic out of hit-testing nothing leads a press to
  // it.
  b->get_component<Image>()->raycastTarget = false;
  tap(p);  // the panel button has no graphic that catches presses
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"int 1", "int 2", "int 2", "int 2"}));
}

TEST_F(UiTest, PressNeedsReleaseOverTheSameButtonAndTintsWhileHeld) {
  auto c = canvas();
  auto b = button(c, {0, 0}, {100, 100});
  b->pressedColor = {0.5f, 0.5f, 0.5f, 1};
  b->onClick.calls.push_back(bound(recorder, "Plain"));
  // The press is held as pointer 3, and the release below must carry the same number to belong to
  // it.
  EXPECT_TRUE(eui::pointer_down(3, {640, 360}));
  eui::DrawList dl;
  // Each collect starts the list afresh, so the same list can serve several frames and its size is
  // that of one frame.
  eui::collect(dl, 1280, 720);
  ASSERT_EQ(dl.cmds.size(), 1u);
  // The tint multiplies the image's white, so the drawn red equals that of pressedColor.
  EXPECT_FLOAT_EQ(dl.cmds[0].color.r, 0.5f);
  eui::pointer_up(3, {10, 10});  // released elsewhere: no click
  EXPECT_TRUE(recorder->calls.empty());
  eui::collect(dl, 1280, 720);
  EXPECT_FLOAT_EQ(dl.cmds[0].color.r, 1.0f);
  b->interactable = false;
  eui::collect(dl, 1280, 720);
  EXPECT_FLOAT_EQ(dl.cmds[0].color.a, 0.5f);  // disabled tint
}

// click() returns an empty string when the calls were run, and otherwise the reason for refusing.
// It applies the same gates as a finger would meet, so a driver cannot press what a player could
// not.
TEST_F(UiTest, DriverClickBindsArgumentsAndRefusesHiddenOrLockedButtons) {
  auto c = canvas();
  auto panel = rect(c, {0, 0}, {400, 400});
  auto b = button(panel, {0, 0}, {100, 100});
  b->onClick.calls.push_back(bound(recorder, "WithInt", {ArgKind::Int, 7, 0, ""}));
  b->onClick.calls.push_back(bound(recorder, "WithString", {ArgKind::String, 0, 0, "https://example.org"}));
  // Both calls of the one click run, in the order they were added.
  EXPECT_EQ(eui::click(*b), "");
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"int 7", "string https://example.org"}));
  recorder->calls.clear();

  panel->set_active(false);
  EXPECT_EQ(eui::click(*b), "hidden");
  panel->set_active(true);
  auto g = panel->add_component<CanvasGroup>();
  // Full transparency counts as hidden even though the objects are active.
  g->alpha = 0;
  EXPECT_EQ(eui::click(*b), "hidden");
  g->alpha = 1;
  g->interactable = false;
  EXPECT_EQ(eui::click(*b), "not interactable");
  g->interactable = true;
  b->interactable = false;
  EXPECT_EQ(eui::click(*b), "not interactable");
  b->interactable = true;
  // A switched-off component is still visible through its image, so the answer is "not
  // interactable" and not "hidden".
  b->set_enabled(false);
  EXPECT_EQ(eui::click(*b), "not interactable");
  // With no canvas above it the button is never drawn, which counts as hidden.
  auto loose = GameObject::create("off canvas")->add_component<Button>();
  EXPECT_EQ(eui::click(*loose), "hidden");
  // The list was cleared after the accepted click, so it being empty shows that no refused click
  // ran its calls.
  EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(UiTest, SliderFiresOncePerChangeWithTheValue) {
  auto c = canvas();
  auto o = rect(c, {0, 0}, {200, 20});
  o->add_component<Image>();
  auto s = o->add_component<Slider>();
  s->onValueChanged.calls.push_back(bound(recorder, "WithFloat"));
  s->onValueChanged.calls.push_back(bound(recorder, "Plain"));
  EXPECT_EQ(eui::slide(*s, 0.25f), "");
  EXPECT_EQ(eui::slide(*s, 0.25f), "");  // same value: no event
  // The default range is 0 to 1, so 7 becomes 1, and the event carries the clamped value.
  eui::slide(*s, 7);                     // clamped to the maximum
  // This changes the value from 1 to 0.5 without an event, so the list below ends with the 1.
  s->set_value_without_notify(0.5f);
  EXPECT_FLOAT_EQ(s->value, 0.5f);
  EXPECT_EQ(recorder->calls,
            (std::vector<std::string>{"float 0.250000", "plain", "float 1.000000", "plain"}));
  recorder->calls.clear();

  // Dragging with whole numbers: one event per whole step crossed, not per pointer move.
  s->minValue = 0, s->maxValue = 10, s->wholeNumbers = true;
  // Drops the "Plain" call, which leaves one recorded line per event.
  s->onValueChanged.calls.pop_back();
  s->set_value_without_notify(0);
  const float left = 640 - 100;
  eui::DrawList dl;
  // The slider's place on screen has to be known before a pointer can be turned into a value.
  eui::collect(dl, 1280, 720);
  eui::pointer_down(1, {left + 1, 360});
  // Ten steps on 200 pixels make 20 pixels a step, and rounding moves the changes to 10, 30, 50
  // and 70 pixels. Moves of 3 pixels cross each of them once, and the last one lands exactly on
  // 70.
  for (float x = left + 1; x <= left + 70; x += 3) eui::pointer_move(1, {x, 360});
  eui::pointer_up(1, {left + 70, 360});
  EXPECT_FLOAT_EQ(s->value, 4);  // 70 of 200 pixels: 3.5 rounds to 4
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"float 1.000000", "float 2.000000", "float 3.000000",
                                                       "float 4.000000"}));
}

TEST_F(UiTest, ToggleFiresOncePerChangeAndHidesItsCheckMark) {
  auto c = canvas();
  auto o = rect(c, {0, 0}, {40, 40});
  o->add_component<Image>();
  auto t = o->add_component<Toggle>();
  auto mark = rect(o, {0, 0}, {20, 20})->add_component<Image>();
  mark->color = {0, 1, 0, 1};
  t->graphic = mark;
  t->onValueChanged.calls.push_back(bound(recorder, "WithInt"));
  // A toggle starts switched on, so setting it to true changes nothing and must not fire.
  EXPECT_EQ(eui::set_toggle(*t, true), "");  // already on: nothing
  EXPECT_EQ(eui::set_toggle(*t, false), "");
  eui::DrawList dl;
  eui::collect(dl, 1280, 720);
  EXPECT_EQ(dl.cmds.size(), 1u);  // the check mark is not drawn while off
  // The mark is not drawn while off, so the press lands on the toggle's own image and switches it
  // back on.
  tap({640, 360});                // a press on the mark reaches the toggle
  EXPECT_TRUE(t->isOn);
  eui::collect(dl, 1280, 720);
  EXPECT_EQ(dl.cmds.size(), 2u);
  // The event carries the new state, recorded as 0 for off and 1 for on.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"int 0", "int 1"}));
}

TEST_F(UiTest, FillAmountsShapeTheDrawList) {
  auto c = canvas();
  auto img = rect(c, {0, 0}, {200, 100})->add_component<Image>();
  img->type = Filled;
  img->fillAmount = 0.25f;
  eui::DrawList dl;
  // Returns a copy of the commands, so a later frame does not change a list that is still being
  // checked.
  auto draw = [&] {
    eui::collect(dl, 1280, 720);
    return dl.cmds;
  };
  // Horizontal from the left: a quarter of the width and of the texture.
  auto cmds = draw();
  ASSERT_EQ(cmds.size(), 1u);
  // The image covers x from 540 to 740 and y from 310 to 410; a quarter of the width is 50 pixels.
  EXPECT_FLOAT_EQ(cmds[0].pos.x, 540);
  EXPECT_FLOAT_EQ(cmds[0].size.x, 50);
  EXPECT_FLOAT_EQ(cmds[0].uv1.x, 0.25f);
  // Vertical from the bottom: the lower quarter.
  img->fillMethod = Vertical;
  cmds = draw();
  ASSERT_EQ(cmds.size(), 1u);
  // Screen y runs down, so the lower quarter starts 75 pixels below the top edge, and the
  // texture's v runs from 0.75 to 1.
  EXPECT_FLOAT_EQ(cmds[0].pos.y, 310 + 75);
  EXPECT_FLOAT_EQ(cmds[0].size.y, 25);
  EXPECT_FLOAT_EQ(cmds[0].uv0.y, 0.75f);
  // Radial: the covered area follows the amount, and only on the side the sweep has reached.
  img->fillMethod = Radial360;
  img->fillOrigin = 2;  // top, clockwise: the first quarter is the top-right
  // Adds up the rectangles whose left edge is at or right of min_x. A rectangle that straddles
  // min_x is left out whole.
  auto area = [](const std::vector<eui::DrawCmd>& v, float min_x) {
    float a = 0;
    for (const auto& d : v)
      if (d.pos.x >= min_x - 0.01f) a += d.size.x * d.size.y;
    return a;
  };
  for (float f : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
    SCOPED_TRACE(f);
    img->fillAmount = f;
    cmds = draw();
    // The sweep is built from upright rectangles, so slanted edges are only approximated; 3% of
    // the full area, 600 of 20000 square pixels, is allowed for that.
    EXPECT_NEAR(area(cmds, 0), 200 * 100 * f, 200 * 100 * 0.03f);
  }
  img->fillAmount = 0.25f;
  cmds = draw();
  EXPECT_NEAR(area(cmds, 640), 200 * 100 * 0.25f, 200.0f);  // all of it right of the centre
  // No piece reaches below the middle at y = 360, which together with the area check places the
  // quarter at the top right.
  for (const auto& d : cmds) EXPECT_LE(d.pos.y + d.size.y, 360.01f);
  // A CanvasGroup's alpha reaches the colour.
  img->get_component<UiRect>()->object().add_component<CanvasGroup>()->alpha = 0.5f;
  cmds = draw();
  ASSERT_FALSE(cmds.empty());
  EXPECT_FLOAT_EQ(cmds[0].color.a, 0.5f);
}

TEST_F(UiTest, TextsAndLabelsDrawGlyphsInTheirBoxes) {
  auto c = canvas();
  auto t = rect(c, {0, 0}, {300, 100})->add_component<Text>();
  t->text = "Level : 3";
  t->fontSize = 20;
  t->alignment = MiddleCenter;
  eui::DrawList dl;
  eui::collect(dl, 1280, 720);
  // One command per visible glyph: the five letters, the colon and the digit.
  ASSERT_EQ(dl.cmds.size(), 7u);  // letters without the spaces
  float min_x = 1e9f, max_x = 0;
  for (const auto& d : dl.cmds) {
    EXPECT_EQ(d.texture, eui::kFontAtlas);
    min_x = std::min(min_x, d.pos.x), max_x = std::max(max_x, d.pos.x + d.size.x);
  }
  // The ink of the first and last glyph does not fill their advance widths, so the middle may be a
  // few pixels off.
  EXPECT_NEAR((min_x + max_x) / 2, 640, 4);  // centred
  // Wrapping keeps lines inside the width; best fit shrinks a long text into its box.
  t->text = "Pick the flare gun from the cabin and keep moving";
  t->wrapping = true;
  t->bestFit = true;
  // Best fit picks a size between these two, and the text has to wrap at that size and still fit
  // the height.
  t->minSize = 8, t->maxSize = 60;
  eui::collect(dl, 1280, 720);
  // The box spans x from 490 to 790 and y from 310 to 410, with one pixel of slack for glyph
  // edges.
  for (const auto& d : dl.cmds) {
    EXPECT_GE(d.pos.x, 490 - 1);
    EXPECT_LE(d.pos.x + d.size.x, 790 + 1);
    EXPECT_GE(d.pos.y, 310 - 1);
    EXPECT_LE(d.pos.y + d.size.y, 410 + 1);
  }
  // Labels: this frame only, after the canvases, clipped to their rectangle.
  ui::label({10, 10, 150, 30}, "Press 'R' to reload");
  eui::collect(dl, 1280, 720);
  ASSERT_EQ(eui::label_count(), 1u);
  EXPECT_EQ(eui::label_at(0).text, "Press 'R' to reload");
  // Labels are added after the canvases, so the last command belongs to the label, and its clip is
  // the rectangle passed in.
  EXPECT_EQ(dl.cmds.back().clip, vec4(10, 10, 150, 30));
  // Running a world frame is what ends the label's life; collecting twice without it would not.
  engine::World::get().frame(1.0 / 60);
  eui::collect(dl, 1280, 720);
  EXPECT_EQ(eui::label_count(), 0u);
  // Whatever is drawn last now comes from the canvas text, whose clip has no width, meaning that
  // it is not clipped.
  EXPECT_TRUE(dl.cmds.empty() || dl.cmds.back().clip.z == 0);
}

TEST_F(UiTest, MissingFontLogsOnceAndDrawsBoxes) {
  // The sink has to be in place before the font is changed, so that no line about the missing file
  // is missed.
  LogLines logs;
  eui::Font::reload_from("/nonexistent/font.ttf");
  auto c = canvas();
  auto t = rect(c, {0, 0}, {300, 100})->add_component<Text>();
  t->text = "AB C";
  eui::DrawList dl;
  eui::collect(dl, 1280, 720);
  // A second frame with the same missing font must not log again.
  eui::collect(dl, 1280, 720);
  // Without a face each visible character still gets a command, and the space gets none.
  EXPECT_EQ(dl.cmds.size(), 3u);
  int font_lines = 0;
  for (const auto& l : logs.lines) font_lines += l.find("/nonexistent/font.ttf") != std::string::npos;
  EXPECT_EQ(font_lines, 1);
  // The font is shared by the whole process, so one with a usable face is put back for the tests
  // that follow.
  eui::Font::reload_from("");
  EXPECT_TRUE(eui::Font::get().has_face());
}

// A key pressed for one frame of panel handling; true when the press is left for the game.
bool key(const char* name, const char* with = nullptr) {
  // The input state is global, so every key set down here is released again before returning.
  auto& in = engine::input_state();
  const input::Id id = input::id(name);
  if (with) in.set_down(input::id(with), true);
  in.set_down(id, true);
  eui::keyboard_step();
  // A panel uses up a key by clearing its press, so this is read after the panel's step and before
  // the frame ends, which would clear it anyway.
  const bool left = in.pressed(id);
  in.end_frame();
  in.set_down(id, false);
  if (with) in.set_down(input::id(with), false);
  // The second end_frame closes the frame of the release, so the next call with the same key
  // counts as a new press.
  in.end_frame();
  return left;
}

TEST_F(UiTest, ThePanelOnTopTakesReturnEscapeAndMovesAFocus) {
  engine::input_state().reset();
  auto low = canvas(0);
  auto menu = rect(low, {0, 0}, {800, 600});
  auto menu_panel = menu->add_component<Panel>();
  // y runs up in the data, so a and b form the top row, left then right, with c and then the
  // slider below.
  auto a = button(menu, {-100, 100}, {150, 60});
  auto b = button(menu, {100, 100}, {150, 60});
  auto c = button(menu, {0, -100}, {150, 60});
  auto slider_obj = rect(menu, {0, -200}, {300, 30});
  auto slider = slider_obj->add_component<Slider>();
  for (auto [btn, name] : {std::pair{a, "a"}, std::pair{b, "b"}, std::pair{c, "c"}})
    btn->onClick.calls.push_back(bound(recorder, "WithString", {ArgKind::String, 0, 0, name}));
  menu_panel->mainButton = c;
  eui::DrawList dl;
  eui::collect(dl, 1280, 720);
  EXPECT_TRUE(::mf::ui::panel_up());
  EXPECT_EQ(eui::top_panel(), menu_panel.get());

  // With nothing focused, Return presses the panel's main button, which records "string c".
  EXPECT_FALSE(key("Return")) << "a panel's Return is used up";
  EXPECT_TRUE(key("Escape")) << "no back button: Escape is the game's";
  EXPECT_EQ(eui::focused(), nullptr) << "no focus shows before a key moves it";
  // Reading order: a, b on the top row, c, then the slider; Tab and the arrows walk it and wrap.
  struct Step {
    const char* key;
    const char* with;
    const Selectable* focus;
  } steps[] = {{"Down", nullptr, a.get()},      {"Right", nullptr, b.get()}, {"Tab", nullptr, c.get()},
               {"Down", nullptr, slider.get()}, {"Tab", nullptr, a.get()},   {"Up", nullptr, slider.get()},
               {"Tab", "LeftShift", c.get()}};
  // The first key only brings up the focus, on a. The walk then wraps from the slider to a and
  // back, and Shift with Tab steps backwards.
  for (const Step& st : steps) {
    SCOPED_TRACE(st.key);
    EXPECT_FALSE(key(st.key, st.with));
    EXPECT_EQ(eui::focused(), st.focus);
  }
  key("Left");
  EXPECT_EQ(eui::focused(), b.get()) << "Left moves on from a button";
  key("Return");  // presses the focused button, not the main one
  // The two Down presses lead from b to c and on to the slider.
  key("Down");
  key("Down");
  key("Right");
  EXPECT_EQ(eui::focused(), slider.get());
  // The press moves the value a tenth of the 0 to 1 range and leaves the focus where it is.
  EXPECT_FLOAT_EQ(slider->value, 0.1f) << "Left and Right move a focused slider";

  // A dialog on a higher canvas takes the keys; the focus starts again there.
  auto high = canvas(5);
  auto dialog = rect(high, {0, 0}, {400, 300});
  auto no = button(dialog, {0, 0}, {150, 60});
  no->onClick.calls.push_back(bound(recorder, "WithString", {ArgKind::String, 0, 0, "no"}));
  // Escape presses the back button, so "no" is recorded below. This panel names no main button.
  dialog->add_component<Panel>()->backButton = no;
  eui::collect(dl, 1280, 720);
  EXPECT_FALSE(key("Escape"));
  EXPECT_EQ(eui::focused(), nullptr);
  dialog->set_active(false);
  // Hiding the dialog hands the keys back to the menu without any further call.
  EXPECT_EQ(eui::top_panel(), menu_panel.get());
  // Of two on one canvas, the one shown last.
  auto later = rect(low, {0, 0}, {100, 100});
  auto later_panel = later->add_component<Panel>();
  EXPECT_EQ(eui::top_panel(), later_panel.get());
  later->set_active(false);
  menu->set_active(false);
  EXPECT_FALSE(::mf::ui::panel_up());
  EXPECT_TRUE(key("Return")) << "no panel: keys are the game's";
  // The order shows who got each key: Return on the main button, Return on the focused b, and
  // Escape on the dialog.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"string c", "string b", "string no"}));
}

TEST_F(UiTest, HoverLightsTouchOnlyWaitsForATouchLockedWidgetsSayWhy) {
  auto c = canvas();
  auto b = button(c, {0, 0}, {100, 100});
  eui::DrawList dl;
  // Draws a new frame and returns the red of the first command covering the point, or 0 when
  // nothing is drawn there.
  auto colour_at = [&](vec2 p) {
    eui::collect(dl, 1280, 720);
    for (const auto& cmd : dl.cmds)
      if (cmd.pos.x <= p.x && cmd.pos.y <= p.y && cmd.pos.x + cmd.size.x >= p.x &&
          cmd.pos.y + cmd.size.y >= p.y)
        return cmd.color.r;
    return 0.0f;
  };
  const vec2 centre{640, 360};
  EXPECT_FLOAT_EQ(colour_at(centre), 1);
  eui::pointer_hover(centre);
  // One frame is drawn and its colour ignored, so that the hover can take hold before the check.
  colour_at(centre);
  // The image is white, so a lit button goes above 1.
  EXPECT_GT(colour_at(centre), 1) << "the pointer over a button lights it";
  eui::pointer_gone();
  EXPECT_FLOAT_EQ(colour_at(centre), 1);

  b->object().add_component<CanvasGroup>()->touchOnly = true;
  // Until a touch has been seen, a touchOnly group is neither drawn nor pressed, and the press is
  // left for the game.
  eui::set_touch_seen(false);
  EXPECT_FALSE(tap(centre)) << "hidden touch controls catch nothing";
  EXPECT_EQ(eui::click(*b), "hidden");
  eui::set_touch_seen(true);
  EXPECT_TRUE(tap(centre));
  EXPECT_EQ(eui::click(*b), "");

  auto locked = button(c, {300, 0}, {100, 100});
  locked->interactable = false;
  locked->lockedText = "Locked: win level 1 to open it";
  EXPECT_EQ(eui::notice_text(), "");
  // The locked button's centre is at x = 940. It runs no call, but the press brings up its text as
  // the notice.
  tap(centre + vec2(300, 0));
  EXPECT_EQ(eui::notice_text(), "Locked: win level 1 to open it");
  // y = 576 is four fifths of the way down, well clear of both buttons, which end at y = 410, so
  // any colour there comes from the notice.
  EXPECT_GT(colour_at({640, 576}), 0) << "the notice is drawn low in the middle";
}

}  // namespace
