#pragma once
// The interface draw list as triangles for the GPU, in runs of one texture and clip. GL-free so the
// folding of stacked rectangles is unit-tested.
#include <cstdint>
#include <vector>

#include "engine/ui/ui_backend.h"

namespace mf::engine::ui {

struct UiVertex {
  float x, y, u, v, r, g, b, a;
};

// Consecutive quads that share a texture and clip, drawn in one call.
struct UiRun {
  uint32_t first = 0, count = 0;  // vertices
  uint32_t texture = 0;
  vec4 clip{0};
};

// `top` blended over `under` (source alpha, one minus source alpha) as one colour.
Color blend_over(const Color& under, const Color& top);

// Fills `vertices` (two triangles a command) and `runs`, back to front. A plain rectangle (white
// texture, colour in 0..1) right after another that holds it is folded in: the outer one is cut
// around it and the inner one takes both colours blended, so the pixels come out as before with one
// layer fewer. Reuses capacity.
void build_ui_quads(const DrawList& list, std::vector<UiVertex>& vertices, std::vector<UiRun>& runs);

}  // namespace mf::engine::ui
