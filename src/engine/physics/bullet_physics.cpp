/*
 * Runs the engine's colliders and rigid bodies in a Bullet world and reports when touches begin
 * and end. Rigidbodies become Bullet bodies that carry their solid colliders in a compound shape,
 * while triggers, characters and colliders without a body get collision objects of their own.
 * step() copies transforms and velocities into Bullet, advances it, copies the results back and
 * compares the touches found with those of the step before. The differences are queued until
 * dispatch_contacts() calls the components' handlers. Touches and ignored pairs are keyed by
 * collider serials, and the lists holding them must stay sorted by that key.
 */
#include "engine/physics/bullet_physics.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/guard.h"
#include "engine/core/world.h"
#include "engine/physics/convert.h"
#include "platform/log.h"
#include "platform/terrain.h"

namespace mf::engine::physics {

namespace {

BulletPhysics* g_current = nullptr;
// Serials start at 1, because a zero field means that the collider has none yet.
uint32_t g_serial = 0;
constexpr float kTouchDistance = 0.01f;  // closer than this counts as touching
constexpr float kMinExtent = 1e-4f;

const Owner* owner_of(const btCollisionObject* o) {
  return o ? static_cast<const Owner*>(o->getUserPointer()) : nullptr;
}

uint32_t serial_of(uint32_t& field) {
  if (!field) field = ++g_serial;
  return field;
}

// The same key for either order: (7, 3) and (3, 7) both give 3 in the upper half and 7 in the
// lower. The lists of touches and ignored pairs are sorted by it.
uint64_t pair_key(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (uint64_t(a) << 32) | b;
}

// Checked when the broadphase first finds a pair: what never changes while both are registered.
bool pair_allowed(const btCollisionObject* a, const btCollisionObject* b) {
  const Owner* oa = owner_of(a);
  const Owner* ob = owner_of(b);
  if (!oa || !ob) return true;
  // Pieces of one body, its triggers included, do not meet each other. Static colliders have a
  // null actor, hence the first test.
  if (oa->actor && oa->actor == ob->actor) return false;
  // Applies to triggers too: a static trigger does not notice static ground.
  if (a->isStaticObject() && b->isStaticObject()) return false;
  const bool trigger = oa->is_trigger || ob->is_trigger;
  // Kinematic pieces and characters meet static ground through their own sweeps, not contacts.
  if (!trigger && a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
  return true;
}

class PairFilter final : public btOverlapFilterCallback {
 public:
  // With this callback set, Bullet asks it instead of comparing filter groups and masks, which is
  // why objects can be added with a mask of -1.
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    return pair_allowed(static_cast<const btCollisionObject*>(p0->m_clientObject),
                        static_cast<const btCollisionObject*>(p1->m_clientObject));
  }
};

// Layers and ignored pairs can change at any time, so they are checked on every step.
class Dispatcher final : public btCollisionDispatcher {
 public:
  explicit Dispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {}
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    // The base class turns down pairs on each other's ignore lists and pairs in which both objects
    // sleep.
    if (!btCollisionDispatcher::needsCollision(a, b)) return false;
    const Owner* oa = owner_of(a);
    const Owner* ob = owner_of(b);
    if (oa && ob && !mf::physics::layers_collide(oa->layer, ob->layer)) return false;
    return pair_allowed(a, b);
  }
};

Ref<Collider> ref_of(Collider* c) {
  return c ? Ref<Collider>(std::static_pointer_cast<Collider>(c->shared_from_this())) : Ref<Collider>();
}

vec3 velocity_of(const Collider& c) {
  if (c.shape_kind() == ColliderShape::Character)
    return static_cast<const CharacterController&>(c).velocity();
  if (auto rb = c.attached_rigidbody()) {
    auto* p = current();
    auto* slot = p ? p->body_of(*rb) : nullptr;
    // By the time touches are collected the solver has already changed the velocity. A body that
    // fell at 5 and was stopped would report 0, so the value saved before the step is used.
    return slot ? slot->pre_vel : rb->velocity;
  }
  return vec3(0);
}

void call_all(GameObject& o, bool enter, bool trigger, const Contact& contact) {
  // Tested for each object again, since a handler that ran earlier for the same contact may have
  // destroyed it or switched it off.
  if (o.destroyed() || !o.active_in_hierarchy()) return;
  const auto& comps = o.components();
  // Walks by index and reads the size again on each turn, because a handler may add components and
  // move the array.
  for (std::size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    // An earlier handler may also have destroyed a single component.
    if (!c || c->destroyed()) continue;
    if (trigger) {
      if (enter) {
        guarded(c, "on_trigger_enter", [&] { c->on_trigger_enter(contact); });
      } else {
        guarded(c, "on_trigger_exit", [&] { c->on_trigger_exit(contact); });
      }
    } else if (enter) {
      guarded(c, "on_collision_enter", [&] { c->on_collision_enter(contact); });
    } else {
      guarded(c, "on_collision_exit", [&] { c->on_collision_exit(contact); });
    }
  }
}

// Both sides hear of it: the collider's object and, when different, its rigid body's object.
void notify_side(const Ref<Collider>& self, const Ref<Collider>& other, bool enter, bool trigger, vec3 point,
                 vec3 normal, vec3 rel) {
  Contact contact;
  contact.collider = other;
  contact.rigidbody = other->attached_rigidbody();
  contact.object = other->object_ref();
  contact.point = point;
  contact.normal = normal;
  contact.relative_velocity = rel;
  GameObject& mine = self->object();
  call_all(mine, enter, trigger, contact);
  if (auto rb = self->attached_rigidbody()) {
    // Without this test a collider on the same object as its body would hear of the contact twice.
    if (&rb->object() != &mine) call_all(rb->object(), enter, trigger, contact);
  }
}

void deliver_contact(const Ref<Collider>& a, const Ref<Collider>& b, bool enter, bool trigger, vec3 point,
                     vec3 normal, vec3 rel) {
  notify_side(a, b, enter, trigger, point, normal, rel);
  // Each side gets the normal that points towards itself and its own velocity relative to the
  // other, so both are negated for the second.
  notify_side(b, a, enter, trigger, point, -normal, -rel);
}

}  // namespace

