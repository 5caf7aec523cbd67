#pragma once
// The minimap: a top-down view of the fighters round the player, drawn in a corner of its canvas.
// The mission shows and hides it through the CanvasGroup on the same object (alpha). Characters
// carry a MapMarker; the level set-up enables the friends' markers. Marker widgets are made once at
// start, so drawing allocates nothing.
#include <vector>

#include "platform/ui.h"

namespace mf {

// Shows its object on the minimap while enabled and active.
class MapMarker : public Component {
  MF_CLASS(MapMarker)
 public:
  Color color{0.3f, 0.6f, 1, 1};
  float size = 1;      // times the map's marker size
  Ref<Sprite> sprite;  // unset: the map's markerSprite
  // What the player is sent to (an ObjectivePointer aims at the nearest), and who fights them.
  bool objective = false;
  bool hostile = false;

  // Every enabled marker, in no set order.
  static const std::vector<MapMarker*>& all();
  void on_enable() override;
  void on_disable() override;

 private:
  int32_t slot_ = -1;
};

// Lays out the markers round the player each late_update; markers past the pool are not shown.
class MiniMap : public Component {
  MF_CLASS(MiniMap)
 public:
  Ref<GameObject> playerObject;  // unset: the object tagged "Player" at start
  float range = 45;              // world units from the centre to the edge
  float panelSize = 210;         // canvas units
  float markerSize = 11;
  // The player's heading points up the map; false: north (+Z) does.
  bool rotateWithPlayer = true;
  int poolSize = 32;  // markers drawn at most
  Color background{0.08f, 0.05f, 0.04f, 0.6f};
  Color playerColor{1, 1, 1, 1};
  Ref<UiRect> panel;         // unset: made at start in the top right corner
  Ref<Sprite> markerSprite;  // unset: plain squares
  // A round panel: markers beyond the range are held on its rim rather than a square's edge.
  bool round = false;

  // Markers drawn this frame.
  int shown() const { return shown_; }
  // Where a world position falls on the panel (canvas units from its centre), clamped to the edge.
  vec2 map_point(vec3 world) const;

  void start() override;
  void late_update() override;

 private:
  struct Dot {
    Ref<GameObject> object;
    Ref<UiRect> rect;
    Ref<Image> image;
  };
  // Objective markers are laid out last so they are drawn over the fighters.
  void place(const MapMarker& mk, int& used);
  std::vector<Dot> dots_;
  int shown_ = 0;
};

}  // namespace mf
