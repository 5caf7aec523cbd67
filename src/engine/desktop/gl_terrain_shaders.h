#pragma once
// GLSL 3.30 of the ground: the splat map blends four materials, whose detail (brightness about
// each material's tint) and normal maps come packed in three textures, so a pixel costs four
// fetches whatever the blend. Ambient, fog and the point lights are lit per vertex as the lit
// program does; the sun per pixel, on the normal-mapped surface.
#include "engine/desktop/gl_shaders.h"

namespace mf::engine::desktop::shaders {

inline constexpr const char* kTerrainVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform int uPointCount;
uniform int uPixelLights;
uniform vec4 uPoint[8];
uniform vec4 uPointColor[8];
uniform vec3 uAmbient;
uniform vec3 uGround;
uniform vec4 uFog;
uniform vec4 uTerrain;  // grid origin x, z; 1 / width, 1 / depth
uniform float uTile;    // repeats of the detail textures per metre
uniform vec3 uOffset;   // the terrain object's position
out vec3 vNormal;
out vec3 vLight;
out float vFog;
out vec2 vSplat;
out vec2 vDetail;
)" MF_POINT_LIGHT R"(
void main() {
  vec3 n = normalize(aNormal);
  vec3 w = aPos + uOffset;
  vec3 acc = mix(uGround * 0.6, uAmbient, n.y * 0.5 + 0.5);
  for (int i = uPixelLights; i < uPointCount; ++i) acc += point_light(i, w, n);
  float f = uFog.w * length(w - uCamPos);
  vNormal = n;
  vLight = acc;
  vFog = exp(-f * f);
  vSplat = (aPos.xz - uTerrain.xy) * uTerrain.zw;
  vDetail = w.xz * uTile;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

inline constexpr const char* kTerrainFs = R"(#version 330 core
in vec3 vNormal;
in vec3 vLight;
in float vFog;
in vec2 vSplat;
in vec2 vDetail;
uniform sampler2D uSplat;    // weights of sand, rock, regolith, dust
uniform sampler2D uDetail;   // each material's brightness, 0.5 for its mean
uniform sampler2D uNormalA;  // tangent-space x, y of sand (rg) and rock (ba)
uniform sampler2D uNormalB;  // regolith (rg) and dust (ba)
uniform vec3 uTint[4];
uniform int uDirCount;
uniform vec3 uDirDir[2];
uniform vec3 uDirColor[2];
uniform vec4 uFog;
out vec4 oColor;
void main() {
  vec4 w = texture(uSplat, vSplat);
  w /= max(dot(w, vec4(1.0)), 1e-3);
  vec4 lum = texture(uDetail, vDetail) * 2.0;
  vec4 na = texture(uNormalA, vDetail) * 2.0 - 1.0;
  vec4 nb = texture(uNormalB, vDetail) * 2.0 - 1.0;
  vec2 t = na.xy * w.x + na.zw * w.y + nb.xy * w.z + nb.zw * w.w;
  vec3 albedo = uTint[0] * (lum.x * w.x) + uTint[1] * (lum.y * w.y) + uTint[2] * (lum.z * w.z) +
                uTint[3] * (lum.w * w.w);
  // The detail maps run along world x and z: the surface's tangents follow those axes.
  vec3 g = normalize(vNormal);
  vec3 tx = normalize(vec3(1.0, 0.0, 0.0) - g * g.x);
  vec3 tz = normalize(vec3(0.0, 0.0, 1.0) - g * g.z);
  vec3 n = normalize(tx * t.x + tz * t.y + g * sqrt(max(1.0 - dot(t, t), 0.0)));
  vec3 light = vLight;
  for (int i = 0; i < uDirCount; ++i) light += uDirColor[i] * max(dot(n, -uDirDir[i]), 0.0);
  oColor = vec4(mix(uFog.rgb, albedo * light, vFog), 1.0);
}
)";

}  // namespace mf::engine::desktop::shaders
