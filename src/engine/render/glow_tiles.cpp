#include "engine/render/glow_tiles.h"

#include <algorithm>

namespace mf::engine::render {

namespace {

bool glows(const uint8_t* px, uint8_t floor) { return px[0] > floor || px[1] > floor || px[2] > floor; }

}  // namespace

void glow_rects(const uint8_t* rgba, int w, int h, int tile, uint8_t floor, std::vector<GlowRect>& out) {
  out.clear();
  if (w <= 0 || h <= 0 || tile <= 0) return;
  const int cols = (w + tile - 1) / tile, rows = (h + tile - 1) / tile;
  for (int ty = 0; ty < rows; ++ty) {
    // The texels whose glow reaches this row of tiles: its own and one more on each side.
    const int y0 = std::max(0, ty * tile - 1), y1 = std::min(h, (ty + 1) * tile + 1);
    int first = cols, last = -1;
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = rgba + std::size_t(y) * std::size_t(w) * 4;
      for (int x = 0; x < w; ++x) {
        if (!glows(row + std::size_t(x) * 4, floor)) continue;
        // A texel at a tile's edge spills into the tile beside it.
        first = std::min(first, std::max(0, (x - 1) / tile));
        last = std::max(last, std::min(cols - 1, (x + 1) / tile));
      }
    }
    if (last < first) continue;
    const GlowRect r{first * tile, ty * tile, std::min(w, (last + 1) * tile), std::min(h, (ty + 1) * tile)};
    if (!out.empty() && out.back().y1 == r.y0 && out.back().x0 == r.x0 && out.back().x1 == r.x1)
      out.back().y1 = r.y1;
    else
      out.push_back(r);
  }
}

}  // namespace mf::engine::render
