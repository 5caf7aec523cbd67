#pragma once
// Scene objects: name, tag, layer, activation, a transform, children and components.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"

namespace mf {

class Component;
class GameObject;
class Prefab;
struct ClassInfo;
struct Scene;

// The axes a translation or rotation is given in: the object's own, or the world's.
enum class Space { Self, World };

// A tag name resolved once (at load), for searches on the per-frame path.
struct TagId {
  uint32_t value = 0;  // 0 is "Untagged"
};
// The id of a tag, registered on first use ("Untagged" is 0). Not thread-safe: main thread only.
TagId tag_id(std::string_view tag);

// Position, rotation and scale, relative to the parent ("local") or to the world. Each object owns
// one; euler angles are degrees as in math.h.
class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  GameObject& object() const { return *owner_; }
  // The parent's transform; null at a scene root.
  Transform* parent() const;

  // The pose relative to the parent (the world at a root). Rotations are normalised when set.
  vec3 local_position() const { return pos_; }
  void set_local_position(vec3 p) { pos_ = p; }
  quat local_rotation() const { return rot_; }
  void set_local_rotation(quat q) { rot_ = glm::normalize(q); }
  vec3 local_scale() const { return scale_; }
  void set_local_scale(vec3 s) { scale_ = s; }
  vec3 local_euler() const;  // each angle in [0, 360)
  void set_local_euler(vec3 degrees);

  // The pose in the world; setting it changes the local pose to match under the current parent.
  vec3 position() const;
  void set_position(vec3 p);
  quat rotation() const;
  void set_rotation(quat q);
  vec3 euler() const;
  void set_euler(vec3 degrees);
  // The local scales multiplied up the chain (exact only without rotated, unevenly scaled parents).
  vec3 lossy_scale() const;

  // Translate, rotate, scale: local to parent, and local to world.
  glm::mat4 local_matrix() const;
  glm::mat4 world_matrix() const;

  // The object's +Z, +X and +Y axes in the world, unit length.
  vec3 forward() const { return rotation() * vec3(0, 0, 1); }
  vec3 right() const { return rotation() * vec3(1, 0, 0); }
  vec3 up() const { return rotation() * vec3(0, 1, 0); }

  // Turns so that forward points at the target.
  void look_at(vec3 target, vec3 world_up = vec3(0, 1, 0));
  // Moves by delta along the object's own axes (Self) or the world's.
  void translate(vec3 delta, Space space = Space::Self);
  // Turns by euler degrees about the object's own axes (Self) or the world's.
  void rotate(vec3 euler_degrees, Space space = Space::Self);
  // Turns position and rotation about a world axis through point; a zero axis does nothing.
  void rotate_around(vec3 point, vec3 axis, float degrees);

  // Local points to world and back (scale included).
  vec3 transform_point(vec3 p) const;
  vec3 inverse_transform_point(vec3 p) const;
  // Local directions to world and back (rotation only, no scale).
  vec3 transform_direction(vec3 d) const;
  vec3 inverse_transform_direction(vec3 d) const;

 private:
  GameObject* owner_;
  vec3 pos_{0};
  quat rot_{1, 0, 0, 0};
  vec3 scale_{1};
};

// A scene object: name, tag, layer, transform, children and components. Parents own their
// children; the engine owns the roots, through their scene.
class GameObject final : public EngineObject, public std::enable_shared_from_this<GameObject> {
 public:
  // Use GameObject::create; public only for make_shared.
  GameObject();
  ~GameObject() override;

  // A new active object at the root of the active scene, or under parent.
  static Ref<GameObject> create(std::string name, const Ref<GameObject>& parent = {});

  Ref<GameObject> self() { return Ref<GameObject>(shared_from_this()); }

