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

// The immediate-mode labels drawn this frame, for the driver and tests.
struct LabelView {
  mf::ui::Rect rect;
  std::string_view text;
};
std::size_t label_count();
LabelView label_at(std::size_t i);

}  // namespace mf::engine::ui
