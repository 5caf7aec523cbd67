// Layout, drawing and pointer input of the widget trees. One walk serves drawing and hit-testing:
// it lays every active widget out and records, in draw order, the graphics that catch presses.
#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/input_state.h"
#include "engine/core/journal.h"
#include "engine/ui/font.h"
#include "engine/ui/ui_backend.h"
#include "engine/ui/ui_driver.h"
#include "engine/ui/ui_engine.h"
#include "engine/ui/ui_internal.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/time.h"

namespace mf::engine::ui {

namespace {

// Further pointers still have their presses taken by the interface, but those presses start
// nothing.
constexpr int kMaxPointers = 10;
// Counted along one path down the tree, as visit() drops an object's tints after its children.
// Past the limit a graphic is drawn with its own colour.
constexpr int kMaxTints = 32;

// A laid-out rectangle, screen pixels, y down.
struct Box {
  float x = 0, y = 0, w = 0, h = 0;
  // Edges count as inside, so two touching boxes both contain a point on their border and the one
  // drawn later gets it.
  bool contains(vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

// Holds a plain pointer, so an item is meant for use right after the walk that recorded it.
struct HitItem {
  Graphic* graphic;
  Box box;
};

// One pointer held down on a widget. The target is tested before each use, because the slot can
// outlast it.
struct Press {
  bool used = false;
  int id = 0;
  Ref<Selectable> target;
};

// Text is kept as an offset into State::label_text, not as a view, because appending the next
// label may move the buffer.
struct LabelRec {
  mf::ui::Rect rect;
  std::size_t offset, length;
  mf::ui::LabelStyle style;
};

struct Tint {
  const Graphic* graphic;
  Color color;
};

struct State {
  std::vector<Canvas*> canvases, sorted;
  uint64_t canvas_counter = 0;
  std::vector<HitItem> items;
  int width = 1280, height = 720;
  Press presses[kMaxPointers];
  std::vector<LabelRec> labels;
  std::string label_text;
  // No real frame has this number, so labels count as stale until label() is first called.
  uint64_t label_frame = ~0ull;
  std::vector<std::unique_ptr<Texture>> sprite_textures;
  Texture white;
  // Panels shown, the pointer's hover and the keyboard focus.
  std::vector<Panel*> panels;
  uint64_t panel_counter = 0;
  bool hover_on = false;
  vec2 hover_pos{0, 0};
  Ref<Selectable> hover, focus;
  const Panel* focus_panel = nullptr;
  std::vector<Selectable*> nav;
  bool touch_seen = true;
  std::string notice;
  double notice_until = -1;
  State() {
    notice.reserve(256);
    panels.reserve(16);
    nav.reserve(64);
    items.reserve(256);
    sorted.reserve(16);
    labels.reserve(64);
    label_text.reserve(4096);
    white.width = white.height = 1;
    white.rgba = {255, 255, 255, 255};
    white.version = 1;
  }
};

// Built on first use, so a widget registered early finds the state ready.
State& st() {
  static State s;
  return s;
}

Color mul(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Everything a walk carries down the tree.
struct Walk {
  DrawList* out;  // null: layout and hit items only
  float scale;
  float screen_h;
  // Used as a stack: entries from tint_count up are leftovers and must not be read.
  Tint tints[kMaxTints];
  int tint_count = 0;
};

// Passed down by value, so a group affects its own object and descendants but not its siblings.
struct Inherited {
  float alpha = 1;
  bool blocks = true;
};

// With no output list this does nothing, which lets draw_image() run unchanged in walks made for
// hit-testing.
void push(Walk& w, const Box& b, vec2 uv0, vec2 uv1, Color c, uint32_t tex) {
  if (!w.out || b.w <= 0 || b.h <= 0 || c.a <= 0) return;
  DrawCmd cmd;
  cmd.pos = {b.x, b.y};
  cmd.size = {b.w, b.h};
  cmd.uv0 = uv0;
  cmd.uv1 = uv1;
  cmd.color = c;
  cmd.texture = tex;
  w.out->cmds.push_back(cmd);
}

// Rows of spans covering the part of `b` swept by the radial fill.
void push_radial(Walk& w, const Image& img, const Box& b, vec2 uv0, vec2 uv1, Color c, uint32_t tex) {
  const float fill = std::clamp(img.fillAmount, 0.0f, 1.0f);
  if (fill <= 0) return;
  if (fill >= 1) return push(w, b, uv0, uv1, c, tex);
  static const float kOrigin[4] = {-90, 0, 90, 180};  // bottom, right, top, left; y up
  const float origin = kOrigin[std::clamp(img.fillOrigin, 0, 3)] * 3.14159265f / 180;
  const float sweep = fill * 2 * 3.14159265f;
  const float end = img.fillClockwise ? origin - sweep : origin + sweep;
  const float cx = b.x + b.w * 0.5f, cy = b.y + b.h * 0.5f;
  auto inside = [&](float x, float y) {
    // y is flipped because screen y runs down while the angles run counter-clockwise with y up.
    // Dividing by the box size makes a quarter fill end at the middle of a side even when the box
    // isn't square.
    float a = std::atan2((cy - y) / b.h, (x - cx) / b.w);  // in the unit square, as the texture
    float d = img.fillClockwise ? origin - a : a - origin;
    // Brings the angle past the origin into one turn, since atan2 jumps by a full turn at the left
    // side and fmod keeps the sign.
    d = std::fmod(d, 2 * 3.14159265f);
    if (d < 0) d += 2 * 3.14159265f;
    return d <= sweep;
  };
  // About two pixels a row within limits: a box 40 high gets 20 rows, one 200 high gets 48 of
  // about 4.2 pixels.
  const int rows = std::clamp(static_cast<int>(b.h / 2), 4, 48);
  const float rh = b.h / static_cast<float>(rows);
  for (int r = 0; r < rows; ++r) {
    const float y0 = b.y + rh * static_cast<float>(r), yc = y0 + rh * 0.5f;
    const float dy = (cy - yc) / b.h;
    float xs[4] = {b.x, b.x, b.x, b.x + b.w};
    int n = 1;
    for (float a : {origin, end}) {
      const float s = std::sin(a);
      // A horizontal edge never crosses the row's centre line at a single point, and the division
      // below would blow up.
      if (std::fabs(s) < 1e-6f) continue;
      const float t = dy / s;
      // The crossing lies on the far side of the centre, where the ray doesn't go.
      if (t <= 0) continue;
      const float x = cx + t * std::cos(a) * b.w;
      if (x > b.x && x < b.x + b.w) xs[n++] = x;
    }
    xs[n++] = b.x + b.w;
    // With both edges crossing, xs holds four points and the inner two may come in either order;
    // the pieces below need them ascending.
    if (n == 4 && xs[2] < xs[1]) std::swap(xs[1], xs[2]);
    float run_start = -1;
    for (int i = 0; i + 1 < n; ++i) {
      const bool in = xs[i + 1] > xs[i] && inside((xs[i] + xs[i + 1]) * 0.5f, yc);
      if (in && run_start < 0) run_start = xs[i];
      const bool last = i + 2 == n;
      if (run_start >= 0 && (!in || last)) {
        const float run_end = in ? xs[i + 1] : xs[i];
        Box s{run_start, y0, run_end - run_start, rh};
        // Texture coordinates follow the span's place in the box, so the fill uncovers the picture
        // instead of squeezing it.
        const float fu0 = (s.x - b.x) / b.w, fu1 = (s.x + s.w - b.x) / b.w;
        const float fv0 = (s.y - b.y) / b.h, fv1 = (s.y + s.h - b.y) / b.h;
        push(w, s, {uv0.x + (uv1.x - uv0.x) * fu0, uv0.y + (uv1.y - uv0.y) * fv0},
             {uv0.x + (uv1.x - uv0.x) * fu1, uv0.y + (uv1.y - uv0.y) * fv1}, c, tex);
        run_start = -1;
      }
    }
  }
}

// Emits one quad for simple and straight fills, nine for sliced sprites and rows of spans for
// radial fills. Without a sprite the white texture gives a solid colour.
void draw_image(Walk& w, const Image& img, const Box& b, Color c) {
  uint32_t tex = kWhite;
  vec2 uv0{0, 0}, uv1{1, 1};
  const Sprite* sp = img.sprite.get();
  if (sp) tex = sp->texture, uv0 = sp->uv0, uv1 = sp->uv1;
  if (img.type == Filled) {
    const float f = std::clamp(img.fillAmount, 0.0f, 1.0f);
    const vec2 d = uv1 - uv0;
    if (img.fillMethod == Horizontal) {
      // Origin 1 keeps the right end. A box 200 wide at fill 0.25 gives 50 pixels starting at x +
      // 150, with u starting three quarters along, so box and texture are cut alike.
      if (img.fillOrigin == 1)
        return push(w, {b.x + b.w * (1 - f), b.y, b.w * f, b.h}, {uv0.x + d.x * (1 - f), uv0.y}, uv1, c, tex);
      return push(w, {b.x, b.y, b.w * f, b.h}, uv0, {uv0.x + d.x * f, uv1.y}, c, tex);
    }
    if (img.fillMethod == Vertical) {
      // Origin 1 fills down from the top; otherwise the fill rises from the bottom, so both the
      // box and v start at 1 - f.
      if (img.fillOrigin == 1)
        return push(w, {b.x, b.y, b.w, b.h * f}, uv0, {uv1.x, uv0.y + d.y * f}, c, tex);
      return push(w, {b.x, b.y + b.h * (1 - f), b.w, b.h * f}, {uv0.x, uv0.y + d.y * (1 - f)}, uv1, c, tex);
    }
    return push_radial(w, img, b, uv0, uv1, c, tex);
  }
  // A sliced image without a sprite, or with a zero sprite size, falls through to the stretched
  // quad, as the border fractions below divide by that size.
  if (img.type == Sliced && sp && sp->size.x > 0 && sp->size.y > 0) {
    // Nine patches: corners keep their size (scaled with the canvas), edges and middle stretch.
    const float l = std::min(sp->border.x * w.scale, b.w * 0.5f),
                r = std::min(sp->border.z * w.scale, b.w * 0.5f);
    // Borders are stored as left, bottom, right, top, so w is the top one. Each is held to half
    // the box so that opposite corners can't overlap in a small widget.
    const float t = std::min(sp->border.w * w.scale, b.h * 0.5f),
                bo = std::min(sp->border.y * w.scale, b.h * 0.5f);
    const vec2 d = uv1 - uv0;
    const float xs[4] = {b.x, b.x + l, b.x + b.w - r, b.x + b.w};
    const float ys[4] = {b.y, b.y + t, b.y + b.h - bo, b.y + b.h};
    // Borders as a share of the sprite: 10 pixels of a sprite 40 wide is a quarter of its u range,
    // whatever size the corner has on screen.
    const float us[4] = {uv0.x, uv0.x + d.x * sp->border.x / sp->size.x,
                         uv1.x - d.x * sp->border.z / sp->size.x, uv1.x};
    const float vs[4] = {uv0.y, uv0.y + d.y * sp->border.w / sp->size.y,
                         uv1.y - d.y * sp->border.y / sp->size.y, uv1.y};
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) {
        push(w, {xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]},
             c, tex);
      }
    }
    return;
  }
  push(w, b, uv0, uv1, c, tex);
}

void draw_text(DrawList& out, std::string_view text, const Box& b, float px, int alignment, bool wrap,
               float spacing, Color c, vec4 clip) {
  if (c.a <= 0 || text.empty()) return;
  append_text(out, text, TextBox{b.x, b.y, b.w, b.h}, px, alignment, wrap, spacing, c, clip);
}

// The largest size in [minSize, maxSize] (canvas units) whose lines fit the box.
int best_fit_size(const Text& t, const Box& b, float scale) {
  // Guards against a minimum below 1 and a maximum below the minimum.
  int lo = std::max(1, t.minSize), hi = std::max(lo, t.maxSize);
  auto fits = [&](int size) {
    const float px = static_cast<float>(size) * scale;
    bool wide = false;
    TextBox box{b.x, b.y, b.w, b.h};
    // A layout run that draws nothing: the height comes back as the result and the callback notes
    // any glyph past the right edge. Half a pixel of slack absorbs rounding.
    float h = layout_text(t.text, box, px, UpperLeft, t.wrapping, t.lineSpacing,
                          [&](const Glyph& g, float x, float, float s) {
                            if (x + g.x1 * s > b.x + b.w + 0.5f) wide = true;
                          });
    return h <= b.h + 0.5f && !wide;
  };
  if (fits(hi)) return hi;
  // Bisection in which hi is known not to fit. From 10 to 20 it tries 15 after 20 failed, then 17
  // or 12, until the two are neighbours. If nothing fits, the minimum size comes back untested and
  // the text overflows.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    (fits(mid) ? lo : hi) = mid;
  }
  return lo;
}

// Searches from the newest entry, so a widget deeper in the tree, or a toggle's on/off tint,
// overrides an earlier tint of the same graphic. White leaves the colour as it is.
Color tint_for(const Walk& w, const Graphic* g) {
  for (int i = w.tint_count - 1; i >= 0; --i) {
    if (w.tints[i].graphic == g) return w.tints[i].color;
  }
  return {1, 1, 1, 1};
}

// Example at scale 1 in a 1280 by 720 parent: anchors and pivot at 0.5, sizeDelta 200 by 100 and
// anchoredPosition (0, 50) put the pivot at (640, 310) and the box at (540, 260).
Box place(const UiRect& r, const Box& parent, float scale) {
  // Anchors and offsets are y up from the parent's bottom left; the box is y down.
  const float px0 = parent.x + parent.w * r.anchorMin.x, px1 = parent.x + parent.w * r.anchorMax.x;
  const float bottom = parent.y + parent.h;
  const float py0 = bottom - parent.h * r.anchorMin.y, py1 = bottom - parent.h * r.anchorMax.y;  // py1 <= py0
  // sizeDelta is added to the span between the anchors: with equal anchors it is the whole size,
  // with spread ones a negative value insets the box.
  const float w = (px1 - px0) + r.sizeDelta.x * scale;
  const float h = (py0 - py1) + r.sizeDelta.y * scale;
  const float pivot_x = px0 + (px1 - px0) * r.pivot.x + r.anchoredPosition.x * scale;
  const float pivot_y = py0 - (py0 - py1) * r.pivot.y - r.anchoredPosition.y * scale;
  return {pivot_x - w * r.pivot.x, pivot_y - h * (1 - r.pivot.y), w, h};
}

// Moves anchors, not pixels, so it must run before the fill and handle are placed; visit() calls
// it before going down to the children. For RightToLeft at 0.3 the fill spans 0.7 to 1 and the
// handle sits at 0.7.
void follow_value(Slider& s) {
  const float t = s.normalized_value();
  const bool vertical = s.direction == BottomToTop || s.direction == TopToBottom;
  const bool reverse = s.direction == RightToLeft || s.direction == TopToBottom;
  const int axis = vertical ? 1 : 0;
  if (UiRect* f = s.fillRect.get()) {
    f->anchorMin[axis] = reverse ? 1 - t : 0;
    f->anchorMax[axis] = reverse ? 1 : t;
  }
  if (UiRect* h = s.handleRect.get()) h->anchorMin[axis] = h->anchorMax[axis] = reverse ? 1 - t : t;
}

// Goes over the components three times: rectangle and groups, then tints, then graphics. This way
// the order of components on an object doesn't decide whether a graphic sees its box, alpha or
// tint.
void visit(Walk& w, GameObject& o, const Box& parent, Inherited in, bool root) {
  if (!o.active_in_hierarchy()) return;
  UiRect* rect = nullptr;
  const auto& comps = o.components();
  for (const auto& ref : comps) {
    Component* c = ref.get();
    if (c->destroyed()) continue;
    if (auto* r = as<UiRect>(c)) rect = r;
    if (auto* g = as<CanvasGroup>(c); g && g->enabled()) {
      // Leaves out the whole subtree: nothing is drawn, nothing catches presses, and the screen
      // rectangles keep their last values.
      if (g->touchOnly && !st().touch_seen) return;
      // Nested groups multiply, so 0.5 inside 0.5 gives 0.25. Once a group stops blocking presses,
      // a group below can't turn that back on.
      in.alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
      in.blocks = in.blocks && g->blocksRaycasts;
    }
  }
  Box box = parent;
  if (rect && root) {
    UiAccess::rect(*rect) = {box.x, box.y, box.w, box.h};  // a canvas covers the screen
  } else if (rect) {
    box = place(*rect, parent, w.scale);
    // Local scale about the pivot, as for pulsing icons.
    const vec3 s = o.transform().local_scale();
    if (s.x != 1 || s.y != 1) {
      const float pvx = box.x + box.w * rect->pivot.x, pvy = box.y + box.h * (1 - rect->pivot.y);
      // With the pivot at 0.5 and a scale of 1.5, a box at x 100 and 200 wide becomes one at 50
      // and 300 wide. Children are anchored in the scaled box, but their own sizeDelta and offsets
      // still use only the canvas scale.
      box = {pvx + (box.x - pvx) * s.x, pvy + (box.y - pvy) * s.y, box.w * s.x, box.h * s.y};
    }
    UiAccess::rect(*rect) = {box.x, box.y, box.w, box.h};
  }
  // Restored at the end, so tints set here reach this object's graphics and those below it, not
  // its siblings.
  const int tints_before = w.tint_count;
  for (const auto& ref : comps) {
    Component* c = ref.get();
    if (c->destroyed() || !c->enabled()) continue;
    if (auto* sel = as<Selectable>(c)) {
      if (auto* sl = as<Slider>(c)) follow_value(*sl);
      if (sel->targetGraphic.get() && w.tint_count < kMaxTints) {
        const bool lit = sel == st().hover.get() || sel == st().focus.get();
        // The first match wins: disabled, then pressed, then hovered or focused.
        const Color tint = !sel->interactable_in_hierarchy() ? sel->disabledColor
                           : sel->pressed()                  ? sel->pressedColor
                           : lit                             ? sel->highlightedColor
                                                             : sel->normalColor;
        w.tints[w.tint_count++] = {sel->targetGraphic.get(), tint};
      }
      if (auto* tg = as<Toggle>(c); tg && tg->graphic.get() && w.tint_count < kMaxTints) {
        // Pushed after the toggle's own tint, so it wins if both name the same graphic. Alpha 0
        // hides the mark while the toggle is off.
        w.tints[w.tint_count++] = {tg->graphic.get(), Color{1, 1, 1, tg->isOn ? 1.0f : 0.0f}};
      }
    }
  }
  for (const auto& ref : comps) {
    Component* c = ref.get();
    if (c->destroyed() || !c->enabled()) continue;
    auto* g = as<Graphic>(c);
    if (!g) continue;
    Color col = mul(g->color, tint_for(w, g));
    col.a *= in.alpha;
    if (auto* img = as<Image>(c)) {
      draw_image(w, *img, box, col);
    } else if (auto* t = as<Text>(c); t && w.out) {
      // Text is measured only when drawing, since the hit item below needs just the box.
      const int size = t->bestFit ? best_fit_size(*t, box, w.scale) : t->fontSize;
      draw_text(*w.out, t->text, box, static_cast<float>(size) * w.scale, t->alignment, t->wrapping,
                t->lineSpacing, col, {0, 0, 0, 0});
    }
    // Colour plays no part here: a fully transparent graphic still catches presses if it is a
    // raycast target.
    if (g->raycastTarget && in.blocks) st().items.push_back({g, box});
  }
  if (w.out && st().focus && &st().focus->object() == &o) {
    // The keyboard focus: a frame around the widget, over its own graphics.
    const float t = std::max(2.0f, 3 * w.scale);
    const Color c{1, 0.85f, 0.3f, in.alpha};
    // The strips lie outside the box; the top and bottom ones are longer by t at both ends to fill
    // the corners. The children are visited later and can cover them.
    push(w, {box.x - t, box.y - t, box.w + 2 * t, t}, {0, 0}, {1, 1}, c, kWhite);
    push(w, {box.x - t, box.y + box.h, box.w + 2 * t, t}, {0, 0}, {1, 1}, c, kWhite);
    push(w, {box.x - t, box.y, t, box.h}, {0, 0}, {1, 1}, c, kWhite);
    push(w, {box.x + box.w, box.y, t, box.h}, {0, 0}, {1, 1}, c, kWhite);
  }
  const auto& kids = o.children();
  // Children come after the object's own graphics and in order, so later siblings lie on top both
  // on screen and for presses.
  for (std::size_t i = 0; i < kids.size(); ++i) visit(w, *kids[i], box, in, false);
  w.tint_count = tints_before;
}

// A canvas below another enabled one is reached through the outer canvas's walk; starting from it
// as well would draw it twice.
bool nested(const Canvas& c) {
  for (GameObject* p = c.object().parent_ptr(); p; p = p->parent_ptr()) {
    for (const auto& comp : p->components()) {
      if (auto* other = as<Canvas>(comp.get()); other && other->enabled() && !other->destroyed()) return true;
    }
  }
  return false;
}

// Lays out every canvas; fills `out` when given. Hit items are rebuilt either way.
void walk_all(DrawList* out) {
  State& s = st();
  s.items.clear();
  s.sorted.assign(s.canvases.begin(), s.canvases.end());
  // Insertion sort: stable, and no scratch buffer (stable_sort allocates one).
  auto before = [](const Canvas* a, const Canvas* b) {
    // Lower sortOrder is drawn first and so lies underneath; equal ones go by order().
    return a->sortOrder != b->sortOrder ? a->sortOrder < b->sortOrder : a->order() < b->order();
  };
  for (std::size_t i = 1; i < s.sorted.size(); ++i) {
    for (std::size_t j = i; j > 0 && before(s.sorted[j], s.sorted[j - 1]); --j)
      std::swap(s.sorted[j], s.sorted[j - 1]);
  }
  Walk w;
  w.out = out;
  w.screen_h = static_cast<float>(s.height);
  for (Canvas* c : s.sorted) {
    if (!c->is_active_and_enabled() || nested(*c)) continue;
    // Taken once per outermost canvas, so a nested canvas is laid out with the scale of the one
    // around it.
    w.scale = c->scale_for(s.width, s.height);
    w.tint_count = 0;
    visit(w, c->object(), Box{0, 0, static_cast<float>(s.width), static_cast<float>(s.height)}, Inherited{},
          true);
  }
}

// The first selectable from the hit graphic up to its canvas: the widget a press is for.
Selectable* handler_of(Graphic* g) {
  for (GameObject* o = &g->object(); o; o = o->parent_ptr()) {
    for (const auto& ref : o->components()) {
      // A widget that can't be used right now is still returned, so that it takes the press
      // instead of a selectable further up. Callers test interactable_in_hierarchy() themselves.
      if (auto* sel = as<Selectable>(ref.get()); sel && sel->enabled() && !sel->destroyed()) return sel;
    }
    for (const auto& ref : o->components()) {
      // Checked after the selectables, so one that sits on the canvas object itself is still
      // found.
      if (as<Canvas>(ref.get())) return nullptr;
    }
  }
  return nullptr;
}

// Top-down: the last drawn graphic under p takes it. Returns false when nothing is there.
bool hit(vec2 p, Selectable*& handler) {
  // Lays everything out again so that the test uses the tree as it is now, not as it was last
  // drawn. True with a null handler means a graphic was hit that belongs to no widget.
  walk_all(nullptr);
  const auto& items = st().items;
  for (std::size_t i = items.size(); i-- > 0;) {
    if (items[i].box.contains(p)) {
      handler = handler_of(items[i].graphic);
      return true;
    }
  }
  handler = nullptr;
  return false;
}

Press* slot(int id) {
  for (auto& p : st().presses)
    if (p.used && p.id == id) return &p;
  return nullptr;
}

// Maps the pointer to 0..1 along the slider, where z and w of the rectangle are width and height.
// With x 100 and width 200, a pointer at 150 gives 0.25, or 0.75 for RightToLeft. A pointer
// outside the box gives values beyond 0..1.
void drag(Slider& s, vec2 p) {
  const vec4 r = s.get_component<UiRect>() ? s.get_component<UiRect>()->screen_rect() : vec4(0);
  if (r.z <= 0 || r.w <= 0) return;
  float t = 0;
  switch (s.direction) {
    case RightToLeft:
      t = 1 - (p.x - r.x) / r.z;
      break;
    case BottomToTop:
      t = 1 - (p.y - r.y) / r.w;
      break;
    case TopToBottom:
      t = (p.y - r.y) / r.w;
      break;
    default:
      t = (p.x - r.x) / r.z;
      break;
  }
  s.set_normalized_value(t);
}

}  // namespace

