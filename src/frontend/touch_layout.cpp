/*
 * Computes where each touch control goes and moves its objects there. controls() is the table of
 * shipped places, place turns a stored place into a box that fits the canvas, and stored_at goes
 * the other way, from a centre to what is stored. A Placer must first take its objects, recording
 * their shipped geometry, and can then apply any number of boxes, each worked out from that
 * record. Lengths are canvas units, and centres are offsets from an anchor corner.
 */
#include "frontend/touch_layout.h"

#include <algorithm>
#include <cmath>

namespace mf::touch_layout {

namespace {

constexpr Color kRed{0.9f, 0.25f, 0.15f, 0.8f};
constexpr Color kGrey{0.3f, 0.3f, 0.35f, 0.8f};
constexpr vec2 kLeft(0, 0), kRight(1, 0);
// place and stored_at both clamp to this range, so a stored scale outside it is also corrected
// when it is used.
constexpr float kMinScale = 0.5f, kMaxScale = 2;

// Only collects, depth first, the rects and texts of all descendants. The object itself is left
// out, since Placer::apply sets its rect separately.
void scale_below(GameObject& o, std::vector<Ref<UiRect>>& rects, std::vector<Ref<Text>>& texts) {
  for (const auto& child : o.children()) {
    if (auto r = child->get_component<UiRect>()) rects.push_back(r);
    if (auto t = child->get_component<Text>()) texts.push_back(t);
    scale_below(*child, rects, texts);
  }
}

}  // namespace

const std::array<Control, options::kTouchControls>& controls() {
  // As Hud.json's ControlPanel places them (a unit test holds the two together).
  static const std::array<Control, options::kTouchControls> kControls = {{
      {options::TouchJoystick,
       "JOYSTICK",
       {{"Joystick", kLeft, {170, 170}, {220, 220}, "circle", {1, 1, 1, 0.18f}, "", 0}}},
      {options::TouchFire,
       "FIRE",
       {{"Fire Right", kRight, {-130, 150}, {150, 150}, "circle", kRed, "FIRE", 28}}},
      {options::TouchFireLeft,
       "LEFT FIRE",
       {{"Fire Left", kLeft, {170, 368}, {110, 110}, "circle", kRed, "FIRE", 22}}},
      {options::TouchZoom, "ZOOM", {{"Zoom", kRight, {-130, 300}, {90, 90}, "circle", kGrey, "ZOOM", 18}}},
      {options::TouchJump, "JUMP", {{"Jump", kRight, {-300, 90}, {100, 100}, "circle", kGrey, "JUMP", 20}}},
      {options::TouchSprint,
       "SPRINT",
       {{"Sprint", kRight, {-410, 90}, {100, 100}, "circle", kGrey, "SPRINT", 20}}},
      {options::TouchReload, "RELOAD", {{"Reload", kRight, {-290, 220}, {90, 90}, "circle", kGrey, "R", 28}}},
      {options::TouchGuns,
       "GUNS",
       {{"Previous Gun", kRight, {-250, 380}, {60, 60}, "arrow_left", {1, 1, 1, 0.85f}, "", 0},
        {"Gun Button", kRight, {-140, 380}, {130, 56}, "gun0", {1, 1, 1, 1}, "", 0},
        {"Next Gun", kRight, {-40, 380}, {60, 60}, "arrow_right", {1, 1, 1, 0.85f}, "", 0}}},
  }};
  return kControls;
}

// The smallest box around all parts. The first part's anchor stands for all of them, so the parts
// of one control must share it. For GUNS the parts span x -280 to -10 and y 350 to 410, giving a
// centre of (-145, 380) and a size of 270 by 60.
Box shipped_box(const std::vector<Box>& parts) {
  if (parts.empty()) return {};
  vec2 lo = parts[0].centre - parts[0].size / 2.0f, hi = parts[0].centre + parts[0].size / 2.0f;
  for (const Box& p : parts) {
    lo = glm::min(lo, p.centre - p.size / 2.0f);
    hi = glm::max(hi, p.centre + p.size / 2.0f);
  }
  return {parts[0].anchor, (lo + hi) / 2.0f, hi - lo};
}

// From an offset to an absolute canvas position: on a canvas 1280 wide, an anchor x of 1 with an
// offset of -130 is 1150.
vec2 centre_of(const Box& b, vec2 canvas) { return b.anchor * canvas + b.centre; }

Box place(const Box& shipped, const options::TouchPlace& stored, vec2 canvas) {
  const float scale = std::isfinite(stored.scale) ? std::clamp(stored.scale, kMinScale, kMaxScale) : 1;
  vec2 size = shipped.size * scale;
  // Never more than the screen, whatever its shape.
  if (size.x > canvas.x && size.x > 0) size *= canvas.x / size.x;
  // Both axes shrink by the same factor, keeping the shape, so the single scale that Placer::apply
  // takes from the width is right for the height too.
  if (size.y > canvas.y && size.y > 0) size *= canvas.y / size.y;
  Box out{shipped.anchor, {}, size};
  vec2 centre = centre_of(shipped, canvas);
  // A 0 on either axis means the control was not moved, and the shipped place is used; the stored
  // scale still counts.
  const bool placed = stored.x != 0 && stored.y != 0 && std::isfinite(stored.x) && std::isfinite(stored.y);
  if (placed) {
    // The sign picks the edge measured from: on a 1280 by 720 canvas a stored (-200, 150) anchors
    // at (1, 0) and lands at (1080, 150).
    out.anchor = vec2(stored.x > 0 ? 0.0f : 1.0f, stored.y > 0 ? 0.0f : 1.0f);
    centre = out.anchor * canvas + vec2(stored.x, stored.y);
  }
  const vec2 half = size / 2.0f;
  // Keeps the whole control on the canvas. The inner max stops the upper bound from falling below
  // the lower one when the control is as large as the canvas.
  centre = glm::clamp(centre, half, glm::max(half, canvas - half));
  out.centre = centre - out.anchor * canvas;
  return out;
}

// Each axis is stored from its nearer edge, so a control stays near that edge on a screen of
// another size. With a width of 1280, 300 stays 300 and 1000 becomes -280, which place reads back
// as 1000.
options::TouchPlace stored_at(vec2 centre, float scale, vec2 canvas) {
  // Whole canvas units, never 0 (the shipped place's mark).
  auto from_edge = [](float c, float extent) {
    // A finger past the edge keeps the control at that edge, not the far one.
    c = std::isfinite(c) ? std::clamp(c, 0.0f, std::max(extent, 0.0f)) : extent / 2;
    const bool low = c <= extent / 2;
    const float v = std::round(low ? c : c - extent);
    // A centre exactly on an edge rounds to 0 and is moved one unit inwards: 1 at the low edge, -1
    // at the far one.
    return v != 0 ? v : (low ? 1.0f : -1.0f);
  };
  return {from_edge(centre.x, canvas.x), from_edge(centre.y, canvas.y),
          std::clamp(std::isfinite(scale) ? scale : 1, kMinScale, kMaxScale)};
}

// Must run while the objects still have their shipped geometry, as everything read here becomes
// the base for later scaling. Empty objects and those without a UiRect are skipped.
void Placer::take(const std::vector<Ref<GameObject>>& parts) {
  parts_.clear();
  std::vector<Box> boxes;
  for (const auto& o : parts) {
    auto r = o ? o->get_component<UiRect>() : Ref<UiRect>{};
    if (!r) continue;
    // Only anchorMin is read, so a part is expected to be anchored to a point, as apply leaves it.
    Piece p{r, {r->anchorMin, r->anchoredPosition, r->sizeDelta}, {}, {}};
    std::vector<Ref<UiRect>> rects;
    std::vector<Ref<Text>> texts;
    scale_below(*o, rects, texts);
    for (const auto& inner : rects) p.inner.push_back({inner, inner->anchoredPosition, inner->sizeDelta});
    for (const auto& t : texts) p.fonts.push_back({t, t->fontSize});
    boxes.push_back(p.box);
    parts_.push_back(std::move(p));
  }
  shipped_ = shipped_box(boxes);
}

void Placer::apply(const Box& box) {
  // A control without parts, or with no width to divide by, is left as it is.
  if (parts_.empty() || shipped_.size.x <= 0) return;
  const float s = box.size.x / shipped_.size.x;
  for (Piece& p : parts_) {
    UiRect& r = *p.rect;
    r.anchorMin = r.anchorMax = box.anchor;
    // Parts keep their arrangement: the left gun arrow sits 105 left of the shipped centre, so at
    // a scale of 1.5 it sits 157.5 left of the new one.
    r.anchoredPosition = box.centre + (p.box.centre - shipped_.centre) * s;
    r.sizeDelta = p.box.size * s;
    for (Scaled& in : p.inner) {
      // Inner offsets and sizes scale from their recorded values, not from what the last apply
      // left.
      in.rect->anchoredPosition = in.at * s;
      in.rect->sizeDelta = in.size * s;
    }
    // Font sizes are whole numbers of at least 1: 28 at half scale becomes 14.
    for (Font& f : p.fonts)
      f.text->fontSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(f.size) * s)));
  }
}

}  // namespace mf::touch_layout
