// The character controller: convex sweeps of its capsule against the Bullet world.
#include <algorithm>
#include <cmath>

#include "engine/core/guard.h"
#include "engine/physics/bullet_physics.h"
#include "engine/physics/convert.h"
#include "platform/log.h"
#include "platform/time.h"

namespace mf {

using engine::physics::bt;
using engine::physics::BulletPhysics;
using engine::physics::ColliderSlot;
using engine::physics::current;
using engine::physics::finite;
using engine::physics::gl;
using engine::physics::Owner;

// Moves a capsule through the Bullet world by convex sweeps instead of letting the solver drive
// it. A move first pushes the capsule out of overlaps, then climbs a step, slides horizontally and
// drops back down, and finally writes the result to Bullet, the transform and the touch list. Each
// query goes through one filter that drops the character's own object tree and triggers. The
// grounded state left by one move decides whether the next may climb steps or follow the ground
// down, so moves depend on their order. Height changes keep the feet fixed and test for headroom
// before growing.
void CharacterController::describe(ClassBuilder<CharacterController>& c) {
  c.inherit<Collider>()
      .field("radius", &CharacterController::radius)
      .field("height", &CharacterController::height)
      .field("stepOffset", &CharacterController::stepOffset)
      .field("slopeLimit", &CharacterController::slopeLimit)
      .field("skinWidth", &CharacterController::skinWidth);
}
MF_REGISTER(CharacterController)

namespace {

constexpr int kSlideIterations = 4;
constexpr int kDepenetrateIterations = 4;
const vec3 kUp(0, 1, 0);

// Walks up the parent chain, so the root itself counts as inside.
bool inside(const GameObject& o, const GameObject& root) {
  for (const GameObject* g = &o; g; g = g->parent_ptr()) {
    if (g == &root) return true;
  }
  return false;
}

// What the capsule collides with: solid colliders on layers it touches, not its own object tree.
struct Filter {
  const BulletPhysics* physics;
  const btCollisionObject* self;
  const GameObject* root;
  int layer;

  // Cheap test per object, before any shape is examined. Only standalone triggers can be dropped
  // here: a body's compound may mix solid and trigger children, so those are sorted out per child
  // in collider().
  bool object_ok(const btCollisionObject* o) const {
    if (o == self) return false;
    const auto* ow = static_cast<const Owner*>(o->getUserPointer());
    if (!ow) return false;
    if (ow->kind == Owner::Standalone && ow->is_trigger) return false;
    if (!physics::layers_collide(layer, ow->layer)) return false;
    // Bullet keeps its no-collide list on each object, so a pair must be accepted from both sides.
    return self->checkCollideWith(o) && o->checkCollideWith(self);
  }
  Collider* collider(const btCollisionObject* o, int child) const {
    // The index names a child only for a compound; on a mesh it would be a triangle number, so
    // other shapes use 0.
    Collider* c = physics->collider_at(o, o->getCollisionShape()->isCompound() ? child : 0);
    if (!c || c->isTrigger || inside(c->object(), *root)) return nullptr;
    return c;
  }
};

// Keeps the closest blocking hit. A rejected hit returns the current closest fraction unchanged,
// so it neither ends the sweep nor hides something farther along.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  const Filter& filter;
  btVector3 dir;
  Collider* hit = nullptr;

  SweepCallback(const Filter& f, const btVector3& from, const btVector3& to)
      : ClosestConvexResultCallback(from, to), filter(f), dir((to - from).normalized()) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.object_ok(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
    // The slope tests need a world normal, so one given in the hit object's space is rotated by
    // its basis first.
    btVector3 n = normal_in_world
                      ? r.m_hitNormalLocal
                      : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // Surfaces we are leaving do not stop us.
    if (n.dot(dir) > -1e-4f) return m_closestHitFraction;
    Collider* c =
        filter.collider(r.m_hitCollisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0);
    if (!c) return m_closestHitFraction;
    hit = c;
    return ClosestConvexResultCallback::addSingleResult(r, normal_in_world);
  }
};

// Finds the single deepest overlap and the push that resolves it; shallower contacts are passed
// over.
struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
  const Filter& filter;
  vec3 push{0};
  float depth = 0;