uint64_t next_canvas_order() { return ++st().canvas_counter; }
// A second registration is ignored, since a canvas listed twice would be walked twice.
void add_canvas(Canvas* c) {
  auto& v = st().canvases;
  if (std::find(v.begin(), v.end(), c) == v.end()) v.push_back(c);
}
void remove_canvas(Canvas* c) {
  auto& v = st().canvases;
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
}

void set_screen_size(int width, int height) {
  // At least one pixel each way, so later layout doesn't work with a zero or negative screen.
  st().width = std::max(1, width);
  st().height = std::max(1, height);
}
vec2 screen_size() { return {static_cast<float>(st().width), static_cast<float>(st().height)}; }

namespace {
constexpr double kNoticeSeconds = 3;

// Low in the middle, clear of the banners at the top and bottom corners and of the panels' buttons.
void draw_notice(DrawList& out) {
  // Goes straight into the draw list after the canvases, so it lies over them, and records no hit
  // item, so presses pass through it.
  State& s = st();
  if (s.notice.empty() || time::realtime() > s.notice_until) return;
  const float sw = static_cast<float>(s.width), sh = static_cast<float>(s.height);
  // Sized for 1280 by 720 and scaled by the tighter side: at 1920 by 1080 k is 1.5 and the box is
  // 1140 by 96, centred at four fifths of the height.
  const float k = std::min(sw / 1280, sh / 720);
  const float w = std::min(sw - 20 * k, 760 * k), h = 64 * k;
  const Box b{(sw - w) * 0.5f, sh * 0.8f - h * 0.5f, w, h};
  DrawCmd cmd;
  cmd.pos = {b.x, b.y};
  cmd.size = {b.w, b.h};
  cmd.uv0 = {0, 0};
  cmd.uv1 = {1, 1};
  cmd.color = {0.05f, 0.03f, 0.03f, 0.9f};
  cmd.texture = kWhite;
  out.cmds.push_back(cmd);
  draw_text(out, s.notice, {b.x + 12 * k, b.y, b.w - 24 * k, b.h}, 24 * k, MiddleCenter, true, 1,
            {1, 0.85f, 0.55f, 1}, {b.x, b.y, b.w, b.h});
}
}  // namespace

