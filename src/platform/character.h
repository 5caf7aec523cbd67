#pragma once
// A capsule moved by sweeps rather than by forces: it slides along walls, climbs steps up to
// stepOffset, stands on slopes up to slopeLimit and never passes through what it sweeps against,
// whatever the frame time. Gravity and jumps are the caller's: pass them in the motion.
#include <vector>

#include "platform/physics.h"

namespace mf {

enum CollisionFlags : int { kCollidedNone = 0, kCollidedSides = 1, kCollidedAbove = 2, kCollidedBelow = 4 };

class CharacterController : public Collider {
  MF_CLASS(CharacterController)
 public:
  float radius = 0.5f;
  float height = 2;  // end to end; center is the capsule's middle in local space
  float stepOffset = 0.3f;
  float slopeLimit = 45;  // degrees
  float skinWidth = 0.02f;

  ColliderShape shape_kind() const override { return ColliderShape::Character; }

  // Moves by `motion` (world units, this frame), returns the sides that were hit.
  int move(vec3 motion);
  // Moves by speed × frame time with gravity, as a simple walker would.
  bool simple_move(vec3 speed);
  bool is_grounded() const { return grounded_; }
  int collision_flags() const { return flags_; }
  // Velocity of the last move.
  vec3 velocity() const { return velocity_; }
  // Changes the capsule (crouch, prone). Growing is refused (false) when there is no room.
  bool set_height(float height, float radius);
  // Whether the capsule would fit at the given height where it stands now.
  bool can_stand(float height) const;

  // Vertical speed after one frame of gravity: held at a small downward push while grounded.
  static float fall_speed(float vertical_speed, bool grounded, float dt, float gravity = 9.81f);
  // Take-off speed that reaches `jump_height`.
  static float jump_speed(float jump_height, float gravity = 9.81f);

 private:
  bool grounded_ = false;
  int flags_ = kCollidedNone;
  vec3 velocity_{0};
  float fall_ = 0;  // simple_move's own fall speed
  std::vector<Collider*> touched_;
};

}  // namespace mf
