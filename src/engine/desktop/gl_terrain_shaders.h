#pragma once
// GLSL 3.30 of the ground. Software GL is fill bound and the ground covers half the screen, so a
// pixel costs one fetch: the four materials' detail (their normal maps' relief baked into it at
// load, see pack_layers) packed in one texture and weighed by the splat map. The splat weights
// (sampled at each vertex on load), the light (ambient, sun and point lights) and the fog are made
// per vertex, two metres apart. MF_TERRAIN_PLAIN leaves the detail out, for far ground where it
// would be lost in the mip levels anyway.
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
out vec4 vWeights;
out vec3 vColor;
out float vFog;
out vec2 vDetail;
)" MF_POINT_LIGHT R"(
void main() {
  vec3 n = normalize(aNormal);
  vec3 w = aPos + uOffset;
  vec3 acc = mix(uGround * 0.6, uAmbient, n.y * 0.5 + 0.5);
  for (int i = 0; i < uDirCount; ++i) acc += uDirColor[i] * max(dot(n, -uDirDir[i]), 0.0);
  for (int i = uPixelLights; i < uPointCount; ++i) acc += point_light(i, w, n);
  vec4 s = aWeights / max(dot(aWeights, vec4(1.0)), 1e-3);
  vWeights = s * 2.0;  // the detail texture holds half of each material's brightness
  vColor = (uTint[0] * s.x + uTint[1] * s.y + uTint[2] * s.z + uTint[3] * s.w) * acc;
  float f = uFog.w * length(w - uCamPos);
  vFog = exp(-f * f);
  vDetail = w.xz * uTile;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

inline constexpr const char* kTerrainFs = R"(#version 330 core
in vec4 vWeights;
in vec3 vColor;
in float vFog;
in vec2 vDetail;
uniform sampler2D uDetail;  // each material's brightness about its tint, 0.5 for the mean
uniform vec4 uFog;
out vec4 oColor;
void main() {
#ifdef MF_TERRAIN_PLAIN
  float b = 1.0;
#else
  float b = dot(texture(uDetail, vDetail), vWeights);
#endif
  oColor = vec4(mix(uFog.rgb, vColor * b, vFog), 1.0);
}
)";

}  // namespace mf::engine::desktop::shaders
