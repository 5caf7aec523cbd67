#pragma once
// Vector math for game code. World axes: X right, Y up, Z forward. Angles in scene data and euler
// helpers are degrees, applied in the order Z, then X, then Y.
#define GLM_FORCE_XYZW_ONLY
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace mf {

using glm::quat;
using glm::vec2;
using glm::vec3;
using glm::vec4;

// RGBA, each channel nominally 0..1 (nothing clamps it); opaque white by default.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

// Rotation from euler angles in degrees (Z, then X, then Y).
quat euler_to_quat(vec3 degrees);
// Euler angles in degrees, each in [0, 360).
vec3 quat_to_euler(quat q);
// Rotation whose forward (+Z) looks along dir, with up as near to `up` as it can be.
quat look_rotation(vec3 dir, vec3 up = vec3(0, 1, 0));

}  // namespace mf
