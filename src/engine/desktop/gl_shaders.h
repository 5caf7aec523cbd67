#pragma once
// GLSL 3.30 sources of the renderer's programs.

namespace mf::engine::desktop::shaders {

// One point light at a world position with unit normal n; uPoint.w holds 1 / range. Light falls
// to zero at the range as (1 - d / range)^2.
#define MF_POINT_LIGHT                                                   \
  "vec3 point_light(int i, vec3 p, vec3 n) {\n"                          \
  "  vec3 l = uPoint[i].xyz - p;\n"                                      \
  "  float d2 = max(dot(l, l), 1e-8);\n"                                 \
  "  float inv = inversesqrt(d2);\n"                                     \
  "  float k = clamp(1.0 - d2 * inv * uPoint[i].w, 0.0, 1.0);\n"         \
  "  return uPointColor[i].rgb * (max(dot(n, l), 0.0) * inv * k * k);\n" \
  "}\n"

// MF_SKINNED moves each vertex by up to four joints, three rows of a matrix each in uJoints.
#define MF_SKINNING                                                                                      \
  "#ifdef MF_SKINNED\n"                                                                                  \
  "layout(location = 11) in uvec4 aJoints;\n"                                                            \
  "layout(location = 12) in vec4 aWeights;\n"                                                            \
  "uniform vec4 uJoints[192];\n"                                                                         \
  "vec3 skinned(vec4 p) {\n"                                                                             \
  "  vec3 acc = vec3(0.0);\n"                                                                            \
  "  for (int k = 0; k < 4; ++k) {\n"                                                                    \
  "    int j = int(aJoints[k]) * 3;\n"                                                                   \
  "    acc += aWeights[k] * vec3(dot(uJoints[j], p), dot(uJoints[j + 1], p), dot(uJoints[j + 2], p));\n" \
  "  }\n"                                                                                                \
  "  return acc;\n"                                                                                      \
  "}\n"                                                                                                  \
  "#endif\n"

// The sun's shadow, for any program that draws lit ground or walls: declare these uniforms, bind
// the map with GlRenderer::bind_sun_shadow, and multiply the sun's light by sun_shadow(world),
// world pushed out along the surface's normal by uShadowParams.z (a texel) against acne.
// uShadowMatrix takes world positions to the map's texture coordinates and depth; uShadowParams is
// (1 / texels a side, 1 when the map is live else 0, world metres per texel, depth bias). One
// compare tap filtered 2x2 by the hardware: each more tap costs software GL about a tenth of a
// frame. MF_NO_SHADOW makes it 1, for programs drawn where there is no map.
// Shadows fade out towards the map's edge; past it everything is lit.
#define MF_SHADOW                                                                          \
  "uniform sampler2DShadow uShadowMap;\n"                                                  \
  "uniform mat4 uShadowMatrix;\n"                                                          \
  "uniform vec4 uShadowParams;\n"                                                          \
  "float sun_shadow_at(vec3 s) {\n"                                                        \
  "#ifdef MF_NO_SHADOW\n"                                                                  \
  "  return 1.0;\n"                                                                        \
  "#else\n"                                                                                \
  "  if (uShadowParams.y == 0.0) return 1.0;\n"                                            \
  "  float k = texture(uShadowMap, vec3(s.xy, s.z - uShadowParams.w));\n"                  \
  "  vec2 e = abs(s.xy - 0.5);\n"                                                          \
  "  return mix(k, 1.0, clamp((max(e.x, e.y) - 0.42) * 12.5, 0.0, 1.0));\n"                \
  "#endif\n"                                                                               \
  "}\n"                                                                                    \
  "vec3 sun_shadow_coord(vec3 world) { return (uShadowMatrix * vec4(world, 1.0)).xyz; }\n" \
  "float sun_shadow(vec3 world) { return sun_shadow_at(sun_shadow_coord(world)); }\n"

// Every program that draws the scene lights it linear (colours and maps decoded gamma 2: a square,
// which software GL does cheaper than an sRGB texture format or a pow) and ends with tone: a soft
// shoulder above 0.6 rolls bright light off towards 1 instead of clipping it, and the root
// encodes gamma 2. Glows added over the scene (fire, sparks, flashes, tracers, the sun's disc)
// are screen colours already and skip it.
#define MF_TONE                                               \
  "vec3 tone(vec3 c) {\n"                                     \
  "  vec3 over = max(c - 0.6, 0.0);\n"                        \
  "  return sqrt(min(c, 0.6) + over / (1.0 + over * 2.5));\n" \
  "}\n"

// How much of what lies at v from the camera (d = |v|) shows through the dust, per vertex: the
// distance haze exp(-(uFog.w d)^2), and a layer thicker low down, of density uDust at 0 m falling
// by e every 1 / MF_HAZE_FALL metres up, integrated along the ray (exact for a straight ray through
// an exponential layer). The sky takes only the layer, over a long ray, so the horizon meets the
// far ground in the same colour.
#define MF_HAZE_FALL "0.2"
#define MF_HAZE                                                        \
  "uniform float uDust;\n"                                             \
  "float haze_layer(vec3 v, float d) {\n"                              \
  "  float k = max(v.y * " MF_HAZE_FALL                                \
  ", -60.0);\n"                                                        \
  "  float g = abs(k) > 1e-3 ? (1.0 - exp(-k)) / k : 1.0 - 0.5 * k;\n" \
  "  return uDust * d * exp(-" MF_HAZE_FALL                            \
  " * uCamPos.y) * g;\n"                                               \
  "}\n"                                                                \
  "float haze(vec3 w) {\n"                                             \
  "  vec3 v = w - uCamPos;\n"                                          \
  "  float d = length(v), f = uFog.w * d;\n"                           \
  "  return exp(-f * f - haze_layer(v, d));\n"                         \
  "}\n"

// Ambient and the point lights past the per-pixel count are lit per vertex (faces of boxes are
// flat, so nothing is lost there); fog is per vertex too. Software GL is fill bound. The sun is
// split off so the shadow can darken it per pixel; the shadow map's coordinates are made per
// vertex (the sun's projection is orthographic, so they interpolate exactly), pushed out along the
// normal by a texel or two against acne.
// MF_TEXTURED (model files' meshes) lights the sun per pixel through the normal map, with a
// specular term from the metal-roughness map, and multiplies in the base, occlusion and emission
// maps.
inline constexpr const char* kLitVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
#ifdef MF_TEXTURED
layout(location = 9) in vec2 aUv;
out vec2 vUv;
#ifndef MF_SIMPLE
layout(location = 10) in vec4 aTangent;
out vec4 vTangent;
#endif
#endif
)" MF_SKINNING R"(
layout(location = 2) in vec4 aM0;
layout(location = 3) in vec4 aM1;
layout(location = 4) in vec4 aM2;
layout(location = 5) in vec4 aM3;
layout(location = 6) in vec3 aN0;
layout(location = 7) in vec3 aN1;
layout(location = 8) in vec3 aN2;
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
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uUnlit;
uniform mat4 uShadowMatrix;
uniform vec4 uShadowParams;
out vec3 vShadow;
out float vFog;
#if defined(MF_PIXEL_LIGHTS) || (defined(MF_TEXTURED) && !defined(MF_SIMPLE))
out vec3 vWorld;
out vec3 vNormal;
#endif
#if defined(MF_PIXEL_LIGHTS) || defined(MF_TEXTURED)
out vec3 vLight;
#endif
#if !defined(MF_TEXTURED) || defined(MF_SIMPLE)
out vec3 vSun;
#endif
#if !defined(MF_PIXEL_LIGHTS) && !defined(MF_TEXTURED)
out vec3 vColor;
#endif
)" MF_POINT_LIGHT MF_TONE MF_HAZE R"(
void main() {
#ifdef MF_SKINNED
  vec3 pos = skinned(vec4(aPos, 1.0));
  vec3 nrm = skinned(vec4(aNormal, 0.0));
#else
  vec3 pos = aPos;
  vec3 nrm = aNormal;
#endif
  vec4 w = mat4(aM0, aM1, aM2, aM3) * vec4(pos, 1.0);
  mat3 nm = mat3(aN0, aN1, aN2);
  vec3 n = normalize(nm * nrm);
#ifdef MF_TEXTURED
  vUv = aUv;
#ifndef MF_SIMPLE
#ifdef MF_SKINNED
  vec3 tan = skinned(vec4(aTangent.xyz, 0.0));
#else
  vec3 tan = aTangent.xyz;
#endif
  vTangent = vec4(normalize(mat3(aM0.xyz, aM1.xyz, aM2.xyz) * tan), aTangent.w);
#endif
#endif
  vec3 acc = mix(uGround * 0.6, uAmbient, n.y * 0.5 + 0.5);
  for (int i = 1; i < uDirCount; ++i) acc += uDirColor[i] * max(dot(n, -uDirDir[i]), 0.0);
  for (int i = uPixelLights; i < uPointCount; ++i) acc += point_light(i, w.xyz, n);
  vFog = haze(w.xyz);
  // The normal offset grows as the surface turns from the sun, where acne starts.
  float facing = uDirCount > 0 ? dot(n, -uDirDir[0]) : 1.0;
  vShadow = (uShadowMatrix * vec4(w.xyz + n * (uShadowParams.z * (1.0 + 1.5 * (1.0 - abs(facing)))), 1.0)).xyz;
#if !defined(MF_TEXTURED) || defined(MF_SIMPLE)
  vec3 sun = uDirCount > 0 ? uDirColor[0] * max(facing, 0.0) : vec3(0.0);
  vSun = uUnlit == 1 ? vec3(0.0) : uColor.rgb * sun;
#endif
#if defined(MF_PIXEL_LIGHTS) || defined(MF_TEXTURED)
#if defined(MF_PIXEL_LIGHTS) || !defined(MF_SIMPLE)
  vWorld = w.xyz;
  vNormal = n;
#endif
  vLight = acc;
#elif defined(MF_NO_SHADOW)
  // Nothing left per pixel: the whole colour, fog included, is made here.
  vColor = tone(mix(uFog.rgb, (uUnlit == 1 ? uColor.rgb : uColor.rgb * acc) + uEmission + vSun, vFog));
#else
  // What is left per pixel is the shadow and the fog.
  vColor = (uUnlit == 1 ? uColor.rgb : uColor.rgb * acc) + uEmission;
#endif
  gl_Position = uViewProj * w;
}
)";

