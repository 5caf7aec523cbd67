#pragma once
// Engine-side control of the widget system: start-up, sprites made in code, labels of this frame.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/ui_backend.h"
#include "platform/ui.h"

namespace mf::engine::ui {

// Makes the built-in sprites ("solid", "rounded", "circle", "ring", icons); call once at start-up,
// and again after assets::clear(). Idempotent.
void init();
// Forgets canvases, pointer state and labels (tests, between runs).
void reset();

// Makes a sprite from RGBA8 pixels and registers it as a "sprite" asset.
Ref<Sprite> make_sprite(std::string name, int width, int height, std::vector<uint8_t> rgba, vec4 border = {});

// The screen size pointer events and the scenario driver lay widgets out at (default 1280 x 720);
// collect() sets it too.
void set_screen_size(int width, int height);
vec2 screen_size();

// Panels' keys: Return, Escape, the arrows and Tab act on the top panel and are used up (neither the
// key nor the button it feeds reads as pressed afterwards). Runs each frame after the input poll.
void keyboard_step();
// The top panel, or null.
Panel* top_panel();
// The widget with the keyboard focus, or null (none is shown until a key moves it).
Selectable* focused();
// Where the mouse pointer is while it is free (hover); pointer_gone() when it is held for mouse look.
void pointer_hover(vec2 pos);
void pointer_gone();

// Whether the device has seen a touch: touch-only groups show from then on (default true; the
// desktop starts it false).
void set_touch_seen(bool seen);
bool touch_seen();
// The notice showing now ("" when none), for the driver and tests.
std::string_view notice_text();

// The immediate-mode labels drawn this frame, for the driver and tests.
struct LabelView {
  mf::ui::Rect rect;
  std::string_view text;
};
std::size_t label_count();
LabelView label_at(std::size_t i);

}  // namespace mf::engine::ui
