#pragma once
// Physics for game code: colliders, rigid bodies, contacts and queries. Steps run at a fixed
// 0.02 s; contact notifications arrive after each step through the Component contact callbacks.
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "platform/object.h"

namespace mf {

namespace engine::physics {
struct ColliderSlot;
struct BodySlot;
class BulletPhysics;
}  // namespace engine::physics

class Collider;
class Rigidbody;

// The other side of a contact, as seen by the receiving component.
struct Contact {
  Ref<Collider> collider;    // the other collider
  Ref<Rigidbody> rigidbody;  // the other collider's rigid body; unset when it has none
  Ref<GameObject> object;    // the other collider's object
  // Collisions only: the first contact point, the normal pointing towards the receiver, and the
  // velocity of the receiver relative to the other side.
  vec3 point{0};
  vec3 normal{0};
  vec3 relative_velocity{0};
};

// Which collider class a Collider is.
enum class ColliderShape { Box, Sphere, Capsule, Mesh, Character, Heightfield };

// Base of every collider. It joins the simulation while enabled on an active object; with no
// physics installed it does nothing.
// Sizes are in local units times the object's scale, read when it joins (refresh reads them
// again). A collider with a rigid body on its object or a parent moves with that body; one without
// is static.
class Collider : public Component {
  MF_CLASS(Collider)
 public:
  // No collision response: it reports on_trigger_enter / exit instead of collisions.
  bool isTrigger = false;
  // The shape's offset from the object's origin, in local space.
  vec3 center{0};
  // Counts as ground for navigation even when it has a rigid body.
  bool walkable = false;

  virtual ColliderShape shape_kind() const = 0;
  // The rigid body this collider moves with (on its object or a parent), if any.
  Ref<Rigidbody> attached_rigidbody() const;
  // Rebuilds the shape after its fields changed.
  void refresh();

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

 private:
  friend class engine::physics::BulletPhysics;
  engine::physics::ColliderSlot* slot_ = nullptr;
  uint32_t serial_ = 0;
};

class BoxCollider : public Collider {
  MF_CLASS(BoxCollider)
 public:
  vec3 size{1};  // edge lengths
  ColliderShape shape_kind() const override { return ColliderShape::Box; }
};

class SphereCollider : public Collider {
  MF_CLASS(SphereCollider)
 public:
  float radius = 0.5f;  // times the largest axis of the object's scale
  ColliderShape shape_kind() const override { return ColliderShape::Sphere; }
};

// Height scales with the object's scale along `direction`, radius with the larger of the other two.
class CapsuleCollider : public Collider {
  MF_CLASS(CapsuleCollider)
 public:
  float radius = 0.5f;
  float height = 2;   // end to end, both caps included
  int direction = 1;  // axis: 0 x, 1 y, 2 z
  ColliderShape shape_kind() const override { return ColliderShape::Capsule; }
};

// A static triangle mesh: vertices and indices (three per triangle), or a primitive by name
// ("box", "plane", "quad") when no vertices are given.
// The primitives: "box" (or "cube") a unit cube, "plane" 10 x 10 in XZ, "quad" 1 x 1 in XY. On a
// dynamic body the mesh's convex hull stands in; an index out of range leaves the collider out (logged).
class MeshCollider : public Collider {
  MF_CLASS(MeshCollider)
 public:
  std::vector<vec3> vertices;
  std::vector<int> indices;
  std::string primitive;
  ColliderShape shape_kind() const override { return ColliderShape::Mesh; }
  // The triangles in local space, from the data or the primitive; empty when there are none.
  void triangles(std::vector<vec3>& verts, std::vector<int>& idx) const;
};

// How a push is read: a force over the next step, or an impulse now; Acceleration and VelocityChange
// are force and impulse per unit of mass (linear pushes only).
enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };

// A body the physics moves: it carries the colliders of its object and its children and writes its
// pose back to the transform after each step. Moving the transform by hand teleports it. Changes to
// mass, isKinematic and useGravity apply before the next step.
class Rigidbody : public Component {
  MF_CLASS(Rigidbody)
 public:
  float mass = 1;  // 0 or less, or not finite, counts as 1
  // Velocity decays as exp(-drag * seconds); angularDrag likewise. Read when the body joins.
  float drag = 0;
  float angularDrag = 0.05f;
  // Moved only by its transform: no forces, no gravity, but it still pushes dynamic bodies.
  bool isKinematic = false;
  bool useGravity = true;
  // Read after each step; a value written here is applied before the next step.
  vec3 velocity{0};
  vec3 angularVelocity{0};