// Built once per count of per-pixel lights (MF_PIXEL_LIGHTS, a constant so the loop unrolls and
// reads the light arrays at fixed places), and without it for what no per-pixel light reaches.
inline constexpr const char* kLitFs = R"(#version 330 core
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uUnlit;
uniform vec4 uFog;
out vec4 oColor;
in vec3 vShadow;
in float vFog;
)" MF_SHADOW MF_TONE R"(
#if defined(MF_PIXEL_LIGHTS) || (defined(MF_TEXTURED) && !defined(MF_SIMPLE))
in vec3 vWorld;
in vec3 vNormal;
#endif
#if defined(MF_PIXEL_LIGHTS) || defined(MF_TEXTURED)
in vec3 vLight;
uniform vec4 uPoint[8];
uniform vec4 uPointColor[8];
)" MF_POINT_LIGHT R"(
#endif
#ifdef MF_TEXTURED
in vec2 vUv;
#ifndef MF_SIMPLE
in vec4 vTangent;
#else
in vec3 vSun;
#endif
uniform sampler2D uBaseMap;
uniform sampler2D uOcclusionMap;
uniform sampler2D uEmissionMap;
uniform sampler2D uNormalMap;
uniform sampler2D uMetalRoughMap;
uniform vec2 uMetalRough;
uniform int uDirCount;
uniform vec3 uDirDir[2];
uniform vec3 uDirColor[2];
uniform vec3 uCamPos;
void main() {
#ifdef MF_SIMPLE
  // The lower presets: the sun per vertex on the surface's own normal, its shadow per pixel, and
  // the colour map alone (the glow map only where something glows); software GL pays for every
  // texture read and every value passed down from the vertices.
  vec4 base = texture(uBaseMap, vUv);
  base.rgb *= base.rgb;
  vec3 light = vLight;
#ifdef MF_PIXEL_LIGHTS
  vec3 n = normalize(vNormal);
  for (int i = 0; i < MF_PIXEL_LIGHTS; ++i) light += point_light(i, vWorld, n);
#endif
  vec3 c = ((uUnlit == 1 ? uColor.rgb : uColor.rgb * light) + vSun * sun_shadow_at(vShadow)) * base.rgb;
  if (dot(uEmission, uEmission) > 0.0) {
    vec3 e = texture(uEmissionMap, vUv).rgb;
    c += uEmission * (e * e);
  }
  oColor = vec4(tone(mix(uFog.rgb, c, vFog)), uColor.a * base.a);
#else
  vec3 g = normalize(vNormal);
  vec3 t = vTangent.xyz;
  vec3 m = texture(uNormalMap, vUv).xyz * 2.0 - 1.0;
  vec3 n = normalize(t * m.x + cross(g, t) * (vTangent.w * m.y) + g * m.z);
  vec4 base = texture(uBaseMap, vUv);
  base.rgb *= base.rgb;
  vec3 mr = texture(uMetalRoughMap, vUv).rgb;
  float rough = clamp(mr.g * uMetalRough.y, 0.05, 1.0), metal = mr.b * uMetalRough.x;
  vec3 light = vLight;
#ifdef MF_PIXEL_LIGHTS
  for (int i = 0; i < MF_PIXEL_LIGHTS; ++i) light += point_light(i, vWorld, n);
#endif
  light *= texture(uOcclusionMap, vUv).r;
  vec3 spec = vec3(0.0);
  if (uDirCount > 0) {
    vec3 l = -uDirDir[0];
    float ndl = max(dot(n, l), 0.0);
    vec3 sun = uDirColor[0] * (ndl * sun_shadow_at(vShadow));
    // Blinn-Phong, its power from the roughness and kept to the same energy.
    vec3 h = normalize(l + normalize(uCamPos - vWorld));
    float power = exp2(10.0 * (1.0 - rough) + 1.0);
    float s = pow(max(dot(n, h), 0.0), power) * (power + 8.0) * 0.04;
    spec = sun * s * mix(vec3(0.04), base.rgb, metal);
    light += sun * (1.0 - 0.8 * metal);
  }
  vec3 e = texture(uEmissionMap, vUv).rgb;
  vec3 c = (uUnlit == 1 ? uColor.rgb : uColor.rgb * light) * base.rgb + (uUnlit == 1 ? vec3(0.0) : spec) +
           uEmission * (e * e);
  oColor = vec4(tone(mix(uFog.rgb, c, vFog)), uColor.a * base.a);
#endif
}
#elif defined(MF_PIXEL_LIGHTS)
in vec3 vSun;
void main() {
  vec3 light = vLight;
  vec3 n = normalize(vNormal);
  for (int i = 0; i < MF_PIXEL_LIGHTS; ++i) light += point_light(i, vWorld, n);
  vec3 c = (uUnlit == 1 ? uColor.rgb : uColor.rgb * light) + vSun * sun_shadow_at(vShadow) + uEmission;
  oColor = vec4(tone(mix(uFog.rgb, c, vFog)), uColor.a);
}
#elif defined(MF_NO_SHADOW)
in vec3 vColor;
void main() { oColor = vec4(vColor, uColor.a); }
#else
in vec3 vColor;
in vec3 vSun;
void main() { oColor = vec4(tone(mix(uFog.rgb, vColor + vSun * sun_shadow_at(vShadow), vFog)), uColor.a); }
#endif
)";

