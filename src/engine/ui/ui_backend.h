#pragma once
// What the window backend and the interface widgets exchange: pointer events in, a draw list out.
// Screen pixels, origin at the top left, y down.
#include <cstdint>
#include <vector>

#include "platform/math.h"

namespace mf::engine::ui {

// Textures a draw command samples; sprites are numbered from kFirstSprite in the order they were made.
enum : uint32_t { kWhite = 0, kFontAtlas = 1, kFirstSprite = 2 };

struct DrawCmd {
  vec2 pos;       // top left, pixels
  vec2 size;      // pixels
  vec2 uv0, uv1;  // texture rectangle (0..1)
  Color color;    // multiplies the texture; alpha includes canvas-group alpha
  uint32_t texture = kWhite;
  vec4 clip{0, 0, 0, 0};  // x, y, w, h in pixels; w == 0 means no clipping
};

// An RGBA8 image the renderer uploads when `version` changes (font atlas, sprites).
struct Texture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  uint32_t version = 0;
};

struct DrawList {
  std::vector<DrawCmd> cmds;  // back to front: canvases, then immediate-mode labels
  void clear() { cmds.clear(); }
};

// Fills `out` for the current widget tree at a screen of `width` x `height` pixels. Reuses capacity.
void collect(DrawList& out, int width, int height);
// The texture for DrawCmd::texture (kFontAtlas or a sprite); null if none.
const Texture* texture(uint32_t id);
uint32_t texture_count();

// Pointer (mouse or touch) in screen pixels. Hit-testing is top-down and stops at the first widget
// that takes the event. Returns true when a widget took it (the game should not also see it).
bool pointer_down(int pointer_id, vec2 pos);
bool pointer_move(int pointer_id, vec2 pos);
bool pointer_up(int pointer_id, vec2 pos);

}  // namespace mf::engine::ui
