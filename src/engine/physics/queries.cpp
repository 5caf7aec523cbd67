// Ray casts and overlap tests against the Bullet world.
#include <algorithm>
#include <cmath>

#include "engine/physics/bullet_physics.h"
#include "engine/physics/convert.h"
#include "platform/log.h"

namespace mf::physics {

using engine::physics::bt;
using engine::physics::BulletPhysics;
using engine::physics::current;
using engine::physics::finite;
using engine::physics::gl;

namespace {

// Also gives an infinite max_distance a finite end point, which the ray arithmetic needs.
constexpr float kLongestRay = 10000.0f;

// A hit counts when its collider is known, is not a trigger the caller ignores, and sits on a
// layer in the mask.
bool accepts(const Collider* c, uint32_t mask, Triggers triggers) {
  if (!c) return false;
  if (triggers == Triggers::Ignore && c->isTrigger) return false;
  return (mask_of(c->object().layer()) & mask) != 0;
}

Ref<Collider> ref_of(Collider* c) {
  return Ref<Collider>(std::static_pointer_cast<Collider>(c->shared_from_this()));
}

void fill_hit(RaycastHit& h, Collider* c, vec3 point, vec3 normal, float distance) {
  h.collider = ref_of(c);
  Rigidbody* rb = BulletPhysics::rigidbody_of(*c);
  h.rigidbody =
      rb ? Ref<Rigidbody>(std::static_pointer_cast<Rigidbody>(rb->shared_from_this())) : Ref<Rigidbody>();
  // With a rigidbody the hit reports the body's transform, so a hit on a child collider leads to
  // the object that owns the body.
  h.transform = h.rigidbody ? &h.rigidbody->transform() : &c->transform();
  h.point = point;
  h.normal = normal;
  h.distance = distance;
}

// Hands every hit over in the order Bullet finds them; the caller keeps or prunes.
struct RayCallback : btCollisionWorld::RayResultCallback {
  const BulletPhysics* physics;
  uint32_t mask;
  Triggers triggers;
  btVector3 from, to;
  bool all;
  // Used when all is true; otherwise the nearest hit so far is kept in best and best_collider.
  std::vector<RaycastHit>* out = nullptr;
  RaycastHit best;
  // Kept as a plain pointer while candidates replace each other; raycast turns the final one into
  // a full hit.
  Collider* best_collider = nullptr;

  RayCallback(const BulletPhysics* p, uint32_t m, Triggers t, btVector3 f, btVector3 e, bool every)
      : physics(p), mask(m), triggers(t), from(f), to(e), all(every) {}

  // Layers are read live from each hit's object (a layer may have changed since the last step).
  bool needsCollision(btBroadphaseProxy*) const override { return true; }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
    const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
    const bool compound = r.m_collisionObject->getCollisionShape()->isCompound();
    // The index names a child only for a compound shape. A mesh puts a triangle number there, so
    // other shapes pass 0.
    Collider* c = physics->collider_at(r.m_collisionObject, compound ? child : 0);
    // Returning the fraction unchanged leaves the ray at its present length, so a rejected
    // collider hides nothing behind it.
    if (!accepts(c, mask, triggers)) return m_closestHitFraction;
    btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                  : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.length2() > 0) n.normalize();
    btVector3 p;
    p.setInterpolate3(from, to, r.m_hitFraction);
    // The fraction runs from 0 to 1 along the ray: 0.25 of a 20 unit ray is a distance of 5.
    const float dist = static_cast<float>((to - from).length() * r.m_hitFraction);
    m_collisionObject = r.m_collisionObject;
    if (all) {
      // One hit per collider (a mesh reports each triangle): the first report keeps its place.
      for (RaycastHit& h : *out) {
        if (h.collider.get() == c) {
          if (dist < h.distance) fill_hit(h, c, gl(p), gl(n), dist);
          // The ray is not shortened when collecting, so farther colliders are still reported.
          return m_closestHitFraction;
        }
      }
      out->emplace_back();
      fill_hit(out->back(), c, gl(p), gl(n), dist);
      return m_closestHitFraction;
    }
    // Shortens the ray to this hit. Later tests must beat the new fraction, so the last hit
    // accepted is the nearest.
    m_closestHitFraction = r.m_hitFraction;
    best_collider = c;
    best.point = gl(p);
    best.normal = gl(n);
    best.distance = dist;
    return r.m_hitFraction;
  }
};

