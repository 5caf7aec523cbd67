#pragma once
// Interface widgets as components. A `Canvas` is the root of a widget tree; every object below it
// may carry a `UiRect` that places it inside its parent's rectangle. Rect values are in canvas units
// (the reference resolution, 1280 x 720 unless the canvas says otherwise) with y up and (0, 0) at
// the bottom left of the parent, as in the editors scene data is written for.
//
// Enumerated fields are ints so that scene data and the scenario driver read and write them as
// numbers; the constants below name them.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/assets.h"
#include "platform/component.h"
#include "platform/math.h"

namespace mf {

// A picture a widget draws: a texture rectangle made by the engine (solid, rounded, circle, icons).
// Assets of kind "sprite", by name.
class Sprite : public Asset {
 public:
  static constexpr const char* kAssetKind = "sprite";
  uint32_t texture = 0;       // the engine's texture id
  vec2 uv0{0, 0}, uv1{1, 1};  // texture rectangle
  vec2 size{0, 0};            // pixels
  vec4 border{0, 0, 0, 0};    // left, bottom, right, top pixels kept unscaled by sliced images

  // Widgets do not turn, so the built-in "pointer_N" (an arrow head) and "hit_arc_N" (an arc of a
  // ring) come in this many headings, N x 360 / kHeadings degrees clockwise from up.
  static constexpr int kHeadings = 16;
  // The heading N nearest to an angle in radians, clockwise from up.
  static int heading_index(float radians);
};

// Horizontal and vertical text placement (values of Text::alignment).
enum TextAnchor : int {
  UpperLeft = 0,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
// Image::type.
enum ImageType : int { Simple = 0, Sliced = 1, Filled = 3 };
// Image::fillMethod.
enum FillMethod : int { Horizontal = 0, Vertical = 1, Radial360 = 4 };
// Image::fillOrigin: Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
// Radial360: 0 bottom, 1 right, 2 top, 3 left.
// Slider::direction.
enum SliderDirection : int { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

// The root of a widget tree, drawn over the 3D view. Canvases draw in ascending sortOrder.
class Canvas : public Component {
  MF_CLASS(Canvas)
 public:
  int sortOrder = 0;  // higher draws later, over lower
  // Scale with screen size: canvas units are scaled by a blend of width and height ratios.
  bool scaleWithScreenSize = true;
  vec2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 0.5f;  // 0: follow the width, 1: follow the height
  // Instead: the smaller of the two ratios, so the whole reference area fits on any screen shape
  // (centred panels then keep clear of a HUD tied to the corners).
  bool fitInside = false;

  // Canvas units to pixels at the given screen size.
  float scale_for(int width, int height) const;

  void on_enable() override;
  void on_disable() override;
  // Rises each time a canvas is enabled; the later one draws over on equal sortOrder.
  uint64_t order() const { return order_; }

 private:
  uint64_t order_ = 0;  // registration order; ties in sortOrder keep it
};

// The placement of a widget inside its parent's rectangle.
// The canvas's own rectangle is the whole screen; the object's local scale scales the rectangle
// about its pivot.
class UiRect : public Component {
  MF_CLASS(UiRect)
 public:
  // Where the corners are tied to, as fractions of the parent's rectangle.
  vec2 anchorMin{0.5f, 0.5f};
  vec2 anchorMax{0.5f, 0.5f};
  // The point of the rectangle (fractions of it) that anchoredPosition places.
  vec2 pivot{0.5f, 0.5f};
  // The pivot's offset from its place between the anchors, canvas units.
  vec2 anchoredPosition{0, 0};
  // The size beyond the anchors' span, canvas units: the whole size when the anchors meet.
  vec2 sizeDelta{100, 100};

  // The rectangle laid out last (screen pixels, top left origin, y down): x, y, w, h.
  vec4 screen_rect() const { return screen_rect_; }

