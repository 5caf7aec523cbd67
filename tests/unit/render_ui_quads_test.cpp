// The interface draw list as GPU quads: stacked plain rectangles are folded without changing a pixel.
#include <gtest/gtest.h>

#include "engine/ui/ui_quads.h"

using namespace mf;
using mf::engine::ui::DrawCmd;
using mf::engine::ui::DrawList;
namespace desk = mf::engine::ui;

namespace {

DrawCmd rect(float x, float y, float w, float h, Color c, uint32_t texture = engine::ui::kWhite,
             vec4 clip = vec4(0)) {
  DrawCmd d;
  d.pos = vec2(x, y);
  d.size = vec2(w, h);
  d.uv0 = vec2(0);
  d.uv1 = vec2(1);
  d.color = c;
  d.texture = texture;
  d.clip = clip;
  return d;
}

// The rectangle comes as two corners, the clip as a corner and a size. Both are half-open, so a
// point on the edge between two neighbouring quads counts for one of them, never both; otherwise
// the layer count would be wrong along the seams.
bool covers(vec4 r, vec4 clip, vec2 p) {
  if (p.x < r.x || p.x >= r.z || p.y < r.y || p.y >= r.w) return false;
  return clip.z <= 0 || (p.x >= clip.x && p.x < clip.x + clip.z && p.y >= clip.y && p.y < clip.y + clip.w);
}

void blend(Color& dst, const Color& src) {
  dst = Color{src.r * src.a + dst.r * (1 - src.a), src.g * src.a + dst.g * (1 - src.a),
              src.b * src.a + dst.b * (1 - src.a), src.a + dst.a * (1 - src.a)};
}

// A pixel as the commands themselves would blend it over `bg` (textures read as white).
Color reference(const DrawList& list, vec2 p, Color bg) {
  // List order is paint order: later commands blend over earlier ones.
  for (const auto& c : list.cmds) {
    if (covers(vec4(c.pos, c.pos + c.size), c.clip, p)) blend(bg, c.color);
  }
  return bg;
}

// The same pixel from the quads; `layers` counts the quads that touch it.
Color drawn(const std::vector<desk::UiVertex>& v, const std::vector<desk::UiRun>& runs, vec2 p, Color bg,
            int& layers) {
  layers = 0;
  for (const auto& r : runs) {
    // A run's first and count are in vertices, six to a quad. Vertices 0 and 2 are read as
    // opposite corners, and the first vertex's colour stands for the whole quad.
    for (uint32_t q = r.first; q < r.first + r.count; q += 6) {
      const desk::UiVertex& a = v[q];
      const desk::UiVertex& c = v[q + 2];
      if (!covers(vec4(a.x, a.y, c.x, c.y), r.clip, p)) continue;
      ++layers;
      blend(bg, Color{a.r, a.g, a.b, a.a});
    }
  }
  return bg;
}

// The quad count is exact, so a case fails both when folding is missed and when it cuts more
// pieces than needed.
struct FoldCase {
  const char* what;
  std::vector<DrawCmd> cmds;
  std::size_t quads;  // after folding
  bool one_layer;     // every pixel under a single quad
};

}  // namespace