BulletPhysics* current() { return g_current; }

// ---------------------------------------------------------------- world

BulletPhysics::BulletPhysics()
    : config_(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher_(std::make_unique<Dispatcher>(config_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      solver_(std::make_unique<btSequentialImpulseConstraintSolver>()),
      world_(std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                       config_.get())),
      pair_filter_(std::make_unique<PairFilter>()) {
  world_->getPairCache()->setOverlapFilterCallback(pair_filter_.get());
  world_->setGravity(bt(gravity_));
  // Repeat runs must match: no randomised solver order.
  world_->getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
  current_.reserve(256);
  found_.reserve(256);
  next_.reserve(256);
  events_.reserve(64);
}

BulletPhysics::~BulletPhysics() {
  // Nothing that runs during the teardown should reach this half-emptied world through current().
  if (g_current == this) g_current = nullptr;
  // Copies, because the removals below erase from the originals. Colliders go first: remove_body()
  // would otherwise register a body's active colliders again on their own.
  auto colliders = colliders_;
  for (ColliderSlot* s : colliders) remove_collider(*s->collider, false);
  auto bodies = bodies_;
  for (BodySlot* b : bodies) remove_body(*b->rb);
}

void BulletPhysics::set_gravity(vec3 g) {
  // A NaN or infinite gravity would spread into the velocity and then the position of each falling
  // body.
  if (!finite(g)) {
    log::error("physics: gravity is not finite; unchanged");
    return;
  }
  gravity_ = g;
  world_->setGravity(bt(g));
  for (BodySlot* b : bodies_) {
    if (b->gravity && !b->kinematic) b->body->setGravity(bt(g));
  }
}

// Gives the collider's own object, or the body's when the collider is a child in its compound. Two
// children of one body therefore share one object.
btCollisionObject* BulletPhysics::object_of(const Collider& c) const {
  ColliderSlot* s = c.slot_;
  if (!s) return nullptr;
  if (s->object) return s->object.get();
  return s->body ? s->body->body.get() : nullptr;
}

Collider* BulletPhysics::collider_at(const btCollisionObject* o, int child) const {
  const Owner* ow = owner_of(o);
  if (!ow) return nullptr;
  // The kind tells which slot type the Owner pointer really is, so it must be read before the
  // cast.
  if (ow->kind == Owner::Standalone) return static_cast<const ColliderSlot*>(ow)->collider;
  const auto& ch = static_cast<const BodySlot*>(ow)->children;
  // A body without solid colliders has a placeholder shape. Its contacts map to no collider, and
  // push_touch() drops them.
  if (ch.empty()) return nullptr;
  // A contact without a usable child index counts for the first child.
  if (child < 0 || child >= static_cast<int>(ch.size())) child = 0;
  return ch[static_cast<std::size_t>(child)]->collider;
}

bool BulletPhysics::filter(const btCollisionObject* a, const btCollisionObject* b) const {
  const Owner* oa = owner_of(a);
  const Owner* ob = owner_of(b);
  if (oa && ob && !mf::physics::layers_collide(oa->layer, ob->layer)) return false;
  // The same rules as the Dispatcher's, except that two sleeping objects are not turned down.
  return a->checkCollideWith(b) && b->checkCollideWith(a) && pair_allowed(a, b);
}

void BulletPhysics::moved(btCollisionObject& o) {
  // Refreshes the bounding box at once, so that the object is found at its new place before the
  // next step.
  if (o.getBroadphaseHandle()) world_->updateSingleAabb(&o);
}

void BulletPhysics::refilter() {
  auto* cache = world_->getPairCache();
  for (int i = 0; i < world_->getNumCollisionObjects(); ++i) {
    btCollisionObject* o = world_->getCollisionObjectArray()[i];
    // Drops the cached contacts of the object's pairs; the Dispatcher then decides afresh under
    // the new layers.
    if (o->getBroadphaseHandle()) cache->cleanProxyFromPairs(o->getBroadphaseHandle(), dispatcher_.get());
  }
}

// ---------------------------------------------------------------- shapes

bool BulletPhysics::make_shape(ColliderSlot& s, bool dynamic) {
  // Builds the Bullet shape with the object's scale baked in. Returns false, leaving the collider
  // unregistered, when its data cannot make a shape. `dynamic` means that a non-kinematic body
  // will carry it.
  Collider& c = *s.collider;
  // Mirroring by a negative scale must not give a negative size.
  const vec3 scale = glm::abs(c.transform().lossy_scale());
  s.mesh.reset();
  s.keep.reset();
  switch (c.shape_kind()) {
    case ColliderShape::Box: {
      const vec3 half =
          glm::max(glm::abs(static_cast<BoxCollider&>(c).size) * scale * 0.5f, vec3(kMinExtent));
      auto box = std::make_unique<btBoxShape>(bt(half));
      // A margin larger than the box would round its corners away.
      box->setMargin(std::min(0.04f, 0.5f * std::min({half.x, half.y, half.z})));
      s.shape = std::move(box);
      break;
    }
    case ColliderShape::Sphere: {
      // A sphere cannot stretch, so the largest axis of the scale decides.
      float r = std::abs(static_cast<SphereCollider&>(c).radius) * std::max({scale.x, scale.y, scale.z});
      s.shape = std::make_unique<btSphereShape>(std::max(r, kMinExtent));
      break;
    }
    case ColliderShape::Capsule: {
      auto& cap = static_cast<CapsuleCollider&>(c);
      int axis = std::clamp(cap.direction, 0, 2);
      float along = scale[axis];
      float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
      float r = std::max(std::abs(cap.radius) * across, kMinExtent);
      // Bullet's height is the cylinder between the caps: height 2 with radius 0.5 leaves 2 - 1 =
      // 1. A capsule shorter than its own diameter gets 0 and is a sphere.
      float h = std::max(std::abs(cap.height) * along - 2 * r, 0.0f);
      if (axis == 0) {
        s.shape = std::make_unique<btCapsuleShapeX>(r, h);
      } else if (axis == 2) {
        s.shape = std::make_unique<btCapsuleShapeZ>(r, h);
      } else {
        s.shape = std::make_unique<btCapsuleShape>(r, h);
      }
      break;
    }
    case ColliderShape::Character: {
      auto& cc = static_cast<CharacterController&>(c);
      // Characters ignore the object's scale, here and in shape_pose().
      float r = std::max(cc.radius, 0.01f);
      s.shape = std::make_unique<btCapsuleShape>(r, std::max(cc.height - 2 * r, 0.0f));
      break;
    }
    case ColliderShape::Mesh: {
      std::vector<vec3> verts;
      std::vector<int> idx;
      static_cast<MeshCollider&>(c).triangles(verts, idx);
      auto mesh = std::make_unique<btTriangleMesh>();
      const int n = static_cast<int>(verts.size());
      for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
        if (idx[i] < 0 || idx[i] >= n || idx[i + 1] < 0 || idx[i + 1] >= n || idx[i + 2] < 0 ||
            idx[i + 2] >= n) {
          log::error(str("physics: MeshCollider on ", c.object().path(), ": triangle ", i / 3,
                         " has an index out of range; left out"));
          // One bad triangle leaves out the whole collider, since the shape is dropped with its
          // slot.
          return false;
        }
        mesh->addTriangle(bt(verts[idx[i]] * scale), bt(verts[idx[i + 1]] * scale),
                          bt(verts[idx[i + 2]] * scale));
      }
      if (mesh->getNumTriangles() == 0) {
        log::error(
            str("physics: MeshCollider on ", c.object().path(), ": the mesh has no triangles; left out"));
        return false;
      }
      if (dynamic) {
        // Moving triangle meshes are not simulated; their hull stands in.
        auto hull = std::make_unique<btConvexHullShape>();
        // False puts off the bounding box until all points are in; recalcLocalAabb() then computes
        // it once.
        for (const vec3& v : verts) hull->addPoint(bt(v * scale), false);
        hull->recalcLocalAabb();
        s.shape = std::move(hull);
      } else {
        s.shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
        // The shape refers to the triangle data without owning it, so the slot keeps the mesh
        // alive beside it.
        s.mesh = std::move(mesh);
      }
      break;
    }
    case ColliderShape::Heightfield: {
      if (dynamic) {
        log::error(
            str("physics: Terrain on ", c.object().path(), ": ground cannot move with a body; left out"));
        return false;
      }
      const auto& data = static_cast<Terrain&>(c).data();
      if (!data) return false;
      // Bullet splits each cell from (x+1, z) to (x, z+1), as TerrainData::height_at does.
      auto hf = std::make_unique<btHeightfieldTerrainShape>(data->nx, data->nz, data->heights.data(),
                                                            data->min_height, data->max_height, 1, false);
      // Bullet spaces the samples one unit apart, so the cell size is applied as a scale on x and
      // z. Heights are already in units.
      hf->setLocalScaling(btVector3(data->cell, 1, data->cell));
      hf->buildAccelerator();
      s.shape = std::move(hf);
      // The shape reads the height array in place. Holding the data keeps that array alive even if
      // the terrain is given other data.
      s.keep = data;
      break;
    }
  }
  s.shape->setUserPointer(&s);
  return true;
}

// World pose of a collider's shape: its object's pose moved by the centre.
static void shape_pose(const Collider& c, vec3& pos, quat& rot) {
  const Transform& t = c.transform();
  if (c.shape_kind() == ColliderShape::Character) {
    pos = t.position() + c.center;
    rot = quat(1, 0, 0, 0);
    return;
  }
  if (c.shape_kind() == ColliderShape::Heightfield) {
    // Bullet centres a heightfield on its bounds.
    const auto& d = static_cast<const Terrain&>(c).data();
    rot = quat(1, 0, 0, 0);
    pos = t.position();
    // The shape's origin is the middle of its bounds: x0 = -50 with a width of 100 puts it at 0,
    // and heights from 0 to 10 lift it by 5.
    if (d)
      pos +=
          vec3(d->x0 + d->width() * 0.5f, (d->min_height + d->max_height) * 0.5f, d->z0 + d->depth() * 0.5f);
    return;
  }
  rot = t.rotation();
  // The centre is in local units, so it is scaled first and then turned with the object.
  pos = t.position() + rot * (c.center * t.lossy_scale());
}

// ---------------------------------------------------------------- colliders

void BulletPhysics::add_collider(Collider& c) {
  // A collider with a slot is already registered, so a second call does nothing.
  if (c.slot_) return;
  serial_of(c.serial_);
  GameObject& o = c.object();
  if (o.layer() < 0 || o.layer() > 31) {
    log::error(str("physics: ", c.class_name(), " on ", o.path(), ": layer ", o.layer(),
                   " is not in 0..31; left out"));
    return;
  }
  vec3 pos;
  quat rot;
  shape_pose(c, pos, rot);
  if (!finite(pos) || !finite(rot)) {
    log::error(str("physics: ", c.class_name(), " on ", o.path(), ": the position is not finite; left out"));
    return;
  }
  Ref<Rigidbody> rb = c.attached_rigidbody();
  // A body that is not registered yet has no slot, and the collider then starts out on its own.
  // add_body() moves it over later.
  BodySlot* body = rb ? rb->slot_ : nullptr;
  const bool character = c.shape_kind() == ColliderShape::Character;
  // Only solid colliders join the compound. Triggers and characters that belong to a body keep
  // objects of their own and follow their transforms.
  const bool child = body && !c.isTrigger && !character;

  auto slot = std::make_unique<ColliderSlot>();
  slot->collider = &c;
  slot->rb = body ? body->rb : nullptr;
  slot->layer = o.layer();
  slot->is_trigger = c.isTrigger;
  slot->is_character = character;
  // A kinematic body can carry a real triangle mesh or terrain; one that is simulated cannot.
  // Nothing has been registered yet, so returning simply drops the slot.
  if (!make_shape(*slot, child && !body->kinematic)) return;
  // From here the slot lives behind raw pointers in the collider and in colliders_;
  // remove_collider() deletes it.
  ColliderSlot* s = slot.release();
  c.slot_ = s;
  colliders_.push_back(s);

  if (child) {
    attach_child(*body, *s);
    return;
  }
  s->kind = Owner::Standalone;
  s->is_static = !body && !character;
  // Naming the body as actor stops a trigger from touching the body it belongs to. A character
  // without a body is its own actor.
  s->actor = body ? static_cast<const void*>(body->rb) : character ? static_cast<const void*>(&c) : nullptr;
  s->object = std::make_unique<btCollisionObject>();
  btCollisionObject& obj = *s->object;
  obj.setCollisionShape(s->shape.get());
  obj.setUserPointer(static_cast<Owner*>(s));
  int flags = s->is_static ? btCollisionObject::CF_STATIC_OBJECT : btCollisionObject::CF_KINEMATIC_OBJECT;
  // Contacts are still found and reported, but they push nothing.
  if (c.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  obj.setCollisionFlags(flags);
  // Bullet skips pairs in which both objects sleep. What can move stays awake, so that a trigger
  // still finds a sleeping body.
  obj.setActivationState(s->is_static ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
  s->pos = pos;
  s->rot = rot;
  obj.setWorldTransform(bt(pos, rot));
  world_->addCollisionObject(&obj, static_cast<int>(mf::physics::mask_of(s->layer)), -1);
}

void BulletPhysics::remove_collider(Collider& c, bool notify) {
  // With notify the collider is really leaving: its touches end and its ignored pairs are
  // forgotten. Re-registration passes false, so both carry over to the new slot.
  if (notify) {
    // Every pair it was in ends now; the other side hears of it after the next step.
    const uint32_t serial = c.serial_;
    std::size_t out = 0;
    for (std::size_t i = 0; i < current_.size(); ++i) {
      Touch& t = current_[i];
      if (serial && (t.a == &c || t.b == &c)) {
        // Made while the slot still exists, because the event reads the velocity of the collider's
        // body.
        pending_.push_back(make_event(false, t));
      } else {
        // Closes the gaps in place and so keeps the order by key, which the searches and the merge
        // rely on.
        current_[out++] = current_[i];
      }
    }
    current_.resize(out);
    drop_ignores(c);
  }
  // Runs even for a collider without a slot, so that no character keeps a pointer to it.
  for (auto& ct : char_touches_)
    ct.touched.erase(std::remove(ct.touched.begin(), ct.touched.end(), &c), ct.touched.end());
  if (c.shape_kind() == ColliderShape::Character) {
    char_touches_.erase(std::remove_if(char_touches_.begin(), char_touches_.end(),
                                       [&](const CharTouches& ct) { return ct.cc == &c; }),
                        char_touches_.end());
  }
  ColliderSlot* s = c.slot_;
  if (!s) return;
  if (s->body) {
    detach_child(*s);
  } else if (s->object) {
    // Bullet must let go of the object before the slot that owns it and its shape is deleted.
    world_->removeCollisionObject(s->object.get());
  }
  colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), s), colliders_.end());
  c.slot_ = nullptr;
  delete s;
}

