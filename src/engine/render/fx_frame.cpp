#include "engine/render/fx_frame.h"

#include <algorithm>

namespace mf::engine::render {

namespace {

Color mix(Color a, Color b, float t) {
  return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

using Look = EffectLayer::Look;

void add_sprite(const EffectLayer::Sprite& s, const CameraView& view, FrameData& out) {
  const float t = EffectLayer::progress(s);
  // Puffs swell fast and then slow down; the rest grow evenly.
  const bool puff = s.look == Look::Smoke || s.look == Look::Fire || s.look == Look::Soft;
  const float grow = puff ? 1 - (1 - t) * (1 - t) : t;
  float size = s.size0 + (s.size1 - s.size0) * grow;
  // Sparks and flashes keep about two pixels across however far they are, so a distant hit still shows.
  if (s.look == Look::Spark || s.look == Look::Flash)
    size = std::max(size, glm::dot(s.pos - view.position, view.forward) * 0.0035f);
  vec3 axis(0);
  if (s.look == Look::Spark) axis = s.vel * s.stretch;
  if (s.look == Look::Casing) axis = EffectLayer::casing_axis(s);
  const float reach = size + glm::length(axis);
  if (!sphere_visible(view, s.pos, reach)) return;
  Color c = mix(s.color0, s.color1, t);
  // Smoke and dust come in over the first tenth of their life rather than pop.
  if (puff && t < 0.1f) c.a *= t * 10;
  // A casing stays bright where it lies and fades only at the end.
  if (s.look == Look::Casing)
    c = Color{s.color0.r, s.color0.g, s.color0.b, s.color0.a * std::min(1.0f, (1 - t) * 5)};
  const bool added = s.look == Look::Fire || s.look == Look::Spark || s.look == Look::Flash;
  (added ? out.fx_add : out.fx_blend)
      .push_back({s.pos, size, c, axis, float(static_cast<int>(s.look)) + std::clamp(s.seed, 0.0f, 0.99f)});
}

}  // namespace

void clear_effects(FrameData& out) {
  out.fx_blend.clear();
  out.fx_add.clear();
  out.decals.clear();
}

void add_effects(const EffectLayer& layer, const CameraView& view, FrameData& out) {
  for (const auto& s : layer.sprites()) {
    if (s.age >= 0 && s.age < s.life) add_sprite(s, view, out);
  }
  for (const auto& d : layer.decals()) {
    const float a = EffectLayer::opacity(d);
    if (a <= 0 || !sphere_visible(view, d.pos, d.size * 1.5f)) continue;
    const vec3 u = d.tangent * d.size;
    const vec3 v = glm::cross(d.normal, d.tangent) * d.size;
    Color c = d.color;
    c.a *= a;
    out.decals.push_back(
        {d.pos, float(static_cast<int>(d.mark)) + std::clamp(d.seed, 0.0f, 0.99f), u, 0, v, 0, c});
  }
}

void sort_effects(const CameraView& view, FrameData& out) {
  const auto depth = [&](const FxSprite& s) { return glm::dot(s.pos - view.position, view.forward); };
  std::sort(out.fx_blend.begin(), out.fx_blend.end(),
            [&](const FxSprite& a, const FxSprite& b) { return depth(a) > depth(b); });
}

}  // namespace mf::engine::render