void set_touch_seen(bool seen) { st().touch_seen = seen; }
bool touch_seen() { return st().touch_seen; }
// The view points into the stored notice, so it holds only until the next notice or reset().
std::string_view notice_text() {
  const State& s = st();
  return time::realtime() > s.notice_until ? std::string_view() : std::string_view(s.notice);
}

// The size is set before the walk because layout reads it, and hover is looked up after it because
// that needs fresh hit items. Notice and labels are appended last, on top of the widgets.
void collect(DrawList& out, int width, int height) {
  out.clear();
  set_screen_size(width, height);
  walk_all(&out);
  State& s = st();
  // What the free pointer is over, lit from the next frame on.
  Selectable* over = nullptr;
  if (s.hover_on) {
    for (std::size_t i = s.items.size(); i-- > 0;) {
      if (!s.items[i].box.contains(s.hover_pos)) continue;
      over = handler_of(s.items[i].graphic);
      break;
    }
  }
  if (over != s.hover.get()) s.hover = over ? over->self<Selectable>() : Ref<Selectable>{};
  draw_notice(out);
  // Labels last one frame: if label() wasn't called in this one, the old records are not drawn.
  if (s.label_frame != time::frame_count()) return;
  for (const LabelRec& l : s.labels) {
    const Box b{l.rect.x, l.rect.y, l.rect.width, l.rect.height};
    draw_text(out, std::string_view(s.label_text).substr(l.offset, l.length), b,
              static_cast<float>(l.style.fontSize), l.style.alignment, l.style.wrap, 1, l.style.color,
              {b.x, b.y, b.w, b.h});
  }
}

