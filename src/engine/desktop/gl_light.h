#pragma once
// The scene's colours as the shaders light them: scene data is written in screen colours, and
// lighting adds and multiplies linear values (gamma 2, which the shaders' tone step undoes).
#include <algorithm>
#include <cmath>

#include "platform/quality.h"
#include "platform/render.h"

namespace mf::engine::desktop {

inline vec3 lin(Color c) { return vec3(c.r * c.r, c.g * c.g, c.b * c.b); }

// Thick enough that the quality's draw distance is lost in it: exp(-4) is left there.
inline float fog_density(const Environment& env) {
  return std::max(env.fogDensity, 2.0f / mf::quality::draw_distance());
}

// uFog of every program that draws the scene: the dust's colour, linear, and its density (0 when
// the scene has no fog).
inline vec4 fog_uniform(const Environment& env) {
  return vec4(lin(env.fogColor), env.fog ? fog_density(env) : 0.0f);
}

// uDust: the layer of dust low down, as thick at 0 m as the scene's own haze is (not the thicker
// haze a short draw distance needs, so it looks the same on every preset).
inline float dust_layer(const Environment& env) { return env.fog ? 0.6f * env.fogDensity : 0.0f; }

}  // namespace mf::engine::desktop
