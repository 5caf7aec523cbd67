#pragma once
// Shared between the widget files: the canvas list, class tests without dynamic_cast, private access.
#include <cstdint>

#include "platform/component.h"
#include "platform/ui.h"

namespace mf {
// Engine access to widget state that game code only reads.
struct UiAccess {
  static vec4& rect(UiRect& r) { return r.screen_rect_; }
  static bool& pressed(Selectable& s) { return s.pressed_; }
  static vec2& press_at(Selectable& s) { return s.press_at_; }
};
}  // namespace mf

namespace mf::engine::ui {

// c as a T when its class is T or derives from it (by registration), else null.
template <class T>
T* as(Component* c) {
  return c && c->info().is_a(T::class_info()) ? static_cast<T*>(c) : nullptr;
}

uint64_t next_canvas_order();
void add_canvas(Canvas* c);
void remove_canvas(Canvas* c);
uint64_t next_panel_order();
void add_panel(Panel* p);
void remove_panel(Panel* p);

// Runs an event whose bound calls may take the changed value (float, or int rounded).
void invoke_with(const Event& event, float value, const Component& sender);

}  // namespace mf::engine::ui