const Texture* texture(uint32_t id) {
  if (id == kWhite) return &st().white;
  if (id == kFontAtlas) return &Font::get().atlas();
  const auto& t = st().sprite_textures;
  // For an id below kFirstSprite the unsigned subtraction wraps to a huge number, so the bounds
  // test turns it away as well.
  return id - kFirstSprite < t.size() ? t[id - kFirstSprite].get() : nullptr;
}

// One past the highest id, counting the built-in ones below kFirstSprite.
uint32_t texture_count() { return kFirstSprite + static_cast<uint32_t>(st().sprite_textures.size()); }

bool pointer_down(int pointer_id, vec2 pos) {
  // Recorded before any early return, so presses that miss the interface are in the journal too.
  journal::pointer(journal::Pointer::Down, pointer_id, pos);
  Selectable* h = nullptr;
  // False tells the caller that no graphic was under the pointer; anything else counts as taken,
  // even if no widget reacts.
  if (!hit(pos, h)) return false;
  if (h && !h->interactable_in_hierarchy() && !h->lockedText.empty() && !slot(pointer_id))
    mf::ui::notice(h->lockedText);
  // A pointer that already holds a widget can't start a second press.
  if (!h || !h->interactable_in_hierarchy() || slot(pointer_id)) return true;
  for (auto& p : st().presses) {
    if (p.used) continue;
    p = {true, pointer_id, h->self<Selectable>()};
    UiAccess::pressed(*h) = true;
    UiAccess::press_at(*h) = pos;
    // The slider jumps to the pressed position at once; hit() has just refreshed the rectangle
    // that drag() reads.
    if (auto* s = as<Slider>(h)) drag(*s, pos);
    break;
  }
  return true;
}