// The sun's shadow on the flat ground, drawn over it after the opaque meshes as rectangles about
// the casters' shadows (uRect per instance: x0, z0, x1, z1 at height uGroundShade.w), multiplying
// what is there: in full shadow by uGroundShade.rgb, the share of the ground's light left without
// the sun. The ground itself then keeps the cheapest program, with nothing per pixel.
inline constexpr const char* kGroundShadowVs = R"(#version 330 core
layout(location = 0) in vec4 aRect;
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
uniform vec4 uShadowParams;
uniform vec4 uGroundShade;
out vec3 vShadow;
void main() {
  vec2 c = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1);
  vec3 w = vec3(mix(aRect.x, aRect.z, c.x), uGroundShade.w, mix(aRect.y, aRect.w, c.y));
  vShadow = (uShadowMatrix * vec4(w.x, w.y + uShadowParams.z, w.z, 1.0)).xyz;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

inline constexpr const char* kGroundShadowFs = R"(#version 330 core
in vec3 vShadow;
uniform vec4 uGroundShade;
out vec4 oColor;
)" MF_SHADOW R"(
void main() { oColor = vec4(mix(uGroundShade.rgb, vec3(1.0), sun_shadow_at(vShadow)), 1.0); }
)";

// Depth from the sun for the shadow map: kFlatVs draws its casters.
inline constexpr const char* kShadowFs = R"(#version 330 core
void main() {}
)";

