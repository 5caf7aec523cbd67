#pragma once
// The on-screen pointer to what the player is sent to: the nearest objective map marker, or, with
// none up, the nearest hostile one. A marker over the target while it is in view; an arrow on the
// screen's rim, turned towards it, while it is not. The distance is written beside it. Both keep
// off the HUD's boxes: over a target under one they stand beside it, on the rim they slide along
// the edge past it.
#include <span>
#include <vector>

#include "platform/ui.h"

namespace mf {

class Camera;
class MapMarker;

// Where a footprint (the corners `lo` and `hi` about its point, canvas units, y down) placed at `at`
// overlaps none of `boxes` (x, y, w, h, the same units): `at` itself when it is clear, else the
// nearest clear spot moved along `axis` (0: x, 1: y) within [from, to]; `at` when none is.
vec2 clear_of_boxes(vec2 at, vec2 lo, vec2 hi, int axis, float from, float to, std::span<const vec4> boxes);

class ObjectivePointer : public Component {
  MF_CLASS(ObjectivePointer)
 public:
  Ref<GameObject> playerObject;        // unset: the object tagged "Player" at start
  Ref<Image> pointer;                  // placed on the canvas each frame; its sprite changes with the heading
  Ref<Text> distanceText;              // optional: "42 m", moved with the pointer
  Ref<Sprite> onScreenSprite;          // shown over a target in view (unset: the pointer's own)
  float lift = 2.2f;                   // world units above the target's origin it points at
  float edgeMargin = 90;               // canvas units kept from the screen's edges
  float raise = 34;                    // canvas units the on-screen marker sits above the target
  Color rimColor{1, 1, 1, 1};          // the arrow's colour on the rim
  float nearHide = 3;                  // closer than this the pointer hides
  bool pointAtHostiles = true;         // with no objective up, the nearest hostile marker
  std::vector<Ref<UiRect>> keepClear;  // the HUD's boxes the pointer and its distance stay off

  // The marker pointed at this frame, or null.
  const MapMarker* target() const { return target_; }
  // The pointer sits on the rim (the target is out of view).
  bool on_rim() const { return on_rim_; }

  void start() override;
  void late_update() override;

 private:
  const MapMarker* pick() const;
  void hide();

  void keep_clear(vec2& at, float scale, vec2 size, float below) const;

  std::vector<Ref<Sprite>> headings_;
  mutable std::vector<vec4> boxes_;  // keepClear's boxes this frame, canvas units
  Ref<UiRect> rect_;
  Ref<Canvas> canvas_;
  Ref<UiRect> text_rect_;
  const MapMarker* target_ = nullptr;
  bool on_rim_ = false;
  int shown_metres_ = -1;
};

}  // namespace mf
