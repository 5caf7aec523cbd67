/*
 * Shows the enabled markers as dots on a panel centred on the player. Markers put themselves in a
 * shared list while enabled, and late_update walks it each frame, letting place hand out dots from
 * a pool made in start. map_point turns a world position into a panel position. The pool does not
 * grow, so markers past poolSize get no dot, and without a player object none is shown.
 */
#include "platform/kit/minimap.h"

#include "kit/live_list.h"

#include <algorithm>
#include <cmath>

#include "platform/object.h"
#include "platform/options.h"

namespace mf {

namespace {
std::vector<MapMarker*> g_markers;
}

void MapMarker::describe(ClassBuilder<MapMarker>& c) {
  c.field("color", &MapMarker::color)
      .field("size", &MapMarker::size)
      .field("sprite", &MapMarker::sprite)
      .field("objective", &MapMarker::objective)
      .field("hostile", &MapMarker::hostile);
}
MF_REGISTER(MapMarker)

const std::vector<MapMarker*>& MapMarker::all() { return g_markers; }

void MapMarker::on_enable() { kit::join(g_markers, this, slot_); }

void MapMarker::on_disable() {
  // Leaving moves the last marker into the gap, so leave needs this accessor to correct the moved
  // marker's slot.
  kit::leave<MapMarker>(g_markers, this, slot_, [](MapMarker* m) -> int32_t& { return m->slot_; });
}

void MiniMap::describe(ClassBuilder<MiniMap>& c) {
  c.field("playerObject", &MiniMap::playerObject)
      .field("range", &MiniMap::range)
      .field("panelSize", &MiniMap::panelSize)
      .field("markerSize", &MiniMap::markerSize)
      .field("rotateWithPlayer", &MiniMap::rotateWithPlayer)
      .field("poolSize", &MiniMap::poolSize)
      .field("background", &MiniMap::background)
      .field("playerColor", &MiniMap::playerColor)
      .field("panel", &MiniMap::panel)
      .field("markerSprite", &MiniMap::markerSprite)
      .field("round", &MiniMap::round)
      .field("shown", &MiniMap::shown_);
}
MF_REGISTER(MiniMap)

void MiniMap::start() {
  if (!playerObject) playerObject = GameObject::find_with_tag("Player");
  if (!panel) {
    auto o = GameObject::create("MiniMap Panel", object_ref());
    panel = o->add_component<UiRect>();
    panel->anchorMin = panel->anchorMax = panel->pivot = vec2(1, 1);
    panel->anchoredPosition = vec2(-18, -18);
    panel->sizeDelta = vec2(panelSize, panelSize);
    auto bg = o->add_component<Image>();
    bg->color = background;
    bg->raycastTarget = false;
    auto me = GameObject::create("Player Marker", o);
    auto r = me->add_component<UiRect>();
    r->sizeDelta = vec2(markerSize * 1.2f);
    auto img = me->add_component<Image>();
    img->color = playerColor;
    img->raycastTarget = false;
  }
  const int n = std::max(poolSize, 0);
  dots_.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Dot d;
    d.object = GameObject::create("Marker", panel->object_ref());
    d.rect = d.object->add_component<UiRect>();
    d.rect->sizeDelta = vec2(markerSize);
    d.image = d.object->add_component<Image>();
    d.image->raycastTarget = false;
    d.object->set_active(false);
    dots_.push_back(std::move(d));
  }
}

vec2 MiniMap::map_point(vec3 world) const {
  if (!playerObject) return vec2(0);
  const Transform& p = playerObject->transform();
  vec2 d(world.x - p.position().x, world.z - p.position().z);
  if (rotateWithPlayer) {
    // The player's heading points up the map.
    const vec3 f = p.forward();
    // Facing +x gives a yaw of 90 degrees, so c is 0 and s is 1: a marker 10 units away along +x
    // goes from (10, 0) to (0, 10), straight up the map.
    const float yaw = std::atan2(f.x, f.z);
    const float c = std::cos(yaw), s = std::sin(yaw);
    d = vec2(c * d.x - s * d.y, s * d.x + c * d.y);
  }
  // Half a marker is taken off so that a dot of normal size held on the border stays inside the
  // panel.
  const float half = panelSize * 0.5f - markerSize * 0.5f;
  // With panelSize 200, range 50 and markerSize 10 the scale is 2 and half is 95: a marker 30
  // units off lands at 60, one 60 units off would land at 120 and is pulled in to 95.
  vec2 m = d * (panelSize * 0.5f / std::max(range, 1e-3f));
  const float edge = round ? glm::length(m) : std::max(std::abs(m.x), std::abs(m.y));
  if (edge > half && edge > 0) m *= half / edge;  // beyond the edge: held on the border
  return m;
}

void MiniMap::place(const MapMarker& mk, int& used) {
  if (used >= static_cast<int>(dots_.size())) return;
  // Skipped markers return before used goes up, so they cost no dot.
  if (!mk.object().active_in_hierarchy() || &mk.object() == playerObject.get()) return;
  Dot& d = dots_[static_cast<size_t>(used++)];
  d.rect->anchoredPosition = map_point(mk.transform().position());
  d.rect->sizeDelta = vec2(markerSize * mk.size);
  d.image->color = mk.hostile ? options::enemy_colour(mk.color) : mk.color;
  const Ref<Sprite>& look = mk.sprite ? mk.sprite : markerSprite;
  if (d.image->sprite.get() != look.get()) d.image->sprite = look;
  if (!d.object->active_self()) d.object->set_active(true);
}

void MiniMap::late_update() {
  int used = 0;
  if (playerObject) {
    for (MapMarker* mk : g_markers)
      if (!mk->objective) place(*mk, used);
    for (MapMarker* mk : g_markers)
      if (mk->objective) place(*mk, used);
  }
  // Dots below shown_ are the active ones, so only those used last frame and not in this one need
  // hiding.
  for (int i = used; i < shown_; ++i) dots_[static_cast<size_t>(i)].object->set_active(false);
  shown_ = used;
}

}  // namespace mf