bool pointer_move(int pointer_id, vec2 pos) {
  journal::pointer(journal::Pointer::Move, pointer_id, pos);
  Press* p = slot(pointer_id);
  if (!p) return false;
  // The press follows the widget it began on, even when the pointer has left its box.
  if (p->target) UiAccess::press_at(*p->target) = pos;
  if (p->target && p->target->interactable_in_hierarchy()) {
    if (auto* s = as<Slider>(p->target.get())) drag(*s, pos);
  }
  return true;
}

bool pointer_up(int pointer_id, vec2 pos) {
  journal::pointer(journal::Pointer::Up, pointer_id, pos);
  Press* p = slot(pointer_id);
  Selectable* h = nullptr;
  // Done before the slot is checked, so a pointer without a press still learns whether it was let
  // go over the interface.
  const bool took = hit(pos, h);
  if (!p) return took;
  // The slot is freed and the pressed flag cleared before press() or set_is_on() runs, so code
  // they call finds the press already over.
  Ref<Selectable> target = std::move(p->target);
  *p = Press{};
  if (!target) return true;
  UiAccess::pressed(*target) = false;
  // A press counts when released over the widget it began on, still usable.
  if (h == target.get() && target->interactable_in_hierarchy()) {
    if (auto* b = as<Button>(h)) b->press();
    if (auto* t = as<Toggle>(h)) t->set_is_on(!t->isOn);
  }
  return true;
}