// Flat colour for the placeholder, and the shadow map's casters: the lit program's positions, no
// lighting.
inline constexpr const char* kFlatVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 aM0;
layout(location = 3) in vec4 aM1;
layout(location = 4) in vec4 aM2;
layout(location = 5) in vec4 aM3;
uniform mat4 uViewProj;
)" MF_SKINNING R"(
void main() {
#ifdef MF_SKINNED
  vec4 p = vec4(skinned(vec4(aPos, 1.0)), 1.0);
#else
  vec4 p = vec4(aPos, 1.0);
#endif
  gl_Position = uViewProj * (mat4(aM0, aM1, aM2, aM3) * p);
}
)";

inline constexpr const char* kFlatFs = R"(#version 330 core
out vec4 oColor;
void main() { oColor = vec4(1.0, 0.0, 1.0, 1.0); }
)";

// Dust lit by the sun: a wide glow and a tighter one about it, in uHaze's colour (warm by day,
// blue when the sun is low). `s` is the cosine of the angle to the sun.
#define MF_GLOW                                                  \
  "vec3 glow(float s) {\n"                                       \
  "  float s2 = s * s, s4 = s2 * s2, s16 = s4 * s4 * s4 * s4;\n" \
  "  return uHaze.rgb * (s4 * 0.35 + s16 * 0.6);\n"              \
  "}\n"