  // Pushes through the centre of mass, world axes. Ignored on kinematic bodies and without physics;
  // a push that is not finite is logged and ignored. Impulses change `velocity` at once.
  void add_force(vec3 force, ForceMode mode = ForceMode::Force);
  // The same at a world position, which adds a turn.
  void add_force_at_position(vec3 force, vec3 position, ForceMode mode = ForceMode::Force);
  // Turns about world axes: Force and Acceleration over the next step, Impulse and VelocityChange
  // at once, none of them scaled by inertia.
  void add_torque(vec3 torque, ForceMode mode = ForceMode::Force);
  // Moves a kinematic body (or teleports a dynamic one) in the next step.
  // (It sets the transform's position now; a position that is not finite is logged and ignored.)
  void move_position(vec3 position);
  // The physics put the dynamic body to rest; false for kinematic bodies and without physics.
  bool is_sleeping() const;
  // A resting body simulates again.
  void wake_up();

  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;

 private:
  friend class engine::physics::BulletPhysics;
  engine::physics::BodySlot* slot_ = nullptr;
};

namespace physics {

// Every layer; a ray without end (rays are cut at 10 000 units).
inline constexpr uint32_t kAllLayers = 0xffffffffu;
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A mask with the given layers set; layers outside 0..31 are left out.
constexpr uint32_t mask_of(int layer) { return layer >= 0 && layer < 32 ? 1u << layer : 0u; }
constexpr uint32_t mask_of(std::initializer_list<int> layers) {
  uint32_t m = 0;
  for (int l : layers) m |= mask_of(l);
  return m;
}
// Every layer but these.
constexpr uint32_t mask_except(std::initializer_list<int> layers) { return ~mask_of(layers); }

// Whether queries see trigger colliders.
enum class Triggers { Hit, Ignore };

// What a ray struck. The layer mask of a query is tested against the collider's object's layer.
struct RaycastHit {
  Ref<Collider> collider;
  Ref<Rigidbody> rigidbody;  // the body the collider moves with; unset for a static collider
  // The rigid body's transform when there is one, else the collider's; valid while collider is held.
  Transform* transform = nullptr;
  vec3 point{0};
  vec3 normal{0};      // of the surface at point, unit length
  float distance = 0;  // from the origin to point
};

// The nearest hit along the ray within max_distance on the layers of mask.
// The direction need not be unit length. A zero direction, an origin or direction that is not finite
// (logged), or no physics hits nothing; a ray that starts inside a box does not hit that box.
bool raycast(vec3 origin, vec3 direction, RaycastHit* hit = nullptr, float max_distance = kInfinity,
             uint32_t mask = kAllLayers, Triggers triggers = Triggers::Hit);
// Every collider the ray crosses, one hit each, in the order the physics engine reports them
// (not sorted by distance). Clears and fills out; returns the count.
int raycast_all(vec3 origin, vec3 direction, std::vector<RaycastHit>& out, float max_distance = kInfinity,
                uint32_t mask = kAllLayers, Triggers triggers = Triggers::Hit);
// Colliders touching or inside the sphere. Clears and fills out; returns the count.
int overlap_sphere(vec3 center, float radius, std::vector<Ref<Collider>>& out, uint32_t mask = kAllLayers,
                   Triggers triggers = Triggers::Hit);

// Stops (or restores) collisions and contacts between two colliders.
void ignore_collision(Collider& a, Collider& b, bool ignore = true);
// The layer collision table: whether bodies on layers a and b touch at all.
// Layers outside 0..31 are logged and ignored; layers_collide is false for them.
void ignore_layer_collision(int a, int b, bool ignore = true);
bool layers_collide(int a, int b);
// The layers that a body on `layer` collides with.
uint32_t collision_mask(int layer);

// World gravity, (0, -9.81, 0) until set. Without physics set_gravity does nothing; a value that is
// not finite is logged and ignored.
vec3 gravity();
void set_gravity(vec3 g);

}  // namespace physics

}  // namespace mf
