/*
 * Converts between Euler degrees and quaternions and builds a rotation from a direction. Both
 * conversions share the order Y * X * Z, so they must change together.
 */
#include "platform/math.h"

#include <cmath>

namespace mf {

quat euler_to_quat(vec3 d) {
  vec3 r = glm::radians(d);
  quat qx = glm::angleAxis(r.x, vec3(1, 0, 0));
  quat qy = glm::angleAxis(r.y, vec3(0, 1, 0));
  quat qz = glm::angleAxis(r.z, vec3(0, 0, 1));
  return glm::normalize(qy * qx * qz);
}

vec3 quat_to_euler(quat q) {
  // Inverse of q = Y * X * Z.
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // m[col][row]
  float sx = -m[2][1];
  sx = glm::clamp(sx, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Near x = 90 or -90 degrees, y and z turn about the same axis, so z is fixed at 0 and y takes
    // the whole turn.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  vec3 deg = glm::degrees(vec3(x, y, z));
  for (int i = 0; i < 3; ++i) {
    deg[i] = std::fmod(deg[i], 360.0f);
    // -30 comes back as 330.
    if (deg[i] < 0) deg[i] += 360.0f;
    if (deg[i] >= 359.9995f) deg[i] = 0;
  }
  return deg;
}

quat look_rotation(vec3 dir, vec3 up) {
  vec3 f = glm::normalize(dir);
  vec3 r = glm::cross(up, f);
  // An up parallel to dir gives a zero cross product; the z axis steps in, then x. dir itself must
  // not be zero.
  if (glm::dot(r, r) < 1e-10f) r = glm::cross(vec3(0, 0, 1), f);
  if (glm::dot(r, r) < 1e-10f) r = vec3(1, 0, 0);
  r = glm::normalize(r);
  vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(m));
}

}  // namespace mf