void BulletPhysics::drop_ignores(const Collider& c) {
  if (ignores_.empty()) return;
  const uint64_t serial = c.serial_;
  ignores_.erase(
      std::remove_if(ignores_.begin(), ignores_.end(),
                     [&](uint64_t k) { return (k >> 32) == serial || (k & 0xffffffffu) == serial; }),
      ignores_.end());
}

void BulletPhysics::ignore(Collider& a, Collider& b, bool on) {
  const uint64_t key = pair_key(serial_of(a.serial_), serial_of(b.serial_));
  // Also gives the place for a new key, so that the list stays sorted for the search in ignored().
  auto it = std::lower_bound(ignores_.begin(), ignores_.end(), key);
  const bool present = it != ignores_.end() && *it == key;
  if (on && !present) ignores_.insert(it, key);
  if (!on && present) ignores_.erase(it);
  btCollisionObject* oa = object_of(a);
  btCollisionObject* ob = object_of(b);
  // A pair that is not fully registered has no objects to mark, and two children of one body do
  // not meet anyway.
  if (!oa || !ob || oa == ob) return;
  oa->setIgnoreCollisionCheck(ob, on);
  ob->setIgnoreCollisionCheck(oa, on);
  // Drop the contact points cached for the pair so they stop pushing at once.
  auto* cache = world_->getPairCache();
  if (oa->getBroadphaseHandle()) cache->cleanProxyFromPairs(oa->getBroadphaseHandle(), dispatcher_.get());
  if (on) {
    // A body asleep on the other would hang in the air until something else woke it.
    oa->activate(true);
    ob->activate(true);
  }
}