 private:
  friend struct UiAccess;
  vec4 screen_rect_{0, 0, 0, 0};
};

// Groups a subtree: its alpha multiplies the widgets' alpha; it can switch off input below it.
class CanvasGroup : public Component {
  MF_CLASS(CanvasGroup)
 public:
  float alpha = 1;  // 0..1
  // False: no widget below takes input (they show disabledColor).
  bool interactable = true;
  // False: no graphic below catches presses; they fall through to what is under them.
  bool blocksRaycasts = true;
  // True: the subtree is hidden and catches nothing until the device has seen a touch (on-screen
  // controls a mouse and keyboard player does not need).
  bool touchOnly = false;
};

// Something drawn: images and texts. raycastTarget: the widget catches pointer presses.
class Graphic : public Component {
  MF_CLASS(Graphic)
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;
};

// Draws its sprite (or a plain rectangle) over the rectangle, tinted by color.
class Image : public Graphic {
  MF_CLASS(Image)
 public:
  Ref<Sprite> sprite;  // unset: a plain coloured rectangle
  int type = Simple;
  int fillMethod = Horizontal;
  int fillOrigin = 0;
  // Radial360 only.
  bool fillClockwise = true;
  float fillAmount = 1;  // 0..1, for Filled images
};

// Draws text in the rectangle in the engine's one font.
class Text : public Graphic {
  MF_CLASS(Text)
 public:
  std::string text;
  // Canvas units.
  int fontSize = 14;
  // A TextAnchor.
  int alignment = UpperLeft;
  bool wrapping = true;  // break lines at the rectangle's width
  // Times the font's line height.
  float lineSpacing = 1;
  // Best fit: the largest size from minSize to maxSize at which the text fits its rectangle.
  bool bestFit = false;
  int minSize = 10;
  int maxSize = 40;
};

// Base of the widgets the player presses. The colours tint targetGraphic (default: the Image on the
// same object) by state.
class Selectable : public Component {
  MF_CLASS(Selectable)
 public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;
  // Multiply the target's colour: normally, while held down, and while not interactable.
  Color normalColor{1, 1, 1, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  // While the pointer is over it (or it has the keyboard focus); above 1 brightens.
  Color highlightedColor{1.18f, 1.18f, 1.18f, 1};
  // Said on screen (ui::notice) when pressed while not interactable: why it is locked.
  std::string lockedText;

  void awake() override;
  // Interactable itself, enabled, and every CanvasGroup above lets input through.
  bool interactable_in_hierarchy() const;
  // A pointer went down on it and has not come up yet.
  bool pressed() const { return pressed_; }
  // Where that pointer is now (screen pixels, top left origin), while pressed.
  vec2 press_position() const { return press_at_; }

 private:
  friend struct UiAccess;
  bool pressed_ = false;
  vec2 press_at_{0, 0};
};

// onClick runs its bound calls when the player presses and releases over the button.
// A press goes to the first Selectable on the struck graphic's object or above it.
class Button : public Selectable {
  MF_CLASS(Button)
 public:
  Event onClick;
  // Runs onClick as a press would (no visibility checks; the driver's click() makes them).
  void press();
};

// A value between minValue and maxValue. Its fillRect and handleRect follow the value.
// onValueChanged runs once per change of value; a bound operation that takes a float gets the
// new value, one that takes an int gets it rounded.
class Slider : public Selectable {
  MF_CLASS(Slider)
 public:
  float minValue = 0;
  float maxValue = 1;
  // Written directly it is neither clamped nor announced; set_value does both.
  float value = 0;
  bool wholeNumbers = false;  // values are rounded to whole numbers
  int direction = LeftToRight;
  Ref<UiRect> fillRect;
  Ref<UiRect> handleRect;
  Event onValueChanged;

  // Clamps (and rounds with wholeNumbers), stores, and runs onValueChanged if the value changed.
  void set_value(float v);
  // The same without running onValueChanged (filling a panel from stored settings).
  void set_value_without_notify(float v);
  // The value as 0..1 of its range (0 for an empty range); setting it notifies as set_value does.
  float normalized_value() const;
  void set_normalized_value(float t);

 private:
  float clamp_value(float v) const;
};

// An on/off switch; its graphic (the check mark) shows while isOn. onValueChanged runs once per
// change; a bound operation that takes an int gets 1 or 0.
class Toggle : public Selectable {
  MF_CLASS(Toggle)
 public:
  bool isOn = true;
  Ref<Graphic> graphic;
  Event onValueChanged;

  // Stores on and runs onValueChanged if it changed; a press flips it this way.
  void set_is_on(bool on);
  void set_is_on_without_notify(bool on) { isOn = on; }
};

// A screen that wants the player's answer while it is up (a menu, a mission's pause or offer): the
// desktop frees the pointer for it and takes it back when the last panel closes; Return presses the
// focused widget or mainButton, Escape presses backButton; the arrows and Tab move a visible focus
// between its widgets. Of several, the one on the highest canvas, shown last, has the keys.
class Panel : public Component {
  MF_CLASS(Panel)
 public:
  Ref<Button> mainButton;  // unset: Return does nothing until a widget has the focus
  Ref<Button> backButton;  // unset: Escape does nothing while the panel is up

  void on_enable() override;
  void on_disable() override;
  uint64_t order() const { return order_; }

 private:
  uint64_t order_ = 0;
};

// Immediate-mode drawing: call during update or late_update; drawn over every canvas this frame only.
namespace ui {

// Screen pixels from the top left.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
};

// How label draws its text; the size is in pixels, not canvas units.
struct LabelStyle {
  int fontSize = 14;  // pixels
  Color color{1, 1, 1, 1};
  int alignment = UpperLeft;
  bool wrap = true;
};

// A text label inside `rect` (clipped to it) for this frame.
void label(const Rect& rect, std::string_view text, const LabelStyle& style = {});

// Some Panel is up.
bool panel_up();

// A short message over everything for a few seconds (what a press could not do, and why); also
// logged. A new one replaces the one showing.
void notice(std::string_view text);

}  // namespace ui

}  // namespace mf