// The sky is smooth everywhere but at the sun's disc, so its colour is made per vertex of a grid
// over the screen (MF_SKY_COLUMNS x MF_SKY_ROWS cells, defined at build) and only interpolated per
// pixel: software GL is fill bound. The view ray is linear across the screen before it is
// normalised (the far plane's w is the same everywhere). Powers of the sun by squaring: exact and
// cheaper than pow.
inline constexpr int kSkyColumns = 32, kSkyRows = 32;
inline constexpr const char* kSkyVs = R"(#version 330 core
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec4 uHaze;
uniform vec4 uFog;
out vec3 vColor;
)" MF_GLOW MF_TONE MF_HAZE R"(
void main() {
  int cell = gl_VertexID / 6, corner = gl_VertexID % 6;
  // Two triangles per cell: corners (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1).
  int cx = cell % MF_SKY_COLUMNS + ((corner == 1 || corner == 2 || corner == 4) ? 1 : 0);
  int cy = cell / MF_SKY_COLUMNS + ((corner == 2 || corner == 4 || corner == 5) ? 1 : 0);
  vec2 p = vec2(float(cx) / float(MF_SKY_COLUMNS), float(cy) / float(MF_SKY_ROWS)) * 2.0 - 1.0;
  vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
  vec3 d = normalize(far.xyz - uCamPos * far.w);
  bool up = d.y >= 0.0;
  vec3 c = mix(uHorizon, up ? uTop : uGround, pow(abs(d.y), up ? 0.6 : 0.35));
  float s = max(dot(d, -uSunDir), 0.0);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
  // Below the horizon the ray never leaves the layer: all dust (none when the scene has no fog).
  float dust = d.y > 0.0 || uFog.w == 0.0 ? exp(-haze_layer(d * 4000.0, 4000.0)) : 0.0;
  vColor = tone(mix(uFog.rgb, c, dust) + glow(s) + uSunColor * (s8 * s4 * 0.18));
  gl_Position = vec4(p, 0.999999, 1.0);
}
)";