bool BulletPhysics::ignored(const Collider& a, const Collider& b) const {
  const uint64_t key = pair_key(a.serial_, b.serial_);
  // A collider without a serial has not been registered or named in a pair, so it cannot be in the
  // list.
  return a.serial_ && b.serial_ && std::binary_search(ignores_.begin(), ignores_.end(), key);
}

// ---------------------------------------------------------------- bodies

void BulletPhysics::add_body(Rigidbody& rb) {
  // Registers a body. Its slot has to be set and its Bullet body built before the colliders are
  // taken over, because add_collider() looks for the slot and attaches to the body.
  if (rb.slot_) return;
  GameObject& o = rb.object();
  const vec3 pos = o.transform().position();
  const quat rot = o.transform().rotation();
  if (!finite(pos) || !finite(rot)) {
    log::error(str("physics: Rigidbody on ", o.path(), ": the position is not finite; left out"));
    return;
  }
  auto* b = new BodySlot();
  b->kind = Owner::Body;
  b->rb = &rb;
  b->actor = &rb;
  b->layer = std::clamp(o.layer(), 0, 31);
  b->is_static = false;
  b->compound = std::make_unique<btCompoundShape>(true, 4);
  // Bullet needs a shape even while the body has no solid collider, so this small sphere stands
  // in.
  b->placeholder = std::make_unique<btSphereShape>(0.05f);
  b->pos = pos;
  b->rot = rot;
  b->vel = rb.velocity;
  b->ang = rb.angularVelocity;
  rb.slot_ = b;
  bodies_.push_back(b);
  build_body(*b);
  // Colliders of this object and below that were registered on their own now move with it.
  rehome_colliders(o);
}

