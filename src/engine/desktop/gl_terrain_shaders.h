#pragma once
// GLSL 3.30 of the ground. Software GL is fill bound and the ground covers half the screen, so a
// pixel costs at most two fetches: the four materials' detail (their normal maps' relief baked
// into it at load, see pack_layers) packed in one texture and weighed by the splat map, and the
// sun's shadow. The splat weights (sampled at each vertex on load), the light (ambient, sun and
// point lights), the shadow map's coordinates (the sun's projection is orthographic, so they
// interpolate exactly) and the fog are made per vertex, two metres apart. MF_TERRAIN_PLAIN leaves
// the detail out, for far ground where it would be lost in the mip levels anyway, and on the
// presets without detail maps; MF_NO_SHADOW the shadow, for ground out of the map's reach or at
// 0 m, which the flat ground's shadow pass shades more cheaply (only about the casters).
#include "engine/desktop/gl_shaders.h"

namespace mf::engine::desktop::shaders {

inline constexpr const char* kTerrainVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aWeights;  // sand, rock, regolith, dust
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform int uDirCount;
uniform vec3 uDirDir[2];
uniform vec3 uDirColor[2];
uniform int uPointCount;
uniform int uPixelLights;
uniform vec4 uPoint[8];
uniform vec4 uPointColor[8];
uniform vec3 uAmbient;
uniform vec3 uGround;
uniform vec4 uFog;
uniform float uTile;    // repeats of the detail texture per metre
uniform vec3 uOffset;   // the terrain object's position
uniform vec3 uTint[4];
uniform mat4 uShadowMatrix;
uniform vec4 uShadowParams;
out vec4 vWeights;
out vec3 vColor;
out float vFog;
out vec2 vDetail;
#ifndef MF_NO_SHADOW
out vec3 vSun;     // the sun's share of vColor, which the shadow takes away
out vec3 vShadow;  // where the shadow map holds this point
#endif
)" MF_POINT_LIGHT MF_HAZE R"(
void main() {
  vec3 n = normalize(aNormal);
  vec3 w = aPos + uOffset;
  vec3 acc = mix(uGround * 0.6, uAmbient, n.y * 0.5 + 0.5);
  for (int i = 1; i < uDirCount; ++i) acc += uDirColor[i] * max(dot(n, -uDirDir[i]), 0.0);
  for (int i = uPixelLights; i < uPointCount; ++i) acc += point_light(i, w, n);
  vec3 sun = uDirCount > 0 ? uDirColor[0] * max(dot(n, -uDirDir[0]), 0.0) : vec3(0.0);
  vec4 s = aWeights / max(dot(aWeights, vec4(1.0)), 1e-3);
  vWeights = s * 2.0;  // the detail texture holds half of each material's brightness
  vec3 tint = uTint[0] * s.x + uTint[1] * s.y + uTint[2] * s.z + uTint[3] * s.w;
  vColor = tint * (acc + sun);
#ifndef MF_NO_SHADOW
  // Ground at 0 m is shaded by the flat ground's pass instead: it must not darken twice.
  vSun = tint * sun * clamp(abs(w.y) * 50.0, 0.0, 1.0);
  vShadow = (uShadowMatrix * vec4(w + n * uShadowParams.z, 1.0)).xyz;
#endif
  vFog = haze(w);
  vDetail = w.xz * uTile;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

inline constexpr const char* kTerrainFs = R"(#version 330 core
in vec4 vWeights;
in vec3 vColor;
in float vFog;
in vec2 vDetail;
#ifndef MF_NO_SHADOW
in vec3 vSun;
in vec3 vShadow;
#endif
uniform sampler2D uDetail;  // each material's brightness about its tint, 0.5 for the mean
uniform vec4 uFog;
out vec4 oColor;
)" MF_SHADOW MF_TONE R"(
void main() {
#ifdef MF_TERRAIN_PLAIN
  float b = 1.0;
#else
  float b = dot(texture(uDetail, vDetail), vWeights);
  b *= b;  // the detail is a screen brightness: made linear like the colours
#endif
  vec3 c = vColor;
#ifndef MF_NO_SHADOW
  c -= vSun * (1.0 - sun_shadow_at(vShadow));
#endif
  oColor = vec4(tone(mix(uFog.rgb, c * b, vFog)), 1.0);
}
)";

}  // namespace mf::engine::desktop::shaders
