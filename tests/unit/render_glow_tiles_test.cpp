// Where the bloom's glow is added: the tiles of its small image that hold a texel bright enough
// to show, and those its filtered edge spills into.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/render/glow_tiles.h"

using mf::engine::render::glow_rects;
using mf::engine::render::GlowRect;

TEST(GlowTiles, RectanglesCoverTheTilesTheGlowReaches) {
  // 18 x 10 texels in tiles of 4: five columns (the last two texels wide), three rows (the last two
  // high).
  constexpr int kW = 18, kH = 10;
  struct Lit {
    int x, y;
    uint8_t value;
  };
  struct Case {
    const char* name;
    std::vector<Lit> lit;
    std::vector<GlowRect> want;
  };
  const Case cases[] = {
      {"dark", {}, {}},
      {"at the floor", {{5, 5, 1}}, {}},
      {"inside one tile", {{5, 5, 2}}, {{4, 4, 8, 8}}},
      {"at a tile's right edge", {{7, 5, 200}}, {{4, 4, 12, 8}}},
      {"at a tile's left edge", {{8, 5, 200}}, {{4, 4, 12, 8}}},
      {"at a row's top edge", {{5, 7, 200}}, {{4, 4, 8, 10}}},
      {"one span per row, from first to last", {{1, 1, 50}, {13, 1, 50}}, {{0, 0, 16, 4}}},
      {"rows with the same span merged", {{5, 1, 50}, {5, 5, 50}}, {{4, 0, 8, 8}}},
      {"rows with other spans kept apart", {{5, 1, 50}, {13, 5, 50}}, {{4, 0, 8, 4}, {12, 4, 16, 8}}},
      {"the short last tiles clamped", {{17, 9, 50}}, {{16, 8, 18, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> rgba(std::size_t(kW * kH * 4), 0);
    for (const Lit& l : c.lit) rgba[std::size_t((l.y * kW + l.x) * 4 + 1)] = l.value;
    std::vector<GlowRect> got{{9, 9, 9, 9}};  // what was there before goes
    glow_rects(rgba.data(), kW, kH, 4, 1, got);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(std::make_pair(got[i].x0, got[i].y0), std::make_pair(c.want[i].x0, c.want[i].y0)) << i;
      EXPECT_EQ(std::make_pair(got[i].x1, got[i].y1), std::make_pair(c.want[i].x1, c.want[i].y1)) << i;
    }
  }
}