void BulletPhysics::rehome_colliders(GameObject& root) {
  std::vector<Collider*> list;
  std::function<void(GameObject&)> walk = [&](GameObject& g) {
    for (const auto& comp : g.components()) {
      if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->slot_) list.push_back(c);
    }
    for (const auto& ch : g.children()) walk(*ch);
  };
  walk(root);
  // Taking each collider out and adding it again lets add_collider() choose its role anew. Both
  // are silent, so running touches do not end.
  for (Collider* c : list) {
    remove_collider(*c, false);
    add_collider(*c);
  }
}

void BulletPhysics::build_body(BodySlot& b) {
  Rigidbody& rb = *b.rb;
  // Bullet sorts a body by its mass and flags when it is added, so changes are made while it is
  // out of the world.
  if (b.in_world) {
    world_->removeRigidBody(b.body.get());
    b.in_world = false;
  }
  b.kinematic = rb.isKinematic;
  b.gravity = rb.useGravity;
  // Zero, negative or non-finite mass counts as 1, since Bullet reads a mass of 0 as immovable.
  b.mass = rb.mass > 0 && std::isfinite(rb.mass) ? rb.mass : 1.0f;
  btCollisionShape* shape = b.compound->getNumChildShapes() > 0
                                ? static_cast<btCollisionShape*>(b.compound.get())
                                : b.placeholder.get();
  btVector3 inertia(0, 0, 0);
  const float mass = b.kinematic ? 0.0f : b.mass;
  if (mass > 0) shape->calculateLocalInertia(mass, inertia);
  if (!b.body) {
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(static_cast<Owner*>(&b));
    b.body->setWorldTransform(bt(b.pos, b.rot));
  } else {
    b.body->setCollisionShape(shape);
    b.body->setMassProps(mass, inertia);
    b.body->updateInertiaTensor();
  }
  btRigidBody& body = *b.body;
  // Setting a mass of 0 makes Bullet flag the body as static. That bit is cleared so that a
  // kinematic body is not taken for static ground by pair_allowed().
  int flags = body.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  body.setCollisionFlags(flags);
  // Drag D slows by about D per second; Bullet's damping is the fraction lost per second.
  auto damping = [](float d) { return std::clamp(1.0f - std::exp(-std::max(d, 0.0f)), 0.0f, 1.0f); };
  // Drag 1 gives 1 - e^-1, about 0.63. Bullet multiplies the velocity by (1 - 0.63)^dt, which is
  // e^-dt. Negative drag counts as 0.
  body.setDamping(damping(rb.drag), damping(rb.angularDrag));
  body.setActivationState(b.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  if (b.kinematic) {
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
  } else {
    // The velocities last exchanged with the component, so a body rebuilt in flight keeps moving.
    body.setLinearVelocity(bt(b.vel));
    body.setAngularVelocity(bt(b.ang));
  }
  world_->addRigidBody(&body, static_cast<int>(mf::physics::mask_of(b.layer)), -1);
  // Must follow addRigidBody(), which gives a body the world's gravity whatever useGravity says.
  body.setGravity(b.gravity && !b.kinematic ? bt(gravity_) : btVector3(0, 0, 0));
  b.in_world = true;
}

void BulletPhysics::refresh_body(BodySlot& b) {
  const Rigidbody& rb = *b.rb;
  // The same correction as in build_body(); comparing the raw value would rebuild a body with an
  // unusable mass on each step.
  const float mass = rb.mass > 0 && std::isfinite(rb.mass) ? rb.mass : 1.0f;
  if (rb.isKinematic != b.kinematic || rb.useGravity != b.gravity || mass != b.mass) build_body(b);
}

void BulletPhysics::attach_child(BodySlot& b, ColliderSlot& s) {
  s.kind = Owner::Standalone;  // owner of a child is the body; this slot is only a record
  s.body = &b;
  vec3 pos;
  quat rot;
  shape_pose(*s.collider, pos, rot);
  // Relative to where the body's object stands now, which the next step moves the body to: the
  // pose last written to Bullet is stale once the object moved since (a fighter that walked, then
  // switched a hit zone back on).
  const Transform& t = b.rb->transform();
  const quat inv = glm::inverse(t.rotation());
  s.pos = inv * (pos - t.position());
  s.rot = inv * rot;
  b.compound->addChildShape(bt(s.pos, s.rot), s.shape.get());
  // children[i] must describe child i of the compound: collider_at() and follow_children() use the
  // index for both.
  b.children.push_back(&s);
  // The shape now differs, and with it the inertia; the first child also replaces the placeholder.
  build_body(b);
}

void BulletPhysics::detach_child(ColliderSlot& s) {
  BodySlot& b = *s.body;
  auto it = std::find(b.children.begin(), b.children.end(), &s);
  if (it != b.children.end()) {
    const int index = static_cast<int>(it - b.children.begin());
    b.compound->removeChildShapeByIndex(index);
    // The compound fills the hole with its last child; mirror that.
    *it = b.children.back();
    b.children.pop_back();
  }
  s.body = nullptr;
  // Inertia is computed again without the shape, and the placeholder returns if that was the last
  // child.
  build_body(b);
}

// Removes a body and registers its active colliders again without it, so that they become static
// or, for characters, independent. The collider pointers are gathered first because removing them
// deletes the slots being read.
void BulletPhysics::remove_body(Rigidbody& rb) {
  BodySlot* b = rb.slot_;
  if (!b) return;
  // Its colliders stay, on their own.
  std::vector<Collider*> kids;
  for (ColliderSlot* s : b->children) kids.push_back(s->collider);
  std::vector<Collider*> followers;
  for (ColliderSlot* s : colliders_) {
    // Triggers and characters of this body: not in the compound, but linked to it by their actor.
    if (!s->body && s->actor == &rb) followers.push_back(s->collider);
  }
  for (Collider* c : kids) remove_collider(*c, false);
  for (Collider* c : followers) remove_collider(*c, false);
  if (b->in_world) world_->removeRigidBody(b->body.get());
  bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), b), bodies_.end());
  // Has to be cleared before the colliders return, or add_collider() would attach them to the
  // deleted slot.
  rb.slot_ = nullptr;
  delete b;
  for (Collider* c : kids) {
    if (c->is_active_and_enabled()) add_collider(*c);
  }
  for (Collider* c : followers) {
    if (c->is_active_and_enabled()) add_collider(*c);
  }
}

