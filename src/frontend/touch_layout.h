#pragma once
// Where the on-screen touch controls go: the shipped layout and the player's places
// (options::TouchPlace), turned into rectangles that stay wholly on screen at a usable size on any
// screen shape. A place is kept from the nearer edge on each axis, so a layout made at 16:9 stays
// where the thumbs are at 4:3 or 21:9. Shared by the mission's HUD and the layout editor.
#include <array>
#include <string_view>
#include <vector>

#include "platform/object.h"
#include "platform/options.h"
#include "platform/ui.h"

namespace mf::touch_layout {

// A control's rectangle: its centre from the anchor corner (0 or 1 on each axis of the screen),
// and its size, canvas units.
struct Box {
  vec2 anchor{0, 0};
  vec2 centre{0, 0};
  vec2 size{0, 0};
};

// One widget of a control as the HUD ships it (Hud.json's ControlPanel), and how the editor draws it.
struct Part {
  std::string_view object;  // the child of the HUD's ControlPanel
  vec2 anchor, at, size;    // its UiRect (anchors meet; the pivot is the centre)
  std::string_view sprite;
  Color color;
  std::string_view label;
  int font;
};

struct Control {
  options::TouchControl id;
  std::string_view name;  // in the editor, and its widget's name there
  std::vector<Part> parts;
};

const std::array<Control, options::kTouchControls>& controls();

// The box around all of a control's parts (they share one anchor).
Box shipped_box(const std::vector<Box>& parts);

// The box a control takes on a canvas of `canvas` units: its shipped box, or the stored place, at
// the stored scale (limited to 0.5 to 2 of the shipped size and to the canvas), moved wholly on it.
Box place(const Box& shipped, const options::TouchPlace& stored, vec2 canvas);
// The stored form of a box whose centre is `centre` (canvas units from the bottom left): from the
// nearer edge on each axis.
options::TouchPlace stored_at(vec2 centre, float scale, vec2 canvas);
// The centre from the bottom left of the canvas.
vec2 centre_of(const Box& b, vec2 canvas);

// Lays one control's widgets out: each part keeps its place within the control and grows with it,
// its children (a knob, a label) too. Reads the shipped values once from the objects as given.
class Placer {
 public:
  // `parts`: the control's widgets, in controls()'s order; missing ones are left out.
  void take(const std::vector<Ref<GameObject>>& parts);
  bool empty() const { return parts_.empty(); }
  const Box& shipped() const { return shipped_; }
  // Places the control at `box` (from place()).
  void apply(const Box& box);

 private:
  struct Scaled {
    Ref<UiRect> rect;
    vec2 at, size;
  };
  struct Font {
    Ref<Text> text;
    int size;
  };
  struct Piece {
    Ref<UiRect> rect;
    Box box;
    std::vector<Scaled> inner;
    std::vector<Font> fonts;
  };
  std::vector<Piece> parts_;
  Box shipped_;
};

}  // namespace mf::touch_layout