  explicit PenetrationCallback(const Filter& f) : filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.object_ok(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    const float d = cp.getDistance();
    if (d >= -1e-4f || -d <= depth) return 0;
    // The capsule may be either object of the pair. The contact normal points from the second to
    // the first, so it is negated when the capsule is second, and the child index is taken from
    // the other side.
    const bool self_first = w0->getCollisionObject() == filter.self;
    const btCollisionObject* other = self_first ? w1->getCollisionObject() : w0->getCollisionObject();
    if (!filter.collider(other, self_first ? i1 : i0)) return 0;
    vec3 n = gl(cp.m_normalWorldOnB);
    depth = -d;
    push = (self_first ? n : -n) * depth;
    return 0;
  }
};

struct SurfaceRay : btCollisionWorld::ClosestRayResultCallback {
  const Filter& filter;
  SurfaceRay(const Filter& f, const btVector3& a, const btVector3& b)
      : ClosestRayResultCallback(a, b), filter(f) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return filter.object_ok(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  }
};

struct Sweep {
  bool hit = false;
  float fraction = 1;
  vec3 normal{0};
  vec3 point{0};
  Collider* collider = nullptr;
};

}  // namespace

// One move, with the capsule's world pieces gathered up front.
struct CharacterMove {
  // The position handled throughout is the capsule's centre, not the transform's origin.
  BulletPhysics& physics;
  btCollisionObject& object;
  const btConvexShape& shape;
  Filter filter;
  float skin;
  // Lowest normal y that still counts as walkable: a slope limit of 45 degrees gives about 0.707,
  // so a normal with y 0.8 is ground and one with y 0.5 is too steep.
  float cos_limit;
  std::vector<Collider*>& touched;

  Sweep sweep(vec3 from, vec3 to) const {
    Sweep out;
    // Too short a sweep has no usable direction to normalize, so it counts as free.
    if (glm::length(to - from) < 1e-6f) return out;
    const btVector3 a = bt(from), b = bt(to);
    SweepCallback cb(filter, a, b);
    physics.world().convexSweepTest(&shape, btTransform(btQuaternion::getIdentity(), a),
                                    btTransform(btQuaternion::getIdentity(), b), cb, 0.0f);
    if (!cb.hasHit() || !cb.hit) return out;
    out.hit = true;
    out.fraction = static_cast<float>(cb.m_closestHitFraction);
    out.normal = glm::normalize(gl(cb.m_hitNormalWorld));
    out.point = gl(cb.m_hitPointWorld);
    out.collider = cb.hit;
    // Each collider is listed once, however many sweeps of the move hit it.
    if (std::find(touched.begin(), touched.end(), cb.hit) == touched.end()) touched.push_back(cb.hit);
    return out;
  }

  // The normal of the face under a contact point: a capsule resting on an edge reports a slanted
  // normal there, though the step beyond is flat.
  vec3 surface_normal(vec3 point, vec3 capsule) const {
    // Casts a ray 0.1 long straight down, shifted 0.02 away from the capsule's axis to land past
    // the edge. A miss gives a zero vector, and the caller then keeps the swept normal.
    vec3 out = point - capsule;
    out.y = 0;
    const vec3 ahead = glm::length(out) > 1e-6f ? glm::normalize(out) * 0.02f : vec3(0);
    const btVector3 a = bt(point + ahead + kUp * 0.05f), b = bt(point + ahead - kUp * 0.05f);
    SurfaceRay cb(filter, a, b);
    physics.world().rayTest(a, b, cb);
    return cb.hasHit() ? glm::normalize(gl(cb.m_hitNormalWorld)) : vec3(0);
  }