// ---------------------------------------------------------------- stepping

void BulletPhysics::sync_standalone(ColliderSlot& s) {
  vec3 pos;
  quat rot;
  shape_pose(*s.collider, pos, rot);
  // An exact comparison is enough, since these are the values stored last time; an unmoved
  // collider costs no update in Bullet.
  if (pos == s.pos && rot == s.rot) return;
  s.pos = pos;
  s.rot = rot;
  s.object->setWorldTransform(bt(pos, rot));
  if (!s.is_static) s.object->setInterpolationWorldTransform(s.object->getWorldTransform());
  moved(*s.object);
}

// A collider that moves against its body (a hit zone on a bone) takes its body's shape along.
// Below a tenth of a millimetre it is rounding from the body's own move, not a move of the child.
void BulletPhysics::follow_children(BodySlot& b) {
  if (b.children.empty()) return;
  const Transform& t = b.rb->transform();
  const quat inv = glm::inverse(t.rotation());
  bool changed = false;
  for (std::size_t i = 0; i < b.children.size(); ++i) {
    ColliderSlot& s = *b.children[i];
    vec3 pos;
    quat rot;
    shape_pose(*s.collider, pos, rot);
    const vec3 rel_pos = inv * (pos - t.position());
    const quat rel_rot = inv * rot;
    const vec3 d = rel_pos - s.pos;
    // 1e-8 is 0.0001 squared. The absolute value is needed because a quaternion and its negative
    // are the same rotation.
    if (glm::dot(d, d) < 1e-8f && std::abs(glm::dot(rel_rot, s.rot)) > 0.999999f) continue;
    // Keeps the last good pose rather than handing a broken one to the compound.
    if (!finite(rel_pos) || !finite(rel_rot)) continue;
    s.pos = rel_pos;
    s.rot = rel_rot;
    // False leaves the compound's bounds alone for now; they are computed once after the loop.
    b.compound->updateChildTransform(static_cast<int>(i), bt(rel_pos, rel_rot), false);
    changed = true;
  }
  if (changed) {
    b.compound->recalculateLocalAabb();
    if (b.in_world) moved(*b.body);
  }
}

// Carries what game code changed since the last step into Bullet: layers, body settings, poses and
// velocities. Objects with non-finite values are gathered during the loops and removed afterwards,
// because removal edits the lists being walked.
void BulletPhysics::sync_before() {
  auto& bad_colliders = bad_colliders_;
  auto& bad_bodies = bad_bodies_;
  bad_colliders.clear();
  bad_bodies.clear();
  bool layers_changed = false;
  for (BodySlot* b : bodies_) {
    Rigidbody& rb = *b->rb;
    const vec3 pos = rb.transform().position();
    const quat rot = rb.transform().rotation();
    if (!finite(pos) || !finite(rot) || !finite(rb.velocity) || !finite(rb.angularVelocity)) {
      bad_bodies.push_back(&rb);
      continue;
    }
    if (rb.object().layer() != b->layer && rb.object().layer() >= 0 && rb.object().layer() < 32) {
      b->layer = rb.object().layer();
      if (auto* h = b->body->getBroadphaseHandle())
        h->m_collisionFilterGroup = static_cast<int>(mf::physics::mask_of(b->layer));
      layers_changed = true;
    }
    refresh_body(*b);
    follow_children(*b);
    btRigidBody& body = *b->body;
    // True when something other than the physics moved the object, since sync_after() stored what
    // it wrote. Waking the body on each step instead would keep resting bodies from ever sleeping.
    if (pos != b->pos || rot != b->rot) {
      b->pos = pos;
      b->rot = rot;
      body.setWorldTransform(bt(pos, rot));
      if (!b->kinematic) {
        body.setInterpolationWorldTransform(body.getWorldTransform());
        body.activate(true);
      }
    }
    if (!b->kinematic) {
      // As with the pose, a difference means that game code set the velocity.
      if (rb.velocity != b->vel) {
        b->vel = rb.velocity;
        body.setLinearVelocity(bt(rb.velocity));
        body.activate(true);
      }
      if (rb.angularVelocity != b->ang) {
        b->ang = rb.angularVelocity;
        body.setAngularVelocity(bt(rb.angularVelocity));
        body.activate(true);
      }
    }
  }
  for (ColliderSlot* s : colliders_) {
    // Children have no object of their own; their body took care of them above.
    if (s->body) continue;
    GameObject& o = s->collider->object();
    if (o.layer() != s->layer && o.layer() >= 0 && o.layer() < 32) {
      s->layer = o.layer();
      if (auto* h = s->object->getBroadphaseHandle())
        h->m_collisionFilterGroup = static_cast<int>(mf::physics::mask_of(s->layer));
      layers_changed = true;
    }
    if (!finite(s->collider->transform().position())) {
      bad_colliders.push_back(s->collider);
      continue;
    }
    sync_standalone(*s);
  }
  for (Rigidbody* rb : bad_bodies) {
    log::error(
        str("physics: Rigidbody on ", rb->object().path(), ": position or velocity is not finite; left out"));
    remove_body(*rb);
    // remove_body() has just put the colliders back on their own; those that belong to the broken
    // body are taken out too.
    for (ColliderSlot* s : colliders_) {
      if (s->collider->attached_rigidbody().get() == rb) bad_colliders.push_back(s->collider);
    }
  }
  for (Collider* c : bad_colliders) {
    // A collider can be listed twice, once for itself and once for its body. The first removal
    // clears its slot.
    if (!c->slot_) continue;
    log::error(str("physics: ", c->class_name(), " on ", c->object().path(),
                   ": the position is not finite; left out"));
    remove_collider(*c, true);
  }
  // Done once for all the changes, as it goes through the whole world.
  if (layers_changed) refilter();
}

