/*
 * Holds the vertex and fragment shader texts of two programs that draw instanced quads. The vertex
 * stage turns gl_VertexID 0 to 3 into the corners (-1,-1), (1,-1), (-1,1) and (1,1), places them
 * from the instance's data and works out light and haze there; the fragment stage paints the
 * picture from the corner coordinates. One float carries both kind and seed: 4.25 means kind 4
 * with seed 0.25. The shared helpers are spliced in as string literals, so they must stay macros.
 */
#pragma once
// GLSL 3.30 sources of the effect layers: sprites and decals. Their pictures are drawn in the
// fragment shader from a seed, so no texture is needed and no two look quite alike.

namespace mf::engine::desktop::shaders {

#include "engine/desktop/gl_shaders.h"

// Pseudo-random value from 0 up to 1. The same input gives the same result, so a mark keeps its
// shape from frame to frame.
#define MF_FX_HASH "float hash(float n) { return fract(sin(n) * 43758.5453); }\n"

// A sprite faces the camera; with an axis it is a band along it, as wide as its size (a spark's
// head is at the position, its streak behind; a casing is centred).
inline constexpr const char* kFxVs = R"(#version 330 core
layout(location = 0) in vec4 aPosSize;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec4 aAxisLook;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uCamPos;
uniform vec4 uFog;
uniform vec3 uLight;
out vec2 vCorner;
out vec4 vColor;
flat out float vLook;
flat out float vSeed;
)" MF_TONE MF_HAZE R"(
void main() {
  vec2 c = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1) * 2.0 - 1.0;
  vCorner = c;
  float look = floor(aAxisLook.w);
  vLook = look;
  vSeed = fract(aAxisLook.w);
  float hs = aPosSize.w * 0.5;
  vec3 axis = aAxisLook.xyz;
  vec3 w;
  if (dot(axis, axis) > 1e-10) {
    vec3 side = cross(axis, aPosSize.xyz - uCamPos);
    float sl = length(side);
    side = sl > 1e-6 ? side / sl : uUp;
    float back = look > 3.5 ? 0.5 : 0.0;  // sparks trail behind their head
    w = aPosSize.xyz + axis * (c.x * 0.5 - back) + side * (c.y * hs);
  } else {
    w = aPosSize.xyz + (uRight * c.x + uUp * c.y) * hs;
  }
  // Smoke, dust and casings take the scene's light (linear, toned like the walls); fire, sparks
  // and flashes make their own, screen colours added over the scene, and only fade in the dust.
  float h = haze(w);
  vColor = look < 2.5 ? vec4(tone(mix(uFog.rgb, aColor.rgb * aColor.rgb * uLight, h)), aColor.a)
                      : vec4(aColor.rgb * h, aColor.a);
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

inline constexpr const char* kFxFs = R"(#version 330 core
in vec2 vCorner;
in vec4 vColor;
flat in float vLook;
flat in float vSeed;
out vec4 oColor;
void main() {
  vec2 c = vCorner;
  float r2 = dot(c, c);
  if (vLook < 1.5) {
    // Dust (0) and smoke (1): a lumpy soft puff, a little darker at the rim. The lumps bend the
    // corner coordinates rather than the angle: no atan per pixel.
    float s = vSeed * 40.0;
    vec2 w = c + 0.16 * vec2(sin(c.y * 3.1 + s), sin(c.x * 2.7 - s));
    float r = length(w);
    float k = clamp(1.0 - r, 0.0, 1.0);
    float shade = vLook > 0.5 ? 0.72 + 0.28 * k + 0.08 * sin(c.x * 5.0 + s) * sin(c.y * 4.0 - s) : 1.0;
    oColor = vec4(vColor.rgb * shade, vColor.a * k * k * (3.0 - 2.0 * k));
  } else if (vLook < 2.5) {
    // A brass casing from the side: a rounded band with a bright line along it.
    float edge = max(abs(c.x) * 1.0, abs(c.y));
    float a = 1.0 - smoothstep(0.75, 1.0, edge);
    float band = 1.0 - abs(c.y);
    oColor = vec4(vColor.rgb * (0.55 + 0.9 * band * band), vColor.a * a);
  } else if (vLook < 3.5) {
    // Fire: a hot core that whitens, its edge broken up.
    float s = vSeed * 40.0;
    float r = length(c + 0.22 * vec2(sin(c.y * 4.3 + s), sin(c.x * 3.9 - s)));
    float k = clamp(1.0 - r, 0.0, 1.0);
    vec3 hot = mix(vColor.rgb, vec3(1.0, 0.9, 0.7), k * k * 0.35);
    oColor = vec4(hot * vColor.a * k * k * 1.2, 1.0);
  } else if (vLook < 4.5) {
    // A spark's streak, brightest at its head.
    float across = 1.0 - c.y * c.y;
    float along = 0.25 + 0.75 * (c.x * 0.5 + 0.5);
    oColor = vec4(vColor.rgb * vColor.a * across * along * 1.5, 1.0);
  } else {
    // A muzzle flash: a hot core and a few rays.
    float a = atan(c.y, c.x) + vSeed * 6.2831853;
    float r = sqrt(r2);
    float rays = pow(abs(cos(a * 2.5)), 12.0) * clamp(1.0 - r, 0.0, 1.0);
    float core = clamp(1.0 - r2 * 2.2, 0.0, 1.0);
    oColor = vec4(vColor.rgb * vColor.a * (core * core * 1.4 + rays * 0.9), 1.0);
  }
}
)";