  // Moves as far as the sweep allows, stopping `skin` short; returns the distance gone.
  float advance(vec3& pos, vec3 motion, Sweep& sw) const {
    const float len = glm::length(motion);
    if (len < 1e-6f) return 0;
    sw = sweep(pos, pos + motion);
    // With a motion of 1, a hit at fraction 0.5 and a skin of 0.08 the capsule goes 0.42. A hit
    // nearer than the skin gives 0, never a step backwards.
    const float d = sw.hit ? std::max(0.0f, sw.fraction * len - skin) : len;
    pos += motion / len * d;
    return d;
  }

  void place(vec3 pos) {
    object.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(pos)));
    physics.moved(object);
  }

  // Resolves the deepest overlap per pass, since one push can cause or leave another, and gives up
  // after the fixed number of passes. The object is placed anew each time because the contact test
  // reads its transform.
  vec3 depenetrate(vec3 pos) {
    for (int i = 0; i < kDepenetrateIterations; ++i) {
      place(pos);
      PenetrationCallback cb(filter);
      physics.world().contactTest(&object, cb);
      if (cb.depth <= 0) break;
      // Pushes 1% beyond the measured depth, so 0.05 becomes 0.0505 and the next pass does not
      // find the same contact again.
      pos += cb.push * 1.01f;
    }
    return pos;
  }

  // Advances to the first hit, removes the part of the remaining motion that points into the
  // surface, and repeats. A remainder of (1, 0, 1) against a wall with normal (-1, 0, 0) becomes
  // (0, 0, 1). What is left after the last pass is dropped.
  vec3 slide(vec3 pos, vec3 motion, int& flags) const {
    vec3 rem = motion;
    for (int i = 0; i < kSlideIterations && glm::length(rem) > 1e-6f; ++i) {
      Sweep sw;
      const float len = glm::length(rem);
      const float gone = advance(pos, rem, sw);
      if (!sw.hit) break;
      rem = rem / len * (len - gone);
      vec3 n = sw.normal;
      // Walkable surfaces skip this block and keep their full normal, so the motion is bent up or
      // down along the slope.
      if (n.y < cos_limit) {
        flags |= n.y < -0.5f ? kCollidedAbove : kCollidedSides;
        if (rem.y < 0 && n.y > 0) {
          // Falling onto a steep slope: slide down it, never up.
          rem -= n * glm::dot(rem, n);
          rem.y = std::min(rem.y, 0.0f);
          continue;
        }
        // Walls and steep slopes block sideways only: the character never climbs them.
        n.y = 0;
        // A flat ceiling has no sideways part to slide along.
        if (glm::length(n) < 1e-6f) break;
        n = glm::normalize(n);
        rem.y = 0;
      }
      rem -= n * glm::dot(rem, n);
    }
    return pos;
  }
};

