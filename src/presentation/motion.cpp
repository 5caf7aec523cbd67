/*
 * Moves an object a little on each frame or physics step, so a component needs nothing but its own
 * transform and, for three of them, a target. The spinners only add a rotation; the look-at, the
 * orbit and the follower first check that their target is alive and do nothing without one.
 * Positions are read afresh on each call, so a moving target is tracked. The registrations expose
 * to the engine the fields named in each describe().
 */
#include "presentation/motion.h"

#include <algorithm>

#include "platform/time.h"

namespace mf {

namespace {

// The smallest rotation taking unit vector a onto unit vector b.
quat shortest_turn(vec3 a, vec3 b) {
  // The dot product of two unit vectors is the cosine of the angle between them; unnormalised
  // input would break both the test below and the final formula.
  const float d = glm::dot(a, b);
  // For opposite vectors both 1 + d and the cross product go to zero, leaving nothing to
  // normalise, so a half turn about an axis at right angles to a is built instead.
  if (d < -0.99999f) {
    vec3 axis = glm::cross(vec3(0, 1, 0), a);
    // When a itself lies along the y axis the first cross product vanishes; crossing with x then
    // gives a usable axis.
    if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(vec3(1, 0, 0), a);
    return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
  }
  // Adding 1 to the cosine halves the angle once normalised. At a right angle d is 0, so w and the
  // axis part both become about 0.707, which is a 90 degree turn.
  return glm::normalize(quat(1 + d, glm::cross(a, b)));
}

}  // namespace

void YRotation::describe(ClassBuilder<YRotation>&) {}
MF_REGISTER(YRotation)
void RotationScript::describe(ClassBuilder<RotationScript>&) {}
MF_REGISTER(RotationScript)
void TouchRotation::describe(ClassBuilder<TouchRotation>&) {}
MF_REGISTER(TouchRotation)
void fanrotateanim::describe(ClassBuilder<fanrotateanim>&) {}
MF_REGISTER(fanrotateanim)

void rotatecircle1::describe(ClassBuilder<rotatecircle1>& c) { c.field("speed", &rotatecircle1::speed); }
MF_REGISTER(rotatecircle1)

void SmoothLookAt::describe(ClassBuilder<SmoothLookAt>& c) {
  c.field("target", &SmoothLookAt::target)
      .field("damping", &SmoothLookAt::damping)
      .field("smooth", &SmoothLookAt::smooth)
      .field("_myTransform", &SmoothLookAt::_myTransform);
}
MF_REGISTER(SmoothLookAt)

void OrbitAroundTarget::describe(ClassBuilder<OrbitAroundTarget>& c) {
  c.field("target", &OrbitAroundTarget::target).field("speed", &OrbitAroundTarget::speed);
}
MF_REGISTER(OrbitAroundTarget)

void MoveTowardsScript::describe(ClassBuilder<MoveTowardsScript>& c) {
  c.field("target", &MoveTowardsScript::target)
      .field("speed", &MoveTowardsScript::speed)
      .field("isReached", &MoveTowardsScript::isReached);
}
MF_REGISTER(MoveTowardsScript)

void YRotation::update() { transform().rotate(vec3(0, time::delta() * 20, 0)); }
void RotationScript::update() { transform().rotate(vec3(0, 0, time::delta() * 90)); }
void TouchRotation::update() { transform().rotate(vec3(0, 0, time::delta() * 500)); }
void rotatecircle1::update() { transform().rotate(vec3(0, 0, -(time::scale() * speed))); }
void fanrotateanim::update() { transform().rotate(vec3(0, 0, 2)); }

void SmoothLookAt::awake() { _myTransform = object_ref(); }

void SmoothLookAt::fixed_update() {
  if (!target.alive()) return;
  Transform& me = transform();
  const vec3 to = target->transform().position() - me.position();
  // With both objects at the same point there is no direction to face, and normalising would
  // divide by zero.
  if (glm::dot(to, to) < 1e-12f) return;
  if (smooth) {
    // The share of the remaining turn made in this step: damping 6 with a 0.02 s step gives 0.12.
    // The clamp stops a large damping from turning past the target.
    const float t = std::clamp(time::fixed_delta * damping, 0.0f, 1.0f);
    me.set_rotation(glm::slerp(me.rotation(), look_rotation(to), t));
  } else {
    // The shortest turn of the world back axis onto the direction: the back faces the target.
    me.set_rotation(shortest_turn(vec3(0, 0, -1), glm::normalize(to)));
  }
}

void OrbitAroundTarget::update() {
  if (!target.alive()) return;
  const vec3 centre = target->transform().position();
  // Moving comes before look_at, so the facing is worked out from the new position.
  transform().rotate_around(centre, vec3(0, 1, 0), speed * time::delta());
  transform().look_at(centre);
}

void MoveTowardsScript::update() {
  if (!target.alive()) return;
  Transform& me = transform();
  const vec3 goal = target->transform().position();
  if (!isReached) {
    const vec3 to = goal - me.position();
    const float dist = glm::length(to);
    const float step = speed * time::delta();
    // Lands exactly on the goal rather than overshooting: with a step of 1.5 and 1.2 left, it
    // takes the goal. The tiny-distance test keeps the division away from zero even when the step
    // is not positive.
    me.set_position(dist <= step || dist < 1e-6f ? goal : me.position() + to / dist * step);
    me.look_at(goal);
  }
  // Measured after the move, so arrival counts in the same frame. At exactly 1 the flag keeps its
  // value; beyond 1 the chase resumes.
  const float d = glm::distance(me.position(), goal);
  if (d < 1) isReached = true;
  if (d > 1) isReached = false;
}

}  // namespace mf
