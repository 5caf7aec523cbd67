#pragma once
// The touch layout editor, from the options screen: the mission's on-screen controls as they sit on
// the HUD, over a dimmed screen. A control is dragged to move it; - and + resize the one selected
// (pressed, or chosen with the keys and Return); RESET brings back the shipped layout; DONE,
// Escape and the pad's B go back. Each change is stored and the HUD follows it at once. Built in
// code at load; scripts reach "Button@/TouchLayoutCanvas/TouchLayout/Controls/JUMP".
#include <array>

#include "frontend/touch_layout.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace mf {

class TouchLayoutScreen : public Component {
  MF_CLASS(TouchLayoutScreen)
 public:
  static inline Ref<TouchLayoutScreen> instance;
  // The options::TouchControl selected, -1 for none.
  int selected = -1;
  Ref<GameObject> panel;
  // What the editor says: the selected control's size, or what was done.
  Ref<Text> status;

  void Open();
  void Close();
  void Press(int code);

  void awake() override;
  void start() override;
  void update() override;

  enum Code : int {
    kSelect = 0,  // + control
    kSmaller = 100,
    kLarger = 101,
    kReset = 102,
    kDone = 103,
  };

 private:
  struct Item {
    Ref<Button> button;
    Ref<Image> frame;
    touch_layout::Placer placer;
    touch_layout::Box box;
    bool dragging = false;
    vec2 grab{0, 0};  // the finger's offset from the control's centre, canvas units
  };
  void build();
  void lay_out();
  void select(int control);
  void commit(int control);
  void resize(float step);
  vec2 extent() const;
  float scale() const;

  std::array<Item, options::kTouchControls> items_;
  Ref<Canvas> canvas_;
  bool from_options_ = false;
  int laid_width_ = 0, laid_height_ = 0;
};

}  // namespace mf