void BulletPhysics::sync_after() {
  for (BodySlot* b : bodies_) {
    if (b->kinematic) continue;
    btRigidBody& body = *b->body;
    const btTransform& t = body.getWorldTransform();
    const vec3 pos = gl(t.getOrigin());
    // Brings the rotation back to unit length, so that rounding does not build up over many steps.
    const quat rot = glm::normalize(gl(t.getRotation()));
    Rigidbody& rb = *b->rb;
    // A sleeping body that has not moved leaves its transform untouched.
    if (body.isActive() || pos != b->pos) {
      rb.transform().set_position(pos);
      rb.transform().set_rotation(rot);
      // Read back what the transform holds, so an unchanged pose compares equal next step.
      b->pos = rb.transform().position();
      b->rot = rb.transform().rotation();
    }
    // Both copies get the same value, so the next sync_before() does not take the solver's result
    // for a change by game code.
    b->vel = rb.velocity = gl(body.getLinearVelocity());
    b->ang = rb.angularVelocity = gl(body.getAngularVelocity());
  }
}

void BulletPhysics::step(float dt) {
  sync_before();
  // Taken after sync_before(), so it includes velocities that game code has just set.
  // velocity_of() reads it for the contact events.
  for (BodySlot* b : bodies_) b->pre_vel = gl(b->body->getLinearVelocity());
  // Zero substeps makes Bullet advance by exactly dt in one go, without saving up time between
  // calls.
  world_->stepSimulation(dt, 0);
  sync_after();
  collect_touches();
}

// ---------------------------------------------------------------- contacts

void BulletPhysics::set_character_touches(CharacterController& cc, const std::vector<Collider*>& touched) {
  // The new list replaces the character's old one and counts in each step until it is set again.
  for (auto& ct : char_touches_) {
    if (ct.cc == &cc) {
      ct.touched = touched;
      return;
    }
  }
  char_touches_.push_back({&cc, touched});
}

void BulletPhysics::push_touch(Collider* a, Collider* b, vec3 point, vec3 normal) {
  if (!a || !b || a == b) return;
  if (a->serial_ > b->serial_) {
    std::swap(a, b);
    // The normal points from b towards a, so it has to turn when the two change places.
    normal = -normal;
  }
  Touch t;
  t.key = pair_key(a->serial_, b->serial_);
  t.a = a;
  t.b = b;
  t.trigger = a->isTrigger || b->isTrigger;
  t.point = point;
  t.normal = normal;
  found_.push_back(t);
}

// Finds the pairs touching now and compares them with current_, which holds those of the last
// step. Pairs that are new or gone become events; the rest carry on silently.
void BulletPhysics::collect_touches() {
  found_.clear();
  const int n = dispatcher_->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    for (int p = 0; p < m->getNumContacts(); ++p) {
      const btManifoldPoint& pt = m->getContactPoint(p);
      // Bullet also keeps points of shapes that are merely close. The distance is negative when
      // they overlap.
      if (pt.getDistance() > kTouchDistance) continue;
      Collider* a = collider_at(m->getBody0(), pt.m_index0);
      Collider* b = collider_at(m->getBody1(), pt.m_index1);
      push_touch(a, b, gl(pt.getPositionWorldOnB()), gl(pt.m_normalWorldOnB));
    }
  }
  for (const auto& ct : char_touches_) {
    if (!ct.cc->slot_) continue;
    for (Collider* other : ct.touched) {
      if (other->slot_ && !ignored(*ct.cc, *other))
        push_touch(ct.cc, other, ct.cc->transform().position(), vec3(0, 1, 0));
    }
  }
  // Two shapes often meet in several points. The stable sort keeps them in the order found, so
  // unique() leaves the first one for each pair.
  std::stable_sort(found_.begin(), found_.end(),
                   [](const Touch& x, const Touch& y) { return x.key < y.key; });
  found_.erase(std::unique(found_.begin(), found_.end(),
                           [](const Touch& x, const Touch& y) { return x.key == y.key; }),
               found_.end());

  next_.clear();
  std::size_t i = 0, j = 0;
  // Merges two lists sorted by key. With pairs 3 and 5 before and 5 and 8 now, 3 gets an exit, 5
  // stays and 8 gets an enter.
  while (i < current_.size() || j < found_.size()) {
    if (j == found_.size() || (i < current_.size() && current_[i].key < found_[j].key)) {
      // Bullet may know nothing of a simulated touch, so its absence here does not end it; a
      // simulated exit does.
      if (current_[i].simulated) {
        next_.push_back(current_[i]);
      } else {
        events_.push_back(make_event(false, current_[i]));
      }
      ++i;
    } else if (i == current_.size() || found_[j].key < current_[i].key) {
      events_.push_back(make_event(true, found_[j]));
      next_.push_back(found_[j]);
      ++j;
    } else {
      // Still touching: no event, but the point and normal become those of this step.
      next_.push_back(found_[j]);
      ++i;
      ++j;
    }
  }
  // Swapping keeps the storage of both lists for the next step.
  current_.swap(next_);
}

BulletPhysics::Event BulletPhysics::make_event(bool enter, const Touch& t) {
  Event e;
  e.enter = enter;
  e.trigger = t.trigger;
  e.a = ref_of(t.a);
  e.b = ref_of(t.b);
  e.point = t.point;
  e.normal = t.normal;
  // Computed now and not on delivery, since either body may be gone or moving differently by then.
  e.rel = velocity_of(*t.a) - velocity_of(*t.b);
  return e;
}

