#pragma once
// The mission's on-screen controls as input: each button held down holds its action as its keys
// would (so the bindings decide what a touch does, and a touch fires, jumps or sprints exactly as a
// key does), and the joystick walks as the move keys do, its knob following the finger. Each
// control sits where the player put it in the layout editor (touch_layout.h), laid out again when
// the layout or the screen's size changes.
#include <array>
#include <cstdint>

#include "frontend/touch_layout.h"

#include "platform/input.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace mf {

class TouchControls : public Component {
  MF_CLASS(TouchControls)
 public:
  Ref<Button> fire, fireLeft, zoom, jump, sprint, reload;
  // The move pad (a button only to catch the finger) and its knob.
  Ref<Button> joystick;
  Ref<UiRect> stick;

  void start() override;
  void update() override;
  void on_enable() override;
  void on_disable() override;

 private:
  void release();
  void lay_out();
  std::array<touch_layout::Placer, options::kTouchControls> placers_;
  Ref<Canvas> canvas_;
  uint32_t laid_generation_ = 0;
  int laid_width_ = 0, laid_height_ = 0;
  std::array<bool, input::binding::kActionCount> held_{};
  bool moving_ = false;
  Ref<UiRect> pad_rect_;
};

}  // namespace mf