// ---------------------------------------------------------------- panels and keys

void add_panel(Panel* p) {
  auto& v = st().panels;
  if (std::find(v.begin(), v.end(), p) == v.end()) v.push_back(p);
}
void remove_panel(Panel* p) {
  auto& v = st().panels;
  v.erase(std::remove(v.begin(), v.end(), p), v.end());
}
uint64_t next_panel_order() { return ++st().panel_counter; }

namespace {

// The outermost enabled canvas above the object: its sortOrder ranks the panel.
const Canvas* root_canvas(const GameObject& object) {
  const Canvas* found = nullptr;
  for (const GameObject* o = &object; o; o = o->parent_ptr()) {
    for (const auto& c : o->components()) {
      // Keeps going to the top instead of stopping at the first match, so the last one found is
      // the outermost.
      if (auto* cv = as<Canvas>(c.get()); cv && cv->is_active_and_enabled()) found = cv;
    }
  }
  return found;
}

// An object counts as under itself.
bool under(const GameObject& object, const GameObject& root) {
  for (const GameObject* o = &object; o; o = o->parent_ptr())
    if (o == &root) return true;
  return false;
}

bool can_use(const Selectable* s) { return s && !s->destroyed() && usable(*s).empty(); }

// Gathers the widgets the keyboard can reach. Ones without an area are left out, and the
// rectangles are those of the last walk.
void collect_nav(GameObject& o, std::vector<Selectable*>& out) {
  if (!o.active_in_hierarchy()) return;
  for (const auto& ref : o.components()) {
    auto* sel = as<Selectable>(ref.get());
    if (!sel || !sel->enabled() || !sel->interactable_in_hierarchy()) continue;
    const UiRect* r = sel->get_component<UiRect>().get();
    if (r && r->screen_rect().z > 0 && r->screen_rect().w > 0) out.push_back(sel);
  }
  for (const auto& kid : o.children()) collect_nav(*kid, out);
}

// Reading order: rows from the top, left to right within a row.
bool reads_before(const Selectable* a, const Selectable* b) {
  // Relies on collect_nav() having let in only widgets that have a UiRect.
  const vec4 ra = a->get_component<UiRect>()->screen_rect(), rb = b->get_component<UiRect>()->screen_rect();
  const float ya = ra.y + ra.w * 0.5f, yb = rb.y + rb.w * 0.5f;
  // Two widgets share a row when their centres differ by at most half the smaller height: for
  // heights 40 and 60, up to 20 pixels.
  if (std::fabs(ya - yb) > 0.5f * std::min(ra.w, rb.w)) return ya < yb;
  return ra.x < rb.x;
}

void move_focus(Panel& p, int step) {
  State& s = st();
  s.nav.clear();
  collect_nav(p.object(), s.nav);
  // Insertion sort: the order need not be strict, and small lists want no scratch buffer.
  for (std::size_t i = 1; i < s.nav.size(); ++i) {
    for (std::size_t j = i; j > 0 && reads_before(s.nav[j], s.nav[j - 1]); --j)
      std::swap(s.nav[j], s.nav[j - 1]);
  }
  if (s.nav.empty()) {
    s.focus = {};
    return;
  }
  const auto n = static_cast<long>(s.nav.size());
  const auto at = std::find(s.nav.begin(), s.nav.end(), s.focus.get());
  // With nothing focused, a step forward starts at the first widget and a step back at the last.
  long next = step > 0 ? 0 : n - 1;
  // Adding n keeps the sum from going negative: from index 0 of 4, a step of -1 gives 3.
  if (at != s.nav.end()) next = ((at - s.nav.begin()) + step + n) % n;
  s.focus = s.nav[static_cast<std::size_t>(next)]->self<Selectable>();
}

void activate(Selectable& sel) {
  if (auto* b = as<Button>(&sel)) b->press();
  if (auto* t = as<Toggle>(&sel)) t->set_is_on(!t->isOn);
}

struct Keys {
  input::Id ret, submit, esc, cancel, tab, up, down, left, right, lshift, rshift;
};

// Names are looked up on the first call and those ids are kept from then on.
const Keys& keys() {
  static const Keys k = [] {
    Keys out{};
    const auto& in = input_state();
    in.lookup("Return", out.ret);
    in.lookup("Submit", out.submit);
    in.lookup("Escape", out.esc);
    in.lookup("Cancel", out.cancel);
    in.lookup("Tab", out.tab);
    in.lookup("Up", out.up);
    in.lookup("Down", out.down);
    in.lookup("Left", out.left);
    in.lookup("Right", out.right);
    in.lookup("LeftShift", out.lshift);
    in.lookup("RightShift", out.rshift);
    return out;
  }();
  return k;
}

// Takes a press if it happened this frame.
bool take(InputState& in, input::Id key) {
  if (!in.pressed(key)) return false;
  in.consume(key);
  return true;
}

}  // namespace

