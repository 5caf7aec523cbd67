#pragma once
// A capsule moved by sweeps rather than by forces: it slides along walls, climbs steps up to
// stepOffset, stands on slopes up to slopeLimit and never passes through what it sweeps against,
// whatever the frame time. Gravity and jumps are the caller's: pass them in the motion.
#include <vector>

#include "platform/physics.h"

namespace mf {

// The sides a move struck, as bits of move()'s result.
enum CollisionFlags : int { kCollidedNone = 0, kCollidedSides = 1, kCollidedAbove = 2, kCollidedBelow = 4 };

// An upright capsule in world units: the object's rotation and scale do not turn or size it. It
// collides with solid colliders on layers its own layer touches, never with its own object's tree.
class CharacterController : public Collider {
  MF_CLASS(CharacterController)
 public:
  float radius = 0.5f;
  float height = 2;  // end to end; center is the capsule's middle in local space
  float stepOffset = 0.3f;
  float slopeLimit = 45;  // degrees
  // The gap kept from what it sweeps against.
  float skinWidth = 0.02f;

  ColliderShape shape_kind() const override { return ColliderShape::Character; }

  // Moves by `motion` (world units, this frame), returns the sides that were hit.
  // A motion that is not finite is logged and ignored; without physics it moves freely, never grounded.
  int move(vec3 motion);
  // Moves by speed × frame time with gravity, as a simple walker would.
  // Vertical speed is ignored; returns is_grounded() after the move.
  bool simple_move(vec3 speed);
  // Standing on ground no steeper than slopeLimit after the last move; the flags that move returned.
  bool is_grounded() const { return grounded_; }
  int collision_flags() const { return flags_; }
  // Velocity of the last move.
  vec3 velocity() const { return velocity_; }
  // Changes the capsule (crouch, prone). Growing is refused (false) when there is no room.
  // The feet stay put; a height below 2 x radius, or a radius of 0 or less, is refused (logged).
  bool set_height(float height, float radius);
  // Whether the capsule would fit at the given height where it stands now.
  // Always true without physics.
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
