/*
 * Snaps the stored shadow square to the sun view's texel grid and finds where the live box sits in
 * it, as whole-texel offsets.
 */
#include "engine/render/shadow_area.h"

#include <cmath>

namespace mf::engine::render {

int stored_shadow_texels(int live) { return live <= 0 ? 0 : live + live / 2; }

vec2 stored_shadow_corner(vec2 centre, vec2 origin, float texel, int stored) {
  const vec2 half(float(stored) * texel * 0.5f);
  return origin + glm::round((centre - half - origin) / texel) * texel;
}

ShadowWindow shadow_window(vec2 corner, vec2 lo, float texel, int live, int stored) {
  ShadowWindow w;
  w.x = int(std::round((corner.x - lo.x) / texel));
  w.y = int(std::round((corner.y - lo.y) / texel));
  // With live 1024 and stored 1536, offsets 0 to 512 fit.
  const int most = stored - live;
  w.inside = live > 0 && w.x >= 0 && w.y >= 0 && w.x <= most && w.y <= most;
  return w;
}

}  // namespace mf::engine::render