// Picks the panel that gets the keys: the highest sortOrder of the outermost canvas, then the
// highest order(). Panels that are inactive, faded out fully or under no enabled canvas don't take
// part.
Panel* top_panel() {
  Panel* best = nullptr;
  int best_sort = 0;
  for (Panel* p : st().panels) {
    if (!p->is_active_and_enabled() || group_alpha(p->object()) <= 0) continue;
    const Canvas* c = root_canvas(p->object());
    if (!c) continue;
    if (!best || c->sortOrder > best_sort || (c->sortOrder == best_sort && p->order() > best->order())) {
      best = p;
      best_sort = c->sortOrder;
    }
  }
  return best;
}

Selectable* focused() { return st().focus.get(); }

// Runs the keys against the top panel: stale focus is dropped first, then focus or slider moves,
// then Return or Escape. Return therefore acts on a widget focused in the same frame.
void keyboard_step() {
  State& s = st();
  Panel* p = top_panel();
  if (p != s.focus_panel) {
    s.focus = {};
    s.focus_panel = p;
    // Which screen waits for the player, for the log (and the desktop tests that read it).
    if (p)
      log::info(str("panel: ", p->object().path(), " is up"));
    else
      log::info("panel: none is up");
  }
  if (!p) return;
  // The focused widget may have been disabled or moved out of the panel since the last step.
  if (s.focus && (!can_use(s.focus.get()) || !under(s.focus->object(), p->object()))) s.focus = {};
  auto& in = input_state();
  const Keys& k = keys();
  const bool shift = in.held(k.lshift) || in.held(k.rshift);
  int step = 0;
  // All of these are taken even if several come in one frame; the last one decides, so Down beats
  // Up and Up beats Tab.
  if (take(in, k.tab)) step = shift ? -1 : 1;
  if (take(in, k.up)) step = -1;
  if (take(in, k.down)) step = 1;
  const bool left = take(in, k.left), right = take(in, k.right);
  // Left and right together cancel out. On a focused slider they change the value, by 1 for whole
  // numbers or a tenth of the range, and elsewhere they move the focus.
  if (left != right) {
    if (auto* sl = as<Slider>(s.focus.get())) {
      const float range = sl->maxValue - sl->minValue;
      const float by = sl->wholeNumbers ? 1.0f : range / 10;
      sl->set_value(sl->value + (right ? by : -by));
    } else {
      step = right ? 1 : -1;
    }
  }
  if (step != 0) move_focus(*p, step);
  if (take(in, k.ret)) {
    // Submit is consumed along with Return, so one key press isn't acted on twice.
    in.consume(k.submit);
    if (can_use(s.focus.get())) {
      // A usable focused widget takes Return even if it is a slider, where nothing happens; the
      // main button answers only without one.
      activate(*s.focus);
    } else if (Button* main = p->mainButton.get(); can_use(main)) {
      main->press();
    }
  } else if (Button* back = p->backButton.get(); can_use(back) && take(in, k.esc)) {
    // Reached only with a usable back button; otherwise Escape is not taken and stays for other
    // readers.
    in.consume(k.cancel);
    back->press();
  }
}