// Walks the broadphase as btCollisionWorld::rayTest does, so hits come in the same order, but
// meets boxes with an exact slab test instead of Bullet's iterative convex cast.
struct BroadRay : btBroadphaseRayCallback {
  btCollisionWorld::RayResultCallback& result;
  btVector3 from, to;
  btTransform from_t, to_t;

  BroadRay(btCollisionWorld::RayResultCallback& r, const btVector3& a, const btVector3& b)
      : result(r), from(a), to(b) {
    from_t.setIdentity();
    from_t.setOrigin(a);
    to_t.setIdentity();
    to_t.setOrigin(b);
    // Needs two different end points; make_ray refuses a direction of almost no length.
    btVector3 dir = (b - a).normalized();
    for (int i = 0; i < 3; ++i) {
      // An axis the ray does not move along gets a huge inverse instead of a division by zero.
      m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    // The direction has unit length, so this is the ray's length, the limit for the broadphase
    // walk.
    m_lambda_max = dir.dot(b - a);
  }

  bool process(const btBroadphaseProxy* proxy) override {
    // A hit at the very start cannot be beaten, so the remaining work is skipped.
    if (result.m_closestHitFraction == btScalar(0)) return false;
    auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!result.needsCollision(obj->getBroadphaseHandle())) return true;
    const btCollisionShape* shape = obj->getCollisionShape();
    if (shape->getShapeType() != BOX_SHAPE_PROXYTYPE) {
      btCollisionWorld::rayTestSingle(from_t, to_t, obj, shape, obj->getWorldTransform(), result);
      return true;
    }
    const btTransform& t = obj->getWorldTransform();
    const btVector3 half = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
    // Moves the ray into the box's own axes, where each pair of faces is a slab along one axis.
    // The delta is not normalized, so the times below are fractions of the whole ray.
    const btVector3 o = t.invXform(from);
    const btVector3 d = t.getBasis().transpose() * (to - from);
    float enter = 0, leave = 1;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
      // The ray runs parallel to this slab: outside it there is no hit, inside it the slab sets no
      // limit, and the division is avoided either way.
      if (std::abs(d[i]) < 1e-12f) {
        if (o[i] < -half[i] || o[i] > half[i]) return true;
        continue;
      }
      // The times at which the ray crosses the two faces. With a half extent of 1, a start at -5
      // and a delta of 10 they are 0.4 and 0.6.
      float t0 = (-half[i] - o[i]) / d[i], t1 = (half[i] - o[i]) / d[i];
      if (t0 > t1) std::swap(t0, t1);
      // The ray is inside the box once it has entered the last slab, so the latest entry counts
      // and its axis names the face hit. If it leaves one slab before entering another, it misses.
      if (t0 > enter) {
        enter = t0;
        axis = i;
      }
      leave = std::min(leave, t1);
      if (enter > leave) return true;
    }
    // A ray that starts inside the box does not hit it.
    if (axis < 0 || enter >= result.m_closestHitFraction) return true;
    btVector3 n(0, 0, 0);
    // The normal points against the ray: moving towards +x it enters by the -x face. It is rotated
    // to world axes below, hence the true passed to addSingleResult.
    n[axis] = d[axis] > 0 ? -1 : 1;
    btCollisionWorld::LocalRayResult hit(obj, nullptr, t.getBasis() * n, enter);
    result.addSingleResult(hit, true);
    return true;
  }
};

void cast(BulletPhysics& p, btCollisionWorld::RayResultCallback& cb, const btVector3& from,
          const btVector3& to) {
  BroadRay ray(cb, from, to);
  // The two zero vectors are the extents of a box swept along the ray, so this is a plain ray.
  p.world().getBroadphase()->rayTest(from, to, ray, btVector3(0, 0, 0), btVector3(0, 0, 0));
}