// Returns the collision flags of this move. Without a backend or a Bullet object of its own the
// character still moves, but through everything and ungrounded.
int CharacterController::move(vec3 motion) {
  flags_ = kCollidedNone;
  if (!engine::physics::finite(motion)) {
    log::error(str(engine::describe(*this), ": move: the motion is not finite; ignored"));
    return flags_;
  }
  Transform& t = transform();
  const vec3 start = t.position();
  const float dt = time::delta();
  BulletPhysics* p = current();
  ColliderSlot* s = p ? p->slot_of(*this) : nullptr;
  if (!s || !s->object) {
    t.set_position(start + motion);
    velocity_ = dt > 0 ? motion / dt : vec3(0);
    grounded_ = false;
    return flags_;
  }
  {
    // Fields written directly (scene data, crouch code) take effect on the next move.
    const auto* cap = static_cast<const btCapsuleShape*>(s->shape.get());
    const float r = std::max(radius, 0.01f);
    // Bullet's half height covers only the cylinder between the caps: height 2 and radius 0.5 give
    // 0.5.
    if (cap->getRadius() != r || cap->getHalfHeight() != std::max(height - 2 * r, 0.0f) * 0.5f) {
      refresh();
      // The slot is looked up again because refresh() may have replaced it or its object.
      s = p->slot_of(*this);
      if (!s || !s->object) return flags_;
    }
  }
  touched_.clear();
  CharacterMove m{*p,
                  *s->object,
                  *static_cast<const btConvexShape*>(s->shape.get()),
                  {p, s->object.get(), &object(), object().layer()},
                  std::max(skinWidth, 0.001f),
                  std::cos(glm::radians(std::clamp(slopeLimit, 0.0f, 90.0f))),
                  touched_};

  const vec3 begin = m.depenetrate(start + center);
  const vec3 horizontal(motion.x, 0, motion.z);
  const bool walking = glm::length(horizontal) > 1e-6f;
  const float fall = motion.y < 0 ? -motion.y : 0;

  // Lowest point of the capsule; one shorter than its diameter is a sphere, hence the radius.
  const float feet = begin.y - std::max(height * 0.5f, radius);
  // One full try from the same start: up, sideways, then down. It works on copies, so it can be
  // run again with another step height.
  auto attempt = [&](float step, int& flags, vec3& ground) {
    vec3 pos = begin;
    Sweep sw;
    // A low ceiling can cut the climb short, so the way down undoes the height really gained, not
    // the step asked for.
    const float climbed = step > 0 ? m.advance(pos, kUp * step, sw) : 0;
    pos = m.slide(pos, horizontal, flags);
    if (motion.y > 0) {
      m.advance(pos, kUp * motion.y, sw);
      if (sw.hit) flags |= kCollidedAbove;
    }
    // Down: undo the step, fall, and while walking on the ground follow it down a step.
    const float snap = walking && grounded_ && motion.y <= 0 ? stepOffset : 0;
    // With 0.3 climbed, a fall of 0.02 and a snap of 0.3 the sweep reaches down 0.62. If it finds
    // nothing, only 0.32 is applied, so walking off a ledge starts a fall instead of a drop by the
    // snap.
    const float reach = climbed + fall + snap;
    ground = vec3(0);
    if (reach > 1e-6f) {
      vec3 probe = pos;
      const float gone = m.advance(probe, -kUp * reach, sw);
      if (sw.hit && sw.normal.y > 0) {
        pos = probe;
        ground = sw.normal;
        // An edge no higher than a step, with flat ground beyond it, is a step.
        if (ground.y < m.cos_limit && sw.point.y <= feet + stepOffset + m.skin) {
          const vec3 face = m.surface_normal(sw.point, probe);
          if (face.y >= m.cos_limit) ground = face;
        }
        if (ground.y >= m.cos_limit) {
          flags |= kCollidedBelow;
        } else {
          // On a steep slope: slide down along it with what is left of the fall.
          const float left = std::max(0.0f, std::min(reach - snap, reach) - gone);
          if (left > 0) pos = m.slide(pos, -kUp * left, flags);
        }
      } else if (sw.hit) {
        pos = probe;
      } else {
        pos.y -= climbed + fall;
      }
    }
    return pos;
  };

  int flags = kCollidedNone;
  vec3 ground;
  vec3 pos = attempt(walking && grounded_ ? stepOffset : 0, flags, ground);
  if (walking && grounded_ && stepOffset > 0 && ground.y > 0 && ground.y < m.cos_limit &&
      pos.y > begin.y + 1e-3f) {
    // The step carried us onto a slope too steep to stand on: walk without it.
    flags = kCollidedNone;
    // The discarded try has already recorded its hits, which must not be reported as touches.
    touched_.clear();
    pos = attempt(0, flags, ground);
  }
  m.place(pos);
  // Keeps the slot's last written pose in line with what place() has just given Bullet.
  s->pos = pos;
  t.set_position(pos - center);
  p->set_character_touches(*this, touched_);
  flags_ = flags;
  grounded_ = (flags & kCollidedBelow) != 0;
  // Measured from the distance really covered, so blocked motion does not count and being pushed
  // out of an overlap does.
  velocity_ = dt > 0 ? (t.position() - start) / dt : vec3(0);
  return flags_;
}

