#pragma once
// GLSL 3.30 sources of the renderer's programs.

namespace mf::engine::desktop::shaders {

// Ambient, sun and the point lights past the per-pixel count are lit per vertex (faces of boxes
// are flat, so nothing is lost there); fog is per vertex too. Software GL is fill bound.
inline constexpr const char* kLitVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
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
out vec3 vWorld;
out vec3 vNormal;
out vec3 vLight;
out float vFog;
void main() {
  vec4 w = mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0);
  vec3 n = normalize(mat3(aN0, aN1, aN2) * aNormal);
  vWorld = w.xyz;
  vNormal = n;
  vec3 acc = mix(uGround * 0.6, uAmbient, n.y * 0.5 + 0.5);
  for (int i = 0; i < uDirCount; ++i) acc += uDirColor[i] * max(dot(n, -uDirDir[i]), 0.0);
  for (int i = uPixelLights; i < uPointCount; ++i) {
    vec3 l = uPoint[i].xyz - w.xyz;
    float d = max(length(l), 1e-4);
    float k = clamp(1.0 - d / uPoint[i].w, 0.0, 1.0);
    acc += uPointColor[i].rgb * (max(dot(n, l / d), 0.0) * k * k);
  }
  vLight = acc;
  float f = uFog.w * length(w.xyz - uCamPos);
  vFog = exp(-f * f);
  gl_Position = uViewProj * w;
}
)";

inline constexpr const char* kLitFs = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec3 vLight;
in float vFog;
uniform vec4 uColor;
uniform vec3 uEmission;
uniform int uUnlit;
uniform int uPointCount;
uniform int uPixelLights;
uniform vec4 uPoint[8];
uniform vec4 uPointColor[8];
uniform vec4 uFog;
out vec4 oColor;
void main() {
  vec3 light = vLight;
  int pixel = min(uPixelLights, uPointCount);
  if (pixel > 0) {
    vec3 n = normalize(vNormal);
    for (int i = 0; i < pixel; ++i) {
      vec3 l = uPoint[i].xyz - vWorld;
      float d = max(length(l), 1e-4);
      float k = clamp(1.0 - d / uPoint[i].w, 0.0, 1.0);
      light += uPointColor[i].rgb * (max(dot(n, l / d), 0.0) * k * k);
    }
  }
  vec3 c = (uUnlit == 1 ? uColor.rgb : uColor.rgb * light) + uEmission;
  oColor = vec4(mix(uFog.rgb, c, vFog), uColor.a);
}
)";

// Flat colour for the placeholder: same inputs as the lit program, no lighting.
inline constexpr const char* kFlatVs = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 aM0;
layout(location = 3) in vec4 aM1;
layout(location = 4) in vec4 aM2;
layout(location = 5) in vec4 aM3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0)); }
)";

inline constexpr const char* kFlatFs = R"(#version 330 core
out vec4 oColor;
void main() { oColor = vec4(1.0, 0.0, 1.0, 1.0); }
)";

inline constexpr const char* kSkyVs = R"(#version 330 core
out vec2 vNdc;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 0.999999, 1.0);
}
)";

inline constexpr const char* kSkyFs = R"(#version 330 core
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 oColor;
void main() {
  vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 d = normalize(far.xyz / far.w - uCamPos);
  vec3 c = d.y >= 0.0 ? mix(uHorizon, uTop, pow(d.y, 0.6)) : mix(uHorizon, uGround, pow(-d.y, 0.35));
  float s = max(dot(d, -uSunDir), 0.0);
  c += uSunColor * (pow(s, 400.0) * 1.5 + pow(s, 12.0) * 0.18);
  oColor = vec4(c, 1.0);
}
)";

inline constexpr const char* kParticleVs = R"(#version 330 core
layout(location = 0) in vec4 aPosSize;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
out vec4 vColor;
out vec3 vWorld;
void main() {
  vec2 c = vec2(gl_VertexID & 1, (gl_VertexID >> 1) & 1) * 2.0 - 1.0;
  vCorner = c;
  vColor = aColor;
  vec3 w = aPosSize.xyz + (uRight * c.x + uUp * c.y) * (aPosSize.w * 0.5);
  vWorld = w;
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

inline constexpr const char* kParticleFs = R"(#version 330 core
in vec2 vCorner;
in vec4 vColor;
in vec3 vWorld;
uniform vec3 uCamPos;
uniform vec4 uFog;
out vec4 oColor;
void main() {
  float r = dot(vCorner, vCorner);
  if (r > 1.0) discard;
  float f = uFog.w * length(vWorld - uCamPos);
  oColor = vec4(mix(uFog.rgb, vColor.rgb, exp(-f * f)), vColor.a * (1.0 - r));
}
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

}  // namespace mf::engine::desktop::shaders