// Gives false when there is nothing to cast. Bad numbers are logged, but a zero direction or a
// distance of zero or less is silent. The direction need not be normalized: (0, 0, 2) with a
// distance of 5 ends 5 units away.
bool make_ray(vec3 origin, vec3 direction, float max_distance, btVector3& from, btVector3& to) {
  if (!finite(origin) || !finite(direction) || std::isnan(max_distance)) {
    log::error("physics: ray cast with a position or direction that is not finite; no hits");
    return false;
  }
  const float len = glm::length(direction);
  if (len < 1e-9f || max_distance <= 0) return false;
  const float d = std::min(max_distance, kLongestRay);
  from = bt(origin);
  to = bt(origin + direction / len * d);
  return true;
}

}  // namespace

bool raycast(vec3 origin, vec3 direction, RaycastHit* hit, float max_distance, uint32_t mask,
             Triggers triggers) {
  BulletPhysics* p = current();
  btVector3 from, to;
  if (!p || !make_ray(origin, direction, max_distance, from, to)) return false;
  RayCallback cb(p, mask, triggers, from, to, false);
  cast(*p, cb, from, to);
  if (!cb.best_collider) return false;
  // The caller may pass null to ask only whether something was hit. On a miss the struct is left
  // untouched.
  if (hit) fill_hit(*hit, cb.best_collider, cb.best.point, cb.best.normal, cb.best.distance);
  return true;
}

// Clears out first, so a refused ray leaves it empty. The hits are not sorted by distance, so a
// caller that needs the nearest must look for it.
int raycast_all(vec3 origin, vec3 direction, std::vector<RaycastHit>& out, float max_distance, uint32_t mask,
                Triggers triggers) {
  out.clear();
  BulletPhysics* p = current();
  btVector3 from, to;
  if (!p || !make_ray(origin, direction, max_distance, from, to)) return 0;
  RayCallback cb(p, mask, triggers, from, to, true);
  cb.out = &out;
  cast(*p, cb, from, to);
  return static_cast<int>(out.size());
}

namespace {

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  const BulletPhysics* physics;
  uint32_t mask;
  Triggers triggers;
  std::vector<Ref<Collider>>* out;

  OverlapCallback(const BulletPhysics* p, uint32_t m, Triggers t, std::vector<Ref<Collider>>* o)
      : physics(p), mask(m), triggers(t), out(o) {}

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    // The probe is one side; the other is what it touches.
    const bool probe_first = w0->getCollisionObject()->getUserPointer() == nullptr;
    // The probe is told apart by its null user pointer, which relies on the world's own objects
    // having one set.
    const btCollisionObject* other = probe_first ? w1->getCollisionObject() : w0->getCollisionObject();
    const int index = probe_first ? index1 : index0;
    (void)cp;
    Collider* c = physics->collider_at(other, other->getCollisionShape()->isCompound() ? index : 0);
    if (!accepts(c, mask, triggers)) return 0;
    // Bullet may report several contact points for one collider, so a collider already listed is
    // skipped.
    for (const auto& r : *out) {
      if (r.get() == c) return 0;
    }
    out->push_back(ref_of(c));
    return 0;
  }
};

}  // namespace

int overlap_sphere(vec3 center, float radius, std::vector<Ref<Collider>>& out, uint32_t mask,
                   Triggers triggers) {
  out.clear();
  BulletPhysics* p = current();
  if (!p) return 0;
  if (!finite(center) || !std::isfinite(radius) || radius < 0) {
    log::error("physics: overlap_sphere with a centre or radius that is not finite; no hits");
    return 0;
  }
  // A zero radius becomes 0.0001, so a point can be tested with the same call.
  btSphereShape sphere(std::max(radius, 1e-4f));
  // The probe lives on the stack and is not added to the world; it exists for this one test.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(center)));
  OverlapCallback cb(p, mask, triggers, &out);
  p->world().contactTest(&probe, cb);
  return static_cast<int>(out.size());
}

}  // namespace mf::physics
