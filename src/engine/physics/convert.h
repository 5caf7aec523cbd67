/*
 * Copies vectors, quaternions and transforms between the game's math types and Bullet's, and tests
 * game values for NaN and infinity.
 */
#pragma once
// Conversions between game math and Bullet math.
#include <LinearMath/btTransform.h>

#include <cmath>

#include "platform/math.h"

namespace mf::engine::physics {

inline btVector3 bt(vec3 v) { return btVector3(v.x, v.y, v.z); }
inline vec3 gl(const btVector3& v) { return vec3(v.x(), v.y(), v.z()); }
inline btQuaternion bt(quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
// The quat constructor takes w first while btQuaternion takes it last, so the order differs from
// the line above.
inline quat gl(const btQuaternion& q) { return quat(q.w(), q.x(), q.y(), q.z()); }
inline btTransform bt(vec3 p, quat q) { return btTransform(bt(q), bt(p)); }

inline bool finite(vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool finite(quat q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace mf::engine::physics