  // Names need not be unique; searches and paths use them.
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  // "Untagged" unless set.
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag);
  bool compare_tag(std::string_view tag) const { return tag_ == tag; }
  // The same against a tag resolved once, without comparing strings (the per-frame path).
  bool compare_tag(TagId tag) const { return tag_id_ == tag.value; }
  // The physics and camera layer, 0..31; set_layer logs and ignores anything else.
  int layer() const { return layer_; }
  void set_layer(int layer);

  // Its own switch; and whether it and every parent are on (only then do its components run).
  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  // Switches the object on or off; components follow (on_enable / on_disable, routines stop).
  void set_active(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  // The parent, unset (or null) at a scene root.
  Ref<GameObject> parent() const;
  GameObject* parent_ptr() const { return parent_; }
  // Moves under a new parent (unset: the scene root), keeping the world pose unless told not to.
  void set_parent(const Ref<GameObject>& parent, bool keep_world = true);
  // Direct children, in the order they were added.
  const std::vector<Ref<GameObject>>& children() const { return children_; }
  // A descendant by relative path "A/B/C", inactive ones included.
  Ref<GameObject> find_child(std::string_view path) const;
  // "/Root/Child/Name".
  std::string path() const;

  // Every component, in the order added.
  const std::vector<Ref<Component>>& components() const { return components_; }
  // The first live component that is a T, or unset; every one.
  template <class T>
  Ref<T> get_component() const;
  template <class T>
  std::vector<Ref<T>> get_components() const;
  // This object or a descendant, depth first; inactive descendants only when asked.
  template <class T>
  Ref<T> get_component_in_children(bool include_inactive = false) const;
  template <class T>
  std::vector<Ref<T>> get_components_in_children(bool include_inactive = false) const;
  // The first T on this object or the nearest parent that has one, active or not.
  template <class T>
  Ref<T> get_component_in_parent() const;
  // A new component, woken at once (awake, on_enable) when the object is active. Unset (logged) on a
  // destroyed object or for a class that cannot be created.
  template <class T>
  Ref<T> add_component();
  Ref<Component> add_component(const ClassInfo& cls);

  // Survives scene loads (moves to the persistent scene).
  void dont_destroy_on_load();
  // The scene it is in; null while the loader builds it and once it is destroyed.
  Scene* scene() const { return scene_; }

  // Searches over the loaded scenes (active scene first) see only active objects. A name that
  // starts with '/' is a path from a scene root; any other is matched whole, slashes included.
  static Ref<GameObject> find(std::string_view name_or_path);
  // The first active object with the tag, or unset; every active one.
  static Ref<GameObject> find_with_tag(std::string_view tag);
  static std::vector<Ref<GameObject>> find_all_with_tag(std::string_view tag);
  // Whether an active object of the loaded scenes carries the tag; no walk, no allocation.
  static bool any_active_with_tag(TagId tag);

 private:
  friend class engine::World;
  friend class Transform;
  void attach_component(const Ref<Component>& c);

  std::string name_;
  std::string tag_ = "Untagged";
  uint32_t tag_id_ = 0;
  int layer_ = 0;
  bool active_self_ = true;
  bool active_in_hierarchy_ = false;
  bool constructing_ = false;  // built by the loader; lifecycle waits until it is finished
  Transform transform_{*this};
  GameObject* parent_ = nullptr;  // parents own children; a child never outlives its parent in a scene
  Scene* scene_ = nullptr;
  std::vector<Ref<GameObject>> children_;
  std::vector<Ref<Component>> components_;
};

// Destroys at the end of this frame, or after a delay in scaled seconds.
// An unset reference is ignored; one already destroyed is logged.
void destroy(const Ref<GameObject>& object, float delay = 0);
void destroy(const Ref<Component>& component, float delay = 0);

// A copy of a template, placed at pos / rot (world), under parent or at the scene root.
Ref<GameObject> instantiate(const Ref<Prefab>& prefab, vec3 pos, quat rot,
                            const Ref<GameObject>& parent = {});
// The same at the template's own local pose. Both give unset (logged) for an unset template.
Ref<GameObject> instantiate(const Ref<Prefab>& prefab, const Ref<GameObject>& parent = {});

}  // namespace mf

#include "platform/component.h"

namespace mf {

template <class T>
Ref<T> GameObject::get_component() const {
  for (const auto& c : components_) {
    if (c.alive())
      if (auto p = std::dynamic_pointer_cast<T>(c.shared())) return Ref<T>(std::move(p));
  }
  return {};
}

template <class T>
std::vector<Ref<T>> GameObject::get_components() const {
  std::vector<Ref<T>> out;
  for (const auto& c : components_) {
    if (c.alive())
      if (auto p = std::dynamic_pointer_cast<T>(c.shared())) out.emplace_back(std::move(p));
  }
  return out;
}

template <class T>
Ref<T> GameObject::get_component_in_children(bool include_inactive) const {
  if (!include_inactive && !active_in_hierarchy_) return {};
  if (auto c = get_component<T>()) return c;
  for (const auto& ch : children_) {
    if (auto c = ch->template get_component_in_children<T>(include_inactive)) return c;
  }
  return {};
}

template <class T>
std::vector<Ref<T>> GameObject::get_components_in_children(bool include_inactive) const {
  std::vector<Ref<T>> out;
  if (!include_inactive && !active_in_hierarchy_) return out;
  for (auto& c : get_components<T>()) out.push_back(std::move(c));
  for (const auto& ch : children_) {
    for (auto& c : ch->template get_components_in_children<T>(include_inactive)) out.push_back(std::move(c));
  }
  return out;
}

template <class T>
Ref<T> GameObject::get_component_in_parent() const {
  for (const GameObject* o = this; o; o = o->parent_) {
    if (auto c = o->get_component<T>()) return c;
  }
  return {};
}

template <class T>
Ref<T> Component::get_component() const {
  return object_->template get_component<T>();
}

template <class T>
Ref<T> GameObject::add_component() {
  return add_component(T::class_info()).template as<T>();
}

}  // namespace mf