// aU and aV are half the mark's sides in world space, so a U of length 0.1 makes it 0.2 wide,
// lying in the plane they span whatever the camera does. Squaring the colour takes it roughly from
// screen to linear values (0.5 becomes 0.25) before light and fog are applied, and tone() follows
// last. A haze() of 1 keeps the lit colour, 0 leaves only fog.
inline constexpr const char* kDecalVs = R"(#version 330 core
layout(location = 0) in vec4 aPosMark;
layout(location = 1) in vec4 aU;
layout(location = 2) in vec4 aV;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec4 uFog;
uniform vec3 uLight;
out vec2 vUv;
out vec4 vColor;
flat out float vMark;
flat out float vSeed;
)" MF_TONE MF_HAZE R"(
void main() {
  vec2 c = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1) * 2.0 - 1.0;
  vUv = c;
  vMark = floor(aPosMark.w);
  vSeed = fract(aPosMark.w);
  vec3 w = aPosMark.xyz + aU.xyz * c.x + aV.xyz * c.y;
  vColor = vec4(tone(mix(uFog.rgb, aColor.rgb * aColor.rgb * uLight, haze(w))), aColor.a);
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// The outlines wobble by sines of whole multiples of the angle, which keeps them closed where atan
// jumps from pi to -pi; a fractional factor would leave a visible seam. The edge must stay below
// 1, or the quad's straight sides would cut the mark: a bullet hole reaches at most 0.6 + 0.07 +
// 0.05 = 0.72 and scorch 0.94. Droplets join the blob through max() rather than a sum, so overlaps
// never push the opacity above 1.
inline constexpr const char* kDecalFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
flat in float vMark;
flat in float vSeed;
out vec4 oColor;
)" MF_FX_HASH R"(
void main() {
  float r = length(vUv);
  float ang = atan(vUv.y, vUv.x);
  float s = vSeed * 50.0;
  vec3 rgb = vColor.rgb;
  float a;
  if (vMark < 0.5) {
    // A bullet hole: a black core in a ragged, lighter ring of chipped surface.
    float edge = 0.6 + 0.07 * sin(ang * 5.0 + s) + 0.05 * sin(ang * 11.0 - s);
    float core = 1.0 - smoothstep(0.15, 0.25, r);
    float ring = (1.0 - smoothstep(edge * 0.45, edge, r)) * 0.5;
    a = max(core, ring);
    rgb = mix(rgb, vec3(0.02), core);
  } else if (vMark < 1.5) {
    // Scorch: mottled soot that thins out to a ragged edge.
    float edge = 0.78 + 0.1 * sin(ang * 3.0 + s) + 0.06 * sin(ang * 7.0 - s);
    float mottle = 0.78 + 0.22 * sin(vUv.x * 7.0 + s) * sin(vUv.y * 6.0 - s * 0.7);
    a = (1.0 - smoothstep(0.1, edge, r)) * mottle;
  } else {
    // A splash: a blob and droplets thrown off it.
    float edge = 0.42 + 0.12 * sin(ang * 6.0 + s) + 0.08 * sin(ang * 3.0 - s);
    a = 1.0 - smoothstep(edge - 0.06, edge, r);
    for (int i = 0; i < 5; ++i) {
      float h = hash(vSeed * 91.0 + float(i) * 7.3);
      float d = 0.5 + 0.4 * hash(h * 17.0);
      vec2 at = vec2(cos(h * 6.2831853), sin(h * 6.2831853)) * d;
      float rr = 0.05 + 0.09 * hash(h * 29.0);
      a = max(a, 1.0 - smoothstep(rr - 0.03, rr, length(vUv - at)));
    }
    rgb *= 0.8 + 0.35 * (1.0 - r);
  }
  oColor = vec4(rgb, vColor.a * a);
}
)";

}  // namespace mf::engine::desktop::shaders