inline constexpr const char* kSkyFs = R"(#version 330 core
in vec3 vColor;
out vec4 oColor;
void main() { oColor = vec4(vColor, 1.0); }
)";

// The sun's disc, added over the sky on a square about the sun. Beyond 10.4 degrees from the sun
// (tan = 0.184) the disc adds under half a level of 255, so a square of half-side 0.19 on the
// plane one unit towards the sun holds every pixel it lights.
#define MF_SUN_REACH "0.19"
inline constexpr const char* kSunVs = R"(#version 330 core
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uSunDir;
out vec3 vRay;
void main() {
  vec2 c = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1) * 2.0 - 1.0;
  vec3 to = -uSunDir;
  vec3 side = normalize(cross(to, abs(to.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
  vec3 up = cross(side, to);
  vRay = to + (side * c.x + up * c.y) * )" MF_SUN_REACH R"(;
  vec4 p = uViewProj * vec4(uCamPos + vRay, 1.0);
  gl_Position = vec4(p.xy, p.w * 0.999999, p.w);
}
)";

inline constexpr const char* kSunFs = R"(#version 330 core
in vec3 vRay;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 oColor;
void main() {
  float s = max(dot(normalize(vRay), -uSunDir), 0.0);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8;
  float s32 = s16 * s16, s64 = s32 * s32, s128 = s64 * s64, s256 = s128 * s128;
  oColor = vec4(uSunColor * (s256 * s128 * s16 * 1.5), 1.0);
}
)";

// A moon: a small disc at uMoon.xyz (a unit direction) of angular radius uMoon.w, lit on the side
// that faces the sun, drawn over the sky with its edge blended.
inline constexpr const char* kMoonVs = R"(#version 330 core
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uSunDir;
uniform vec4 uMoon;
out vec2 vCorner;
flat out vec3 vLit;
void main() {
  vec2 c = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1) * 2.0 - 1.0;
  vec3 to = uMoon.xyz;
  vec3 side = normalize(cross(to, abs(to.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
  vec3 up = cross(side, to);
  vCorner = c;
  // The sun's direction in the disc's frame (x side, y up, z towards the viewer).
  vLit = vec3(dot(-uSunDir, side), dot(-uSunDir, up), dot(-uSunDir, -to));
  vec4 p = uViewProj * vec4(uCamPos + to + (side * c.x + up * c.y) * uMoon.w, 1.0);
  gl_Position = vec4(p.xy, p.w * 0.999999, p.w);
}
)";

inline constexpr const char* kMoonFs = R"(#version 330 core
in vec2 vCorner;
flat in vec3 vLit;
uniform vec3 uColor3;
uniform float uStars;
out vec4 oColor;
void main() {
  float r2 = dot(vCorner, vCorner);
  vec3 n = vec3(vCorner, sqrt(max(1.0 - r2, 0.0)));
  float lit = max(dot(n, vLit), 0.0);
  // By day the unlit side is lost in the bright sky; at night it hides the stars behind it.
  float a = clamp((1.0 - r2) * 6.0, 0.0, 1.0) * mix(min(lit * 1.5, 0.7), 1.0, uStars);
  oColor = vec4(uColor3 * (lit * 0.9 + 0.05), a);
}
)";

// Stars: points at fixed directions (aStar.xyz) and brightness (aStar.w), fading into the haze
// near the horizon. One pixel each: nothing to fill.
inline constexpr const char* kStarVs = R"(#version 330 core
layout(location = 0) in vec4 aStar;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform float uStars;
out vec3 vColor;
void main() {
  float horizon = clamp(aStar.y * 4.0, 0.0, 1.0);
  vColor = vec3(0.9, 0.93, 1.0) * (aStar.w * uStars * horizon);
  vec4 p = uViewProj * vec4(uCamPos + aStar.xyz, 1.0);
  gl_Position = vec4(p.xy, p.w * 0.999999, p.w);
}
)";

