#pragma once
// Where the bloom's glow lies on the screen, from its quarter-size image read back: the glow is
// added only over those rectangles, so a frame with little that glows skips most of the
// full-screen pass. GL-free so the choice is unit-tested.
#include <cstdint>
#include <vector>

namespace mf::engine::render {

// A rectangle of glow texels [x0, x1) x [y0, y1).
struct GlowRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The rectangles of `tile` x `tile` texels of the RGBA8 image (w x h, rows from the bottom) that
// hold a texel with a colour channel above `floor`, or one next to such a texel (the filtered
// glow spills half a texel past it): one span of tiles per row of them, from its first such tile
// to its last, rows with the same span merged; clamped to the image.
void glow_rects(const uint8_t* rgba, int w, int h, int tile, uint8_t floor, std::vector<GlowRect>& out);

}  // namespace mf::engine::render
