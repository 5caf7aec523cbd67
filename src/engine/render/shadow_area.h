#pragma once
// Where the sun's two shadow maps lie in the sun's view. The still casters are kept in a stored map
// on the live map's texel grid, over a bounded square about where the live box was when it was
// made; each frame the live map copies its part of it. GL-free so the choice is unit-tested.
#include "platform/render.h"

namespace mf::engine::render {

// Texels a side of the stored map for a live map of `live` texels: half as much again, so the live
// box may drift a quarter of its side any way (the camera walking, or turning a quarter) before the
// stored map is made again, at a little over half the memory of one twice the side.
int stored_shadow_texels(int live);

// The stored map's lower corner (the sun's view x, y) when made about `centre`: on the texel grid
// through `origin` (the world's origin in that view), so shadows keep their texels as it is re-made.
vec2 stored_shadow_corner(vec2 centre, vec2 origin, float texel, int stored);

// The live box with lower corner `corner` in the stored map whose lower corner is `lo`, in whole
// texels; `inside` false when any of the box falls outside it (the stored map is made again then).
struct ShadowWindow {
  int x = 0, y = 0;
  bool inside = false;
};
ShadowWindow shadow_window(vec2 corner, vec2 lo, float texel, int live, int stored);

}  // namespace mf::engine::render