inline constexpr const char* kStarFs = R"(#version 330 core
in vec3 vColor;
out vec4 oColor;
void main() { oColor = vec4(vColor, 1.0); }
)";

// Full-screen passes: one triangle over the target, uStep the size of a source texel.
inline constexpr const char* kPassVs = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// The scaled 3D view onto the screen; with blending, the glow over it.
inline constexpr const char* kPresentFs = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uSceneTex;
out vec4 oColor;
void main() { oColor = texture(uSceneTex, vUv); }
)";

// What is brighter than a lit wall glows: four bilinear taps about each quarter-size texel, less a
// threshold. It reads the scene as drawn, after tone: 0.8 there is 0.64 linear, where the shoulder
// begins to roll light off, so only light past a sunlit wall and the glows added over it bloom.
inline constexpr const char* kBrightFs = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uSceneTex;
uniform vec2 uStep;
out vec4 oColor;
void main() {
  vec3 c = texture(uSceneTex, vUv + uStep * vec2(-1.0, -1.0)).rgb + texture(uSceneTex, vUv + uStep * vec2(1.0, -1.0)).rgb +
           texture(uSceneTex, vUv + uStep * vec2(-1.0, 1.0)).rgb + texture(uSceneTex, vUv + uStep * vec2(1.0, 1.0)).rgb;
  oColor = vec4(max(c * 0.25 - 0.8, 0.0) * 3.0, 1.0);
}
)";

// One direction of a separable blur (uStep along it): five bilinear taps reach nine texels.
inline constexpr const char* kBlurFs = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uSceneTex;
uniform vec2 uStep;
out vec4 oColor;
void main() {
  vec3 c = texture(uSceneTex, vUv).rgb * 0.227;
  c += (texture(uSceneTex, vUv + uStep * 1.385).rgb + texture(uSceneTex, vUv - uStep * 1.385).rgb) * 0.316;
  c += (texture(uSceneTex, vUv + uStep * 3.231).rgb + texture(uSceneTex, vUv - uStep * 3.231).rgb) * 0.070;
  oColor = vec4(c, 1.0);
}
)";

inline constexpr const char* kParticleVs = R"(#version 330 core
layout(location = 0) in vec4 aPosSize;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uCamPos;
uniform vec4 uFog;
out vec2 vCorner;
out vec4 vColor;
)" MF_TONE MF_HAZE R"(
void main() {
  vec2 c = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1) * 2.0 - 1.0;
  vCorner = c;
  vec3 w = aPosSize.xyz + (uRight * c.x + uUp * c.y) * (aPosSize.w * 0.5);
  vColor = vec4(tone(mix(uFog.rgb, aColor.rgb * aColor.rgb, haze(w))), aColor.a);
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// Round soft dots; the corners past the circle get alpha 0, which blends to nothing. Fog is per
// corner: a quad is small against the fog's distances.
inline constexpr const char* kParticleFs = R"(#version 330 core
in vec2 vCorner;
in vec4 vColor;
out vec4 oColor;
void main() { oColor = vec4(vColor.rgb, vColor.a * max(1.0 - dot(vCorner, vCorner), 0.0)); }
)";

inline constexpr const char* kLineVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

inline constexpr const char* kLineFs = R"(#version 330 core
in vec4 vColor;
out vec4 oColor;
void main() { oColor = vColor; }
)";

inline constexpr const char* kUiVs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
}
)";

inline constexpr const char* kUiFs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 oColor;
void main() { oColor = texture(uTex, vUv) * vColor; }
)";

// Plain rectangles (the white texture): the same colour without a texture fetch per pixel.
inline constexpr const char* kUiSolidFs = R"(#version 330 core
in vec4 vColor;
out vec4 oColor;
void main() { oColor = vColor; }
)";

}  // namespace mf::engine::desktop::shaders
