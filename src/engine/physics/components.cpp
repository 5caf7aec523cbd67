// Collider and rigid body components: registration and what they ask of the backend.
#include "engine/core/guard.h"
#include "engine/physics/bullet_physics.h"
#include "engine/physics/convert.h"
#include "platform/log.h"

namespace mf {

using engine::physics::bt;
using engine::physics::BulletPhysics;
using engine::physics::current;
using engine::physics::finite;
using engine::physics::gl;

void Collider::describe(ClassBuilder<Collider>& c) {
  c.field("isTrigger", &Collider::isTrigger)
      .field("center", &Collider::center)
      .field("walkable", &Collider::walkable);
}
void BoxCollider::describe(ClassBuilder<BoxCollider>& c) {
  c.inherit<Collider>().field("size", &BoxCollider::size);
}
void SphereCollider::describe(ClassBuilder<SphereCollider>& c) {
  c.inherit<Collider>().field("radius", &SphereCollider::radius);
}
void CapsuleCollider::describe(ClassBuilder<CapsuleCollider>& c) {
  c.inherit<Collider>()
      .field("radius", &CapsuleCollider::radius)
      .field("height", &CapsuleCollider::height)
      .field("direction", &CapsuleCollider::direction);
}
void MeshCollider::describe(ClassBuilder<MeshCollider>& c) {
  c.inherit<Collider>()
      .field("vertices", &MeshCollider::vertices)
      .field("indices", &MeshCollider::indices)
      .field("primitive", &MeshCollider::primitive);
}
void Rigidbody::describe(ClassBuilder<Rigidbody>& c) {
  c.field("mass", &Rigidbody::mass)
      .field("drag", &Rigidbody::drag)
      .field("angularDrag", &Rigidbody::angularDrag)
      .field("isKinematic", &Rigidbody::isKinematic)
      .field("useGravity", &Rigidbody::useGravity)
      .field("velocity", &Rigidbody::velocity)
      .field("angularVelocity", &Rigidbody::angularVelocity)
      .op("WakeUp", &Rigidbody::wake_up);
}

MF_REGISTER(Collider)
MF_REGISTER(BoxCollider)
MF_REGISTER(SphereCollider)
MF_REGISTER(CapsuleCollider)
MF_REGISTER(MeshCollider)
MF_REGISTER(Rigidbody)

// ---------------------------------------------------------------- Collider

Ref<Rigidbody> Collider::attached_rigidbody() const {
  // The search starts at the collider's own object and climbs the parents, so the nearest usable
  // body wins. A destroyed or disabled body is passed over and the climb goes on, for example from
  // a child with a disabled body to its parent's enabled one.
  for (const GameObject* o = &object(); o; o = o->parent_ptr()) {
    for (const auto& c : o->components()) {
      auto* rb = dynamic_cast<Rigidbody*>(c.get());
      if (rb && !rb->destroyed() && rb->is_active_and_enabled()) {
        return Ref<Rigidbody>(std::static_pointer_cast<Rigidbody>(rb->shared_from_this()));
      }
    }
  }
  return {};
}

void Collider::on_enable() {
  if (BulletPhysics* p = current()) p->add_collider(*this);
}

void Collider::on_disable() {
  if (BulletPhysics* p = current()) p->remove_collider(*this, true);
}

void Collider::on_destroy() {
  if (BulletPhysics* p = current()) p->remove_collider(*this, true);
}

// Takes a registered collider out and adds it again. One with no slot is left alone, so a refresh
// cannot register a collider that the backend did not hold.
void Collider::refresh() {
  BulletPhysics* p = current();
  if (!p || !slot_) return;
  p->remove_collider(*this, false);
  p->add_collider(*this);
}

// Fills both lists from scratch. Explicit vertices win over the primitive name, and an unknown
// name with no vertices leaves both lists empty.
void MeshCollider::triangles(std::vector<vec3>& verts, std::vector<int>& idx) const {
  verts.clear();
  idx.clear();
  if (!vertices.empty()) {
    verts = vertices;
    idx = indices;
    return;
  }
  if (primitive == "box" || primitive == "cube") {
    // Bits 0, 1 and 2 of i pick the sign of x, y and z: corner 5 is binary 101, so it becomes
    // (0.5, -0.5, 0.5). The index list below depends on this numbering.
    for (int i = 0; i < 8; ++i)
      verts.emplace_back(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
    // Two triangles per face, wound so that the right-hand cross product of the first two edges
    // points out of the box: 0, 2, 1 gives -z.
    idx = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
           2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  } else if (primitive == "plane" || primitive == "quad") {
    // Half the side length: a plane is 10 by 10 units in xz, a quad 1 by 1 in xy.
    const float h = primitive == "plane" ? 5.0f : 0.5f;
    if (primitive == "plane") {
      verts = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
    } else {
      verts = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    }
    // With this winding the right-hand normal is +y for the plane and -z for the quad.
    idx = {0, 2, 1, 0, 3, 2};
  }
}

// ---------------------------------------------------------------- Rigidbody

void Rigidbody::on_enable() {
  if (BulletPhysics* p = current()) p->add_body(*this);
}

void Rigidbody::on_disable() {
  if (BulletPhysics* p = current()) p->remove_body(*this);
}

void Rigidbody::on_destroy() {
  if (BulletPhysics* p = current()) p->remove_body(*this);
}

namespace {

// False (logged) when the body cannot take a push now.
btRigidBody* pushable(Rigidbody& rb, vec3 force, const char* what) {
  // A NaN or infinite push would stay in the body's velocity, so it is refused before the backend
  // is asked. The other refusals are silent and also return null.
  if (!finite(force)) {
    log::error(str(engine::describe(rb), ": ", what, ": the force is not finite; ignored"));
    return nullptr;
  }
  BulletPhysics* p = current();
  auto* slot = p ? p->body_of(rb) : nullptr;
  if (!slot) return nullptr;
  // The refresh comes before the slot is read, so the kinematic flag, the body pointer and the
  // mass the callers use are the ones it leaves behind.
  p->refresh_body(*slot);
  if (slot->kinematic) return nullptr;
  return slot->body.get();
}

}  // namespace

void Rigidbody::add_force(vec3 force, ForceMode mode) {
  btRigidBody* body = pushable(*this, force, "add_force");
  if (!body) return;
  // Bullet does not move a sleeping body, so it is woken before the push.
  body->activate(true);
  switch (mode) {
    case ForceMode::Force:
      body->applyCentralForce(bt(force));
      break;
    case ForceMode::Acceleration:
      // Bullet divides a force by the mass, so multiplying first cancels it: 3 units of
      // acceleration on a mass of 2 is a force of 6.
      body->applyCentralForce(bt(force * slot_->mass));
      break;
    case ForceMode::Impulse:
      body->applyCentralImpulse(bt(force));
      break;
    case ForceMode::VelocityChange:
      // The same cancelling for an impulse, which changes velocity at once: a change of 3 on a
      // mass of 2 is an impulse of 6.
      body->applyCentralImpulse(bt(force * slot_->mass));
      break;
  }
  if (mode == ForceMode::Impulse || mode == ForceMode::VelocityChange) {
    // An impulse has already changed the body's velocity, so the field and the slot's copy are
    // updated together. A force acts during the next step and leaves nothing to copy yet.
    slot_->vel = velocity = gl(body->getLinearVelocity());
  }
}

void Rigidbody::add_force_at_position(vec3 force, vec3 position, ForceMode mode) {
  if (!finite(position)) {
    log::error(str(engine::describe(*this), ": add_force_at_position: the position is not finite; ignored"));
    return;
  }
  btRigidBody* body = pushable(*this, force, "add_force_at_position");
  if (!body) return;
  body->activate(true);
  // Bullet wants the lever arm from the centre of mass in world axes. With the centre at (0, 1, 0)
  // and a push of (1, 0, 0) at (0, 3, 0), the arm is (0, 2, 0) and the torque (0, 0, -2).
  const btVector3 rel = bt(position) - body->getCenterOfMassPosition();
  const float m = mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange ? slot_->mass : 1.0f;
  if (mode == ForceMode::Force || mode == ForceMode::Acceleration) {
    body->applyForce(bt(force * m), rel);
  } else {
    body->applyImpulse(bt(force * m), rel);
    slot_->vel = velocity = gl(body->getLinearVelocity());
    // An off-centre impulse changes the spin as well as the linear velocity, so both are copied
    // back.
    slot_->ang = angularVelocity = gl(body->getAngularVelocity());
  }
}

void Rigidbody::add_torque(vec3 torque, ForceMode mode) {
  btRigidBody* body = pushable(*this, torque, "add_torque");
  if (!body) return;
  body->activate(true);
  if (mode == ForceMode::Force || mode == ForceMode::Acceleration) {
    body->applyTorque(bt(torque));
  } else {
    // Takes effect at once and leaves the linear velocity alone, so the spin is all there is to
    // copy back.
    body->applyTorqueImpulse(bt(torque));
    slot_->ang = angularVelocity = gl(body->getAngularVelocity());
  }
}

void Rigidbody::move_position(vec3 position) {
  if (!finite(position)) {
    log::error(str(engine::describe(*this), ": move_position: the position is not finite; ignored"));
    return;
  }
  transform().set_position(position);
}

bool Rigidbody::is_sleeping() const {
  // A body that is kinematic or not in the backend counts as awake.
  return slot_ && slot_->body && !slot_->kinematic && !slot_->body->isActive();
}

void Rigidbody::wake_up() {
  if (slot_ && slot_->body) slot_->body->activate(true);
}

// ---------------------------------------------------------------- queries that need no ray

namespace physics {

void ignore_collision(Collider& a, Collider& b, bool ignore) {
  if (BulletPhysics* p = current()) p->ignore(a, b, ignore);
}

vec3 gravity() {
  BulletPhysics* p = current();
  // With no backend this answers a fixed default, and set_gravity drops its value, so a gravity
  // set too early is not remembered.
  return p ? p->gravity() : vec3(0, -9.81f, 0);
}

void set_gravity(vec3 g) {
  if (BulletPhysics* p = current()) p->set_gravity(g);
}

}  // namespace physics

}  // namespace mf
