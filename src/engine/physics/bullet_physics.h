#pragma once
// The physics backend on Bullet: one dynamics world, the colliders and bodies registered with it,
// and the contact bookkeeping that turns touching pairs into enter and exit notifications.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/backends.h"
#include "platform/character.h"
#include "platform/physics.h"

namespace mf::engine::physics {

// What a Bullet collision object stands for; its user pointer.
struct Owner {
  enum Kind { Standalone, Body } kind = Standalone;
  int layer = 0;
  bool is_static = true;  // no rigid body and not a character
  bool is_trigger = false;
  bool is_character = false;
  const void* actor = nullptr;  // shared by the pieces of one rigid body or character
};

struct ColliderSlot : Owner {
  Collider* collider = nullptr;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleMesh> mesh;
  std::shared_ptr<const void> keep;           // what the shape reads from (a terrain's heights)
  std::unique_ptr<btCollisionObject> object;  // standalone only
  struct BodySlot* body = nullptr;            // a child of this body's compound instead
  Rigidbody* rb = nullptr;                    // the body it moves with, if any
  vec3 pos{0};                                // last pose written to Bullet
  quat rot{1, 0, 0, 0};
};

struct BodySlot : Owner {
  Rigidbody* rb = nullptr;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btSphereShape> placeholder;  // a body needs a shape even with no colliders
  std::unique_ptr<btRigidBody> body;
  std::vector<ColliderSlot*> children;  // in compound child order
  vec3 pos{0};
  quat rot{1, 0, 0, 0};
  vec3 vel{0}, ang{0};
  vec3 pre_vel{0};  // before the last step: what the contacts of that step report
  float mass = 0;
  bool kinematic = false, gravity = true, in_world = false;
};

class BulletPhysics final : public PhysicsBackend {
 public:
  BulletPhysics();
  ~BulletPhysics() override;

  void step(float dt) override;
  void dispatch_contacts() override;

  btDiscreteDynamicsWorld& world() { return *world_; }

  void add_collider(Collider& c);
  // notify: exits for the pairs it was in are delivered after the next step.
  void remove_collider(Collider& c, bool notify);
  void add_body(Rigidbody& rb);
  void remove_body(Rigidbody& rb);
  BodySlot* body_of(const Rigidbody& rb) const { return rb.slot_; }
  // Applies mass, kinematic and gravity changes made since the last step.
  void refresh_body(BodySlot& b);
  void follow_children(BodySlot& b);
  ColliderSlot* slot_of(const Collider& c) const { return c.slot_; }
  btCollisionObject* object_of(const Collider& c) const;
  Collider* collider_at(const btCollisionObject* o, int child) const;
  // The registered collider's rigid body, without a search.
  static Rigidbody* rigidbody_of(const Collider& c) { return c.slot_ ? c.slot_->rb : nullptr; }

  void ignore(Collider& a, Collider& b, bool ignore);
  bool ignored(const Collider& a, const Collider& b) const;
  // Layers or the layer table changed: drops cached pairs so they are filtered again.
  void refilter();
  // A collision object moved outside the step (a character's sweep).
  void moved(btCollisionObject& o);
  bool filter(const btCollisionObject* a, const btCollisionObject* b) const;

  // Touches that characters found while moving; replaced on each move.
  void set_character_touches(CharacterController& cc, const std::vector<Collider*>& touched);

  // Contact bookkeeping as the step would leave it; true when a notification went out.
  bool simulate(Collider& a, Collider& b, bool trigger, bool enter);

  void set_gravity(vec3 g);
  vec3 gravity() const { return gravity_; }

 private:
  struct Touch {
    uint64_t key = 0;
    Collider* a = nullptr;  // the lower serial
    Collider* b = nullptr;
    bool trigger = false;
    bool simulated = false;
    vec3 point{0}, normal{0};  // normal towards a
  };
  struct Event {
    bool enter = false, trigger = false;
    Ref<Collider> a, b;
    vec3 point{0}, normal{0}, rel{0};
  };
  struct CharTouches {
    CharacterController* cc;
    std::vector<Collider*> touched;
  };

  void sync_before();
  void sync_after();
  void collect_touches();
  void push_touch(Collider* a, Collider* b, vec3 point, vec3 normal_to_a);
  Event make_event(bool enter, const Touch& t);
  void deliver(const Event& e);
  void sync_standalone(ColliderSlot& s);
  void build_body(BodySlot& b);
  void attach_child(BodySlot& b, ColliderSlot& s);
  void detach_child(ColliderSlot& s);
  void rehome_colliders(GameObject& root);
  bool make_shape(ColliderSlot& s, bool dynamic);
  void drop_ignores(const Collider& c);

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::unique_ptr<btOverlapFilterCallback> pair_filter_;

  std::vector<ColliderSlot*> colliders_;  // registration order
  std::vector<BodySlot*> bodies_;
  std::vector<CharTouches> char_touches_;
  std::vector<uint64_t> ignores_;  // sorted pair keys
  std::vector<Touch> current_, found_, next_;
  std::vector<Event> events_, pending_, delivering_;
  std::vector<Collider*> bad_colliders_;
  std::vector<Rigidbody*> bad_bodies_;
  vec3 gravity_{0, -9.81f, 0};
};

// The installed backend, or null.
BulletPhysics* current();
// Creates the backend (reading DATA_ROOT/physics.json if present) and installs it in the world;
// colliders already enabled join it. The plain form reads the build's own data folder.
void install();
void install(const std::string& data_root);
void uninstall();

// The layer table; loaded by install() from `path` (a JSON object {"ignore": [[a, b], ...]}).
void reset_layer_table();
bool load_layer_table(const std::string& path);

// For the scenario driver: the notifications a body entering (leaving) a trigger volume, or
// starting (stopping) to touch an object, would cause, with the bookkeeping updated to match.
// The first trigger collider of volume and the first collider of body (or their children) are used.
// False (logged) when either has no collider or there is nothing to notify.
bool simulate_trigger(GameObject& volume, GameObject& body, bool enter);
bool simulate_collision(GameObject& object, GameObject& body, bool enter);

}  // namespace mf::engine::physics