void BulletPhysics::deliver(const Event& e) {
  deliver_contact(e.a, e.b, e.enter, e.trigger, e.point, e.normal, e.rel);
}

void BulletPhysics::dispatch_contacts() {
  delivering_.clear();
  // Exits caused by removals come before the events of the step. Both queues are emptied before
  // any handler runs, so what a handler adds, for example by removing a collider, waits for the
  // next dispatch.
  for (auto& e : pending_) delivering_.push_back(std::move(e));
  for (auto& e : events_) delivering_.push_back(std::move(e));
  pending_.clear();
  events_.clear();
  for (std::size_t i = 0; i < delivering_.size(); ++i) deliver(delivering_[i]);
  delivering_.clear();
}

// Starts or ends a touch by hand, through the same list that real touches use, and delivers it at
// once. Returns false without calling any handler when the pair is already in the state asked for.
bool BulletPhysics::simulate(Collider& a, Collider& b, bool trigger, bool enter) {
  Collider* pa = &a;
  Collider* pb = &b;
  serial_of(a.serial_);
  serial_of(b.serial_);
  if (pa->serial_ > pb->serial_) std::swap(pa, pb);
  const uint64_t key = pair_key(a.serial_, b.serial_);
  auto it = std::lower_bound(current_.begin(), current_.end(), key,
                             [](const Touch& t, uint64_t k) { return t.key < k; });
  const bool present = it != current_.end() && it->key == key;
  if (enter == present) return false;
  Touch t;
  if (enter) {
    t.key = key;
    t.a = pa;
    t.b = pb;
    t.trigger = trigger;
    t.simulated = true;
    t.point = pb->transform().position();
    // Points from the second collider to the first, as for real contacts. When both stand on the
    // same spot there is no direction to normalise, so up is used.
    t.normal = glm::length(pa->transform().position() - t.point) > 1e-6f
                   ? glm::normalize(pa->transform().position() - t.point)
                   : vec3(0, 1, 0);
    // Inserting at the position the search found keeps the list sorted.
    current_.insert(it, t);
  } else {
    // Copied out because erasing ends the life of the entry.
    t = *it;
    current_.erase(it);
  }
  // Comes after the list is up to date, since a handler may remove colliders and so change
  // current_.
  deliver_contact(ref_of(t.a), ref_of(t.b), enter, t.trigger, t.point, t.normal,
                  velocity_of(*t.a) - velocity_of(*t.b));
  return true;
}

// ---------------------------------------------------------------- install

void install() { install(MF_DATA_DIR); }

void install(const std::string& data_root) {
  // Removes an earlier instance first, so calling install() twice leaves one world.
  uninstall();
  reset_layer_table();
  // Loaded before anything is registered, because adding an object reads its layer's mask.
  load_layer_table(data_root + "/physics.json");
  g_current = new BulletPhysics();
  World& w = World::get();
  w.set_physics(g_current);
  // Bodies first, so that colliders find them.
  std::vector<Rigidbody*> bodies;
  std::vector<Collider*> colliders;
  w.walk([&](GameObject& g) {
    if (!g.active_in_hierarchy()) return true;
    for (const auto& c : g.components()) {
      if (!c->is_active_and_enabled()) continue;
      if (auto* rb = dynamic_cast<Rigidbody*>(c.get())) bodies.push_back(rb);
      if (auto* col = dynamic_cast<Collider*>(c.get())) colliders.push_back(col);
    }
    return true;
  });
  for (Rigidbody* rb : bodies) g_current->add_body(*rb);
  for (Collider* c : colliders) g_current->add_collider(*c);
}

void uninstall() {
  if (!g_current) return;
  BulletPhysics* p = g_current;
  // Cleared before the delete, so that current() does not return an object that is being
  // destroyed.
  g_current = nullptr;
  World::get().set_physics(nullptr);
  delete p;
}

// ---------------------------------------------------------------- scenario support

namespace {

Collider* first_collider(GameObject& o, bool want_trigger) {
  auto all = o.get_components_in_children<Collider>(true);
  for (auto& c : all) {
    // When a trigger is wanted, solid colliders are passed over; otherwise the first collider of
    // either sort will do.
    if (!want_trigger || c->isTrigger) return c.get();
  }
  return nullptr;
}

bool simulate_contact(GameObject& volume, GameObject& body, bool enter, bool trigger) {
  const char* what = trigger ? "trigger" : "collide";
  Collider* a = first_collider(volume, trigger);
  // A volume without a trigger may still take part with a solid collider; the event is delivered
  // as a trigger event all the same.
  if (!a && trigger) a = first_collider(volume, false);
  Collider* b = first_collider(body, false);
  if (!a || !b) {
    log::error(
        str(what, " ", enter ? "enter" : "exit", ": ", (!a ? volume : body).path(), " has no collider"));
    return false;
  }
  // The physics engine never reports a touch by a switched-off collider, and the bookkeeping only
  // hears of colliders while they are on: a touch kept for one would outlive it.
  if (enter && (!a->is_active_and_enabled() || !b->is_active_and_enabled())) {
    log::error(str(what, " enter: ", (!a->is_active_and_enabled() ? volume : body).path(),
                   " is switched off; nothing touches it"));
    return false;
  }
  // Serials, ordering and repeated enters are dealt with there.
  if (BulletPhysics* p = current()) return p->simulate(*a, *b, trigger, enter);
  // With no physics there is no bookkeeping to keep: just tell both sides.
  vec3 n = vec3(0, 1, 0);
  // No earlier touch is known here, so repeated enters are all delivered, with a relative velocity
  // of zero.
  deliver_contact(ref_of(a), ref_of(b), enter, trigger, b->transform().position(), n, vec3(0));
  return true;
}

}  // namespace

bool simulate_trigger(GameObject& volume, GameObject& body, bool enter) {
  return simulate_contact(volume, body, enter, true);
}

bool simulate_collision(GameObject& object, GameObject& body, bool enter) {
  return simulate_contact(object, body, enter, false);
}

}  // namespace mf::engine::physics
