// Where the sun's stored shadow map lies about the live one, and when it must be made again.
#include <gtest/gtest.h>

#include "engine/render/shadow_area.h"

using namespace mf;
using engine::render::shadow_window;
using engine::render::stored_shadow_corner;
using engine::render::stored_shadow_texels;

TEST(ShadowArea, StoredMapIsHalfAsWideAgainAsTheLiveOne) {
  EXPECT_EQ(stored_shadow_texels(2048), 3072);
  EXPECT_EQ(stored_shadow_texels(1024), 1536);
  EXPECT_EQ(stored_shadow_texels(0), 0);
}

TEST(ShadowArea, CornerStaysOnTheWorldsTexelGrid) {
  struct Case {
    vec2 centre, origin;
    vec2 want;
  };
  // 0.5 m texels, 8 a side: the corner is 2 m below and left of the centre, rounded onto the grid
  // through the origin.
  const Case cases[] = {
      {{0, 0}, {0, 0}, {-2, -2}},
      {{10, -4}, {0, 0}, {8, -6}},
      {{0.2f, 0.3f}, {0, 0}, {-2, -1.5f}},       // rounded to the nearest texel
      {{0, 0}, {0.1f, 0.35f}, {-1.9f, -2.15f}},  // the grid runs through the origin
  };
  for (const Case& c : cases) {
    const vec2 lo = stored_shadow_corner(c.centre, c.origin, 0.5f, 8);
    EXPECT_NEAR(lo.x, c.want.x, 1e-5f) << c.centre.x << "," << c.centre.y;
    EXPECT_NEAR(lo.y, c.want.y, 1e-5f) << c.centre.x << "," << c.centre.y;
  }
}

TEST(ShadowArea, LiveBoxFitsUntilItLeavesTheStoredMap) {
  struct Case {
    vec2 corner;
    int x, y;
    bool inside;
  };
  // A live map of 8 texels of 1 m in a stored one of 12 with its corner at (0, 0): the live box's
  // corner may lie from 0 to 4 texels in.
  const Case cases[] = {
      {{2, 2}, 2, 2, true},     // centred
      {{0, 0}, 0, 0, true},     // at the lower edge
      {{4, 4}, 4, 4, true},     // at the upper edge
      {{4.4f, 1}, 4, 1, true},  // rounded back onto the last texel
      {{4.6f, 1}, 5, 1, false}, {{1, -1}, 1, -1, false}, {{-0.6f, 2}, -1, 2, false}, {{2, 5}, 2, 5, false},
  };
  for (const Case& c : cases) {
    const auto w = shadow_window(c.corner, vec2(0), 1.0f, 8, 12);
    EXPECT_EQ(w.x, c.x) << c.corner.x << "," << c.corner.y;
    EXPECT_EQ(w.y, c.y) << c.corner.x << "," << c.corner.y;
    EXPECT_EQ(w.inside, c.inside) << c.corner.x << "," << c.corner.y;
  }
  // Without a live map there is nothing to place.
  EXPECT_FALSE(shadow_window(vec2(0), vec2(0), 1.0f, 0, 0).inside);
}
