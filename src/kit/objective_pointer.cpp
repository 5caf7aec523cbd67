#include "platform/kit/objective_pointer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/kit/camera_rig.h"
#include "platform/kit/minimap.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/render.h"

namespace mf {

void ObjectivePointer::describe(ClassBuilder<ObjectivePointer>& c) {
  c.field("playerObject", &ObjectivePointer::playerObject)
      .field("pointer", &ObjectivePointer::pointer)
      .field("distanceText", &ObjectivePointer::distanceText)
      .field("onScreenSprite", &ObjectivePointer::onScreenSprite)
      .field("lift", &ObjectivePointer::lift)
      .field("edgeMargin", &ObjectivePointer::edgeMargin)
      .field("raise", &ObjectivePointer::raise)
      .field("rimColor", &ObjectivePointer::rimColor)
      .field("nearHide", &ObjectivePointer::nearHide)
      .field("pointAtHostiles", &ObjectivePointer::pointAtHostiles)
      .field("keepClear", &ObjectivePointer::keepClear);
}
MF_REGISTER(ObjectivePointer)

vec2 clear_of_boxes(vec2 at, vec2 lo, vec2 hi, int axis, float from, float to, std::span<const vec4> boxes) {
  const auto blocked = [&](vec2 p) {
    for (const vec4& b : boxes)
      if (p.x + lo.x < b.x + b.z && b.x < p.x + hi.x && p.y + lo.y < b.y + b.w && b.y < p.y + hi.y)
        return true;
    return false;
  };
  if (!blocked(at)) return at;
  // The clear spots nearest a box are just past one of its sides; the nearest of those that no
  // other box covers wins.
  constexpr float kGap = 4;
  const int a = axis == 0 ? 0 : 1;
  vec2 best = at;
  float best_d = std::numeric_limits<float>::infinity();
  for (const vec4& b : boxes) {
    const float start = a == 0 ? b.x : b.y, length = a == 0 ? b.z : b.w;
    for (const float v : {start - hi[a] - kGap, start + length - lo[a] + kGap}) {
      if (v < from || v > to || std::abs(v - at[a]) >= best_d) continue;
      vec2 p = at;
      p[a] = v;
      if (blocked(p)) continue;
      best = p;
      best_d = std::abs(v - at[a]);
    }
  }
  return best;
}

void ObjectivePointer::start() {
  if (!playerObject) playerObject = GameObject::find_with_tag("Player");
  headings_.clear();
  headings_.reserve(Sprite::kHeadings);
  for (int i = 0; i < Sprite::kHeadings; ++i) headings_.push_back(assets::get<Sprite>(str("pointer_", i)));
  if (pointer) {
    rect_ = pointer->object().get_component<UiRect>();
    canvas_ = pointer->object().get_component_in_parent<Canvas>();
    if (!onScreenSprite) onScreenSprite = pointer->sprite;
  }
  if (distanceText) text_rect_ = distanceText->object().get_component<UiRect>();
  boxes_.reserve(keepClear.size());
  // Placed in screen terms from the canvas's top left corner.
  for (const Ref<UiRect>& r : {rect_, text_rect_}) {
    if (!r) continue;
    r->anchorMin = r->anchorMax = vec2(0, 1);
    r->pivot = vec2(0.5f);
  }
  hide();
}

const MapMarker* ObjectivePointer::pick() const {
  const vec3 me = playerObject->transform().position();
  const MapMarker* best = nullptr;
  float best_d = 0;
  bool best_objective = false;
  for (const MapMarker* mk : MapMarker::all()) {
    if (!mk->objective && !(pointAtHostiles && mk->hostile)) continue;
    if (!mk->object().active_in_hierarchy()) continue;
    const float d = glm::distance(me, mk->transform().position());
    // An objective wins over any hostile; among equals the nearest.
    if (best && (best_objective && !mk->objective)) continue;
    if (best && best_objective == mk->objective && d >= best_d) continue;
    best = mk;
    best_d = d;
    best_objective = mk->objective;
  }
  return best;
}

void ObjectivePointer::hide() {
  target_ = nullptr;
  if (pointer && pointer->object().active_self()) pointer->object().set_active(false);
  if (distanceText && distanceText->object().active_self()) distanceText->object().set_active(false);
}

void ObjectivePointer::late_update() {
  if (!pointer || !rect_ || !playerObject) return hide();
  auto rig = CameraRig::find();
  const Camera* cam = rig && rig->viewCamera ? rig->viewCamera.get() : Camera::main().get();
  const MapMarker* mk = pick();
  if (!cam || !mk) return hide();
  const vec3 goal = mk->transform().position() + vec3(0, lift, 0);
  const float metres = glm::distance(playerObject->transform().position(), mk->transform().position());
  if (metres < nearHide) return hide();
  target_ = mk;

  const int sw = screen::width(), sh = screen::height();
  const float scale = canvas_ ? canvas_->scale_for(sw, sh) : 1.0f;
  const vec2 size(static_cast<float>(sw) / scale, static_cast<float>(sh) / scale);  // canvas units
  const vec3 p = cam->world_to_screen_point(goal);
  vec2 at(p.x / scale, p.y / scale);
  const float m = edgeMargin;
  on_rim_ = p.z <= 0 || at.x < m || at.x > size.x - m || at.y < m || at.y > size.y - m;
  if (on_rim_) {
    // Along the way from the screen's centre towards the target, stopped at the margin. A target
    // behind the camera projects mirrored: its side is turned back and it is held to the bottom,
    // so the arrow says "turn round" and towards which side.
    const vec2 centre = size * 0.5f;
    vec2 way = at - centre;
    if (p.z <= 0) way = vec2(-way.x, std::abs(way.y) + size.y);
    if (glm::length(way) < 1e-3f) way = vec2(0, size.y);  // straight behind: down
    const vec2 half = centre - vec2(m);
    const float k =
        std::min(half.x / std::max(std::abs(way.x), 1e-3f), half.y / std::max(std::abs(way.y), 1e-3f));
    at = centre + way * k;
    const float heading = std::atan2(way.x, -way.y);  // clockwise from up, screen y down
    const Ref<Sprite>& look = headings_[static_cast<size_t>(Sprite::heading_index(heading))];
    if (look && pointer->sprite.get() != look.get()) pointer->sprite = look;
  } else {
    // Held above the target so the crosshair on it stays clear.
    at.y -= raise;
    if (pointer->sprite.get() != onScreenSprite.get()) pointer->sprite = onScreenSprite;
  }
  // The distance sits above the pointer over a target, below it on the rim (above it at the
  // screen's bottom).
  const auto label_offset = [&] { return !on_rim_ || at.y + 34 > size.y - 8 ? -30.0f : 34.0f; };
  keep_clear(at, scale, size, label_offset());
  rect_->anchoredPosition = vec2(at.x, -at.y);
  // Over the target it takes the marker's colour; on the rim, where it crosses every kind of
  // ground, a colour of its own.
  const Color& tint = on_rim_ ? rimColor : mk->color;
  pointer->color.r = tint.r;
  pointer->color.g = tint.g;
  pointer->color.b = tint.b;
  if (!pointer->object().active_self()) pointer->object().set_active(true);

  if (distanceText) {
    const int whole = static_cast<int>(metres);
    if (whole != shown_metres_) {
      shown_metres_ = whole;
      distanceText->text = std::to_string(whole);
      distanceText->text += " m";
    }
    if (text_rect_) text_rect_->anchoredPosition = vec2(at.x, -(at.y + label_offset()));
    if (!distanceText->object().active_self()) distanceText->object().set_active(true);
  }
}

void ObjectivePointer::keep_clear(vec2& at, float scale, vec2 size, float below) const {
  boxes_.clear();
  for (const Ref<UiRect>& r : keepClear) {
    if (!r || !r->object().active_in_hierarchy()) continue;
    const vec4 px = r->screen_rect();
    if (px.z > 0 && px.w > 0) boxes_.push_back(px / scale);
  }
  if (boxes_.empty()) return;
  // The footprint: the pointer and, when shown, its distance.
  vec2 half = rect_->sizeDelta * 0.5f;
  vec2 lo = -half, hi = half;
  if (distanceText && text_rect_) {
    const vec2 t = text_rect_->sizeDelta * 0.5f;
    lo = glm::min(lo, vec2(-t.x, below - t.y));
    hi = glm::max(hi, vec2(t.x, below + t.y));
  }
  const float m = edgeMargin;
  // On the left or right edge it slides up or down; on the top or bottom, and over a target in
  // view, sideways.
  const bool side = on_rim_ && (at.x <= m + 0.5f || at.x >= size.x - m - 0.5f);
  at = side ? clear_of_boxes(at, lo, hi, 1, m, size.y - m, boxes_)
            : clear_of_boxes(at, lo, hi, 0, m, size.x - m, boxes_);
}

}  // namespace mf