std::size_t label_count() { return st().label_frame == time::frame_count() ? st().labels.size() : 0; }

LabelView label_at(std::size_t i) {
  const State& s = st();
  // at() throws for an index past the end. The text returned is a view that the next label() call
  // may invalidate.
  const LabelRec& l = s.labels.at(i);
  return {l.rect, std::string_view(s.label_text).substr(l.offset, l.length)};
}

Ref<Sprite> make_sprite(std::string name, int width, int height, std::vector<uint8_t> rgba, vec4 border) {
  auto tex = std::make_unique<Texture>();
  tex->width = width;
  tex->height = height;
  tex->rgba = std::move(rgba);
  tex->version = 1;
  auto& list = st().sprite_textures;
  auto sp = std::make_shared<Sprite>();
  sp->set_name(std::move(name));
  // The id is the index the texture is about to get, so it must be worked out before the push_back
  // below.
  sp->texture = kFirstSprite + static_cast<uint32_t>(list.size());
  sp->size = {static_cast<float>(width), static_cast<float>(height)};
  sp->border = border;
  list.push_back(std::move(tex));
  Ref<Sprite> ref(sp);
  assets::add(Sprite::kAssetKind, ref);
  return ref;
}

void pointer_hover(vec2 pos) {
  journal::pointer(journal::Pointer::Hover, 0, pos);
  st().hover_on = true;
  // Only stored here; collect() finds the widget under it.
  st().hover_pos = pos;
}

void pointer_gone() {
  journal::pointer(journal::Pointer::Gone, 0, vec2(0));
  st().hover_on = false;
  st().hover = {};
}

// Forgets widgets, input, notice and labels. Sprite textures stay, so ids held by sprites remain
// valid, and the order counters run on.
void reset() {
  State& s = st();
  s.panels.clear();
  s.touch_seen = true;
  s.notice.clear();
  s.notice_until = -1;
  s.hover_on = false;
  s.hover = {};
  s.focus = {};
  s.focus_panel = nullptr;
  s.canvases.clear();
  s.items.clear();
  for (auto& p : s.presses) p = Press{};
  s.labels.clear();
  s.label_text.clear();
  s.label_frame = ~0ull;
}

}  // namespace mf::engine::ui

namespace mf::ui {

bool panel_up() { return engine::ui::top_panel() != nullptr; }

void notice(std::string_view text) {
  auto& s = engine::ui::st();
  // Replaces a notice still showing and starts its time afresh.
  s.notice.assign(text);
  s.notice_until = time::realtime() + engine::ui::kNoticeSeconds;
  log::info(str("notice: ", text));
}

void label(const Rect& rect, std::string_view text, const LabelStyle& style) {
  auto& s = engine::ui::st();
  const uint64_t frame = time::frame_count();
  // The first label of a frame throws away those of the frame before.
  if (s.label_frame != frame) {
    s.labels.clear();
    s.label_text.clear();
    s.label_frame = frame;
  }
  // The record goes in before the text is appended, as the current size is its offset: "HP" then
  // "Gold" give offsets 0 and 2.
  s.labels.push_back({rect, s.label_text.size(), text.size(), style});
  s.label_text.append(text);
}

}  // namespace mf::ui