// Takes horizontal speed per second and ignores speed.y; the vertical speed is carried in fall_
// from call to call, based on the grounded state of the previous move.
bool CharacterController::simple_move(vec3 speed) {
  const float dt = time::delta();
  fall_ = fall_speed(fall_, grounded_, dt);
  move(vec3(speed.x, fall_, speed.z) * dt);
  return grounded_;
}

// Gravity is a positive amount: -1 in the air with gravity 9.81 and dt 0.02 becomes -1.1962. A
// positive speed is kept even when grounded, so a jump is not cancelled on its first frame.
float CharacterController::fall_speed(float vertical_speed, bool grounded, float dt, float gravity) {
  if (grounded && vertical_speed <= 0) return -1.0f;  // keeps the capsule pressed to the ground
  return vertical_speed - gravity * dt;
}

// From v² = 2gh: a height of 1.25 under gravity 9.81 needs about 4.95. Negative input counts as 0,
// which keeps the root real.
float CharacterController::jump_speed(float jump_height, float gravity) {
  return std::sqrt(2.0f * std::max(gravity, 0.0f) * std::max(jump_height, 0.0f));
}

// Tests a temporary capsule of the new height with its feet at the current ones. Without a Bullet
// object there is nothing to hit, so the answer is yes.
bool CharacterController::can_stand(float new_height) const {
  BulletPhysics* p = current();
  ColliderSlot* s = p ? p->slot_of(*this) : nullptr;
  if (!s || !s->object) return true;
  const float r = std::max(radius, 0.01f);
  btCapsuleShape probe_shape(r, std::max(new_height - 2 * r, 0.0f));
  const vec3 pos = transform().position() + center;
  const float bottom = pos.y - height * 0.5f;
  btCollisionObject probe;
  probe.setCollisionShape(&probe_shape);
  // The lift of 0.005 keeps the floor underfoot from blocking: growing from 1 to 1.8 with the feet
  // at 0 puts the probe's centre at 0.905.
  probe.setWorldTransform(
      btTransform(btQuaternion::getIdentity(), bt(vec3(pos.x, bottom + new_height * 0.5f + 0.005f, pos.z))));
  Filter f{p, s->object.get(), &object(), object().layer()};
  struct Probe : btCollisionWorld::ContactResultCallback {
    const Filter& filter;
    bool blocked = false;
    explicit Probe(const Filter& fl) : filter(fl) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return filter.object_ok(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
      // The probe has no user pointer, while object_ok() rejects others without one, so null
      // identifies the probe.
      const bool probe_first = w0->getCollisionObject()->getUserPointer() == nullptr;
      const btCollisionObject* other = probe_first ? w1->getCollisionObject() : w0->getCollisionObject();
      if (cp.getDistance() < -1e-3f && filter.collider(other, probe_first ? i1 : i0)) blocked = true;
      return 0;
    }
  } cb(f);
  p->world().contactTest(&probe, cb);
  return !cb.blocked;
}

bool CharacterController::set_height(float new_height, float new_radius) {
  if (!std::isfinite(new_height) || !std::isfinite(new_radius) || new_radius <= 0 ||
      new_height < 2 * new_radius) {
    log::error(str(engine::describe(*this), ": set_height: ", new_height, " / ", new_radius,
                   " is not a capsule; unchanged"));
    return false;
  }
  // Must run before the fields change, because can_stand() works out the feet from the old height
  // and centre. Shrinking needs no test.
  if (new_height > height && !can_stand(new_height)) return false;
  // The feet stay where they are.
  center.y += (new_height - height) * 0.5f;
  height = new_height;
  radius = new_radius;
  refresh();
  return true;
}

}  // namespace mf