TEST(UiQuads, FoldedRectanglesBlendLikeTheCommandsAndCoverEachPixelOnce) {
  const Color dim{0.05f, 0.03f, 0.03f, 0.7f}, panel{0.22f, 0.12f, 0.08f, 0.97f}, fade{0, 0, 0, 0.08f};
  const Color bright{2.0f, 1.0f, 1.0f, 0.5f};
  const vec4 clip(0, 0, 100, 100);
  // A rectangle inside another cuts the outer one into four strips and adds itself: 4 + 1 = 5.
  // Flush with the left edge at full height it leaves one strip, so 2; three nested make 4 + 4 + 1
  // = 9. The cases marked false keep one quad a command.
  const FoldCase cases[] = {
      {"a panel on a full-screen dimmer",
       {rect(0, 0, 320, 200, dim), rect(40, 30, 200, 100, panel)},
       5,
       true},
      {"a fade over the dimmer, same place",
       {rect(0, 0, 320, 200, dim), rect(0, 0, 320, 200, fade)},
       1,
       true},
      {"a panel at the dimmer's edge", {rect(0, 0, 320, 200, dim), rect(0, 0, 100, 200, panel)}, 2, true},
      {"three nested",
       {rect(0, 0, 320, 200, dim), rect(20, 20, 280, 160, panel), rect(40, 40, 40, 40, fade)},
       9,
       true},
      {"a panel sticking out", {rect(0, 0, 200, 200, dim), rect(150, 20, 100, 50, panel)}, 2, false},
      {"a sprite in between",
       {rect(0, 0, 320, 200, dim), rect(8, 8, 16, 16, panel, 3), rect(40, 30, 50, 50, panel)},
       3,
       false},
      {"another clip",
       {rect(0, 0, 320, 200, dim), rect(40, 30, 50, 50, panel, engine::ui::kWhite, clip)},
       2,
       false},
      {"a colour past 1", {rect(0, 0, 320, 200, dim), rect(40, 30, 50, 50, bright)}, 2, false},
      {"the outer one a sprite", {rect(0, 0, 320, 200, dim, 4), rect(40, 30, 50, 50, panel)}, 2, false},
  };
  // Reused by all cases, so each build must replace what the last one left.
  std::vector<desk::UiVertex> vertices;
  std::vector<desk::UiRun> runs;
  for (const FoldCase& k : cases) {
    SCOPED_TRACE(k.what);
    DrawList list;
    list.cmds = k.cmds;
    desk::build_ui_quads(list, vertices, runs);
    EXPECT_EQ(vertices.size(), k.quads * 6);
    uint32_t next = 0;
    for (const auto& r : runs) {
      EXPECT_EQ(r.first, next) << "runs follow each other";
      next += r.count;
    }
    EXPECT_EQ(next, vertices.size());
    int worst_layers = 0;
    // Samples sit on half pixels while the rectangles have whole-number edges, so no sample falls
    // on an edge. A step of 3 gives 107 by 67 points.
    for (float y = 0.5f; y < 200; y += 3) {
      for (float x = 0.5f; x < 320; x += 3) {
        const Color bg{0.3f, 0.6f, 0.9f, 1.0f};
        int layers = 0;
        const Color want = reference(list, vec2(x, y), bg),
                    got = drawn(vertices, runs, vec2(x, y), bg, layers);
        ASSERT_NEAR(got.r, want.r, 1e-5f) << x << "," << y;
        ASSERT_NEAR(got.g, want.g, 1e-5f) << x << "," << y;
        ASSERT_NEAR(got.b, want.b, 1e-5f) << x << "," << y;
        ASSERT_NEAR(got.a, want.a, 1e-5f) << x << "," << y;
        worst_layers = std::max(worst_layers, layers);
      }
    }
    if (k.one_layer) {
      EXPECT_EQ(worst_layers, 1) << "folded plain rectangles leave one layer a pixel";
    }
  }
}

TEST(UiQuads, RunsSplitByTextureAndClipInOrder) {
  DrawList list;
  // Five commands make four runs. The first two share texture and clip, hence 12 vertices. The
  // fourth uses texture 1 again but may not join them across the white one, and the fifth differs
  // from it only by its clip.
  list.cmds = {rect(0, 0, 10, 10, Color{1, 1, 1, 1}, 1), rect(10, 0, 10, 10, Color{1, 1, 1, 1}, 1),
               rect(0, 20, 10, 10, Color{1, 0, 0, 1}), rect(0, 40, 10, 10, Color{1, 1, 1, 1}, 1),
               rect(0, 60, 10, 10, Color{1, 1, 1, 1}, 1, vec4(0, 0, 5, 5))};
  std::vector<desk::UiVertex> vertices;
  std::vector<desk::UiRun> runs;
  desk::build_ui_quads(list, vertices, runs);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].texture, 1u);
  EXPECT_EQ(runs[0].count, 12u);
  EXPECT_EQ(runs[1].texture, engine::ui::kWhite);
  EXPECT_EQ(runs[2].texture, 1u);
  EXPECT_EQ(runs[3].clip, vec4(0, 0, 5, 5));
  // Capacity is kept: a second list of the same shape makes no new storage.
  const auto* data = vertices.data();
  desk::build_ui_quads(list, vertices, runs);
  EXPECT_EQ(vertices.data(), data);
}
