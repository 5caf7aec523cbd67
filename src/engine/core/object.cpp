/*
 * Implements the transform maths of the scene tree and the object operations on top of it: tags,
 * lookup by name, path or tag, and creation from a template. Transforms keep a local pose and
 * derive world values by climbing the parents on each call. Changes to the tree itself are passed
 * to World, while a process-wide tag index, kept current by set_tag and the destructor, answers
 * any_active_with_tag. The find functions return active objects only, unlike find_child, which
 * also returns inactive ones.
 */
#include "platform/object.h"

#include <glm/gtc/matrix_transform.hpp>
#include <unordered_map>

#include "engine/core/world.h"
#include "platform/assets.h"
#include "platform/log.h"

namespace mf {

using engine::World;

// ---------------------------------------------------------------- Transform

Transform* Transform::parent() const {
  return owner_->parent_ptr() ? &owner_->parent_ptr()->transform() : nullptr;
}

vec3 Transform::local_euler() const { return quat_to_euler(rot_); }
void Transform::set_local_euler(vec3 degrees) { rot_ = euler_to_quat(degrees); }

glm::mat4 Transform::local_matrix() const {
  // Scale applies first, then rotation, then translation.
  glm::mat4 m = glm::translate(glm::mat4(1.0f), pos_);
  m *= glm::mat4_cast(rot_);
  return glm::scale(m, scale_);
}

glm::mat4 Transform::world_matrix() const {
  // Nothing is cached: a call costs one matrix product per ancestor, and a moved parent shows at
  // once.
  const Transform* p = parent();
  return p ? p->world_matrix() * local_matrix() : local_matrix();
}

vec3 Transform::position() const {
  const Transform* p = parent();
  return p ? vec3(p->world_matrix() * vec4(pos_, 1.0f)) : pos_;
}

void Transform::set_position(vec3 world) {
  const Transform* p = parent();
  // Brings the world point into the parent's space, so position() gives it back. The parent's
  // matrix must be invertible, which rules out a zero scale above.
  pos_ = p ? vec3(glm::inverse(p->world_matrix()) * vec4(world, 1.0f)) : world;
}

quat Transform::rotation() const {
  const Transform* p = parent();
  return p ? glm::normalize(p->rotation() * rot_) : rot_;
}

void Transform::set_rotation(quat world) {
  const Transform* p = parent();
  rot_ = glm::normalize(p ? glm::inverse(p->rotation()) * world : world);
}

vec3 Transform::euler() const { return quat_to_euler(rotation()); }
void Transform::set_euler(vec3 degrees) { set_rotation(euler_to_quat(degrees)); }

vec3 Transform::lossy_scale() const {
  // A component-wise product up the chain; it leaves out the shear that a rotated child gets under
  // a non-uniform scale.
  const Transform* p = parent();
  return p ? p->lossy_scale() * scale_ : scale_;
}

void Transform::look_at(vec3 target, vec3 world_up) {
  vec3 dir = target - position();
  // A target within 1e-6 units has no usable direction, and normalising a zero vector gives NaN,
  // so the rotation stays.
  if (glm::dot(dir, dir) < 1e-12f) return;
  set_rotation(look_rotation(dir, world_up));
}

void Transform::translate(vec3 delta, Space space) {
  // delta is only turned; its length stays in world units, whatever the object's scale.
  if (space == Space::Self) delta = rotation() * delta;
  set_position(position() + delta);
}

void Transform::rotate(vec3 euler_degrees, Space space) {
  quat q = euler_to_quat(euler_degrees);
  if (space == Space::Self) {
    // Multiplying on the right turns about the object's own axes, on the left, as below, about the
    // world's.
    set_local_rotation(rot_ * q);
  } else {
    set_rotation(q * rotation());
  }
}

void Transform::rotate_around(vec3 point, vec3 axis, float degrees) {
  if (glm::dot(axis, axis) < 1e-12f) return;
  quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
  // Turns the offset from the point, then the object itself, by the same angle: 90 degrees about y
  // at the origin moves (1, 0, 0) to (0, 0, -1).
  set_position(point + q * (position() - point));
  set_rotation(q * rotation());
}

vec3 Transform::transform_point(vec3 p) const { return vec3(world_matrix() * vec4(p, 1.0f)); }
vec3 Transform::inverse_transform_point(vec3 p) const {
  return vec3(glm::inverse(world_matrix()) * vec4(p, 1.0f));
}
// Rotation only: a direction keeps its length, with no scale or translation applied.
vec3 Transform::transform_direction(vec3 d) const { return rotation() * d; }
vec3 Transform::inverse_transform_direction(vec3 d) const { return glm::inverse(rotation()) * d; }

// ---------------------------------------------------------------- GameObject

namespace {

// Tagged objects by tag, so per-frame code can ask about a tag without walking the scenes.
// "Untagged" (id 0) is not indexed: nearly every object carries it. Never freed: objects may be
// destroyed during static destruction.
struct TagIndex {
  std::unordered_map<std::string, uint32_t> ids{{"Untagged", 0}};
  // Slot 0 stays empty for "Untagged", so the first new tag gets id 1.
  std::vector<std::vector<GameObject*>> members{1};
};

TagIndex& tag_index() {
  static auto* index = new TagIndex;
  return *index;
}

void unindex(GameObject* o, uint32_t id) {
  if (id == 0) return;
  auto& list = tag_index().members[id];
  for (auto& m : list) {
    if (m == o) {
      // Fills the gap with the last entry, so nothing else shifts, but the order of members is not
      // kept.
      m = list.back();
      list.pop_back();
      return;
    }
  }
}

}  // namespace

// Gives each distinct tag a lasting number. The id is the size of members before the new slot is
// added, so it indexes that slot. A mere query registers an unknown tag too.
TagId tag_id(std::string_view tag) {
  TagIndex& t = tag_index();
  const auto [it, added] = t.ids.try_emplace(std::string(tag), static_cast<uint32_t>(t.members.size()));
  if (added) t.members.emplace_back();
  return TagId{it->second};
}

GameObject::GameObject() = default;
GameObject::~GameObject() { unindex(this, tag_id_); }

void GameObject::set_tag(std::string tag) {
  // Looked up before the move below, which may leave tag empty.
  const uint32_t id = tag_id(tag).value;
  tag_ = std::move(tag);
  if (id == tag_id_) return;
  unindex(this, tag_id_);
  tag_id_ = id;
  if (id != 0) tag_index().members[id].push_back(this);
}

bool GameObject::any_active_with_tag(TagId tag) {
  if (tag.value == 0 || tag.value >= tag_index().members.size()) return false;
  const World& w = World::get();
  for (const GameObject* o : tag_index().members[tag.value]) {
    // The index holds tagged objects whatever their state, so activity and scene are checked here.
    if (o->active_in_hierarchy() && w.holds_scene(o->scene_)) return true;
  }
  return false;
}

Ref<GameObject> GameObject::create(std::string name, const Ref<GameObject>& parent) {
  return World::get().create_object(std::move(name), parent.get());
}

void GameObject::set_layer(int layer) {
  if (layer < 0 || layer > 31) {
    log::error(str("set_layer on ", name_, ": layer ", layer, " is not in 0..31"));
    return;
  }
  layer_ = layer;
}

void GameObject::set_active(bool active) { World::get().set_active(*this, active); }

Ref<GameObject> GameObject::parent() const {
  return parent_ ? Ref<GameObject>(parent_->shared_from_this()) : Ref<GameObject>();
}

void GameObject::set_parent(const Ref<GameObject>& parent, bool keep_world) {
  World::get().set_parent(*this, parent.get(), keep_world);
}

// Walks down one segment at a time and takes the first child of that name that is not destroyed,
// without going back to try a same-named sibling. "Arm/Hand" looks for Arm, then for Hand below
// it. An empty path gives an empty reference, not this object.
Ref<GameObject> GameObject::find_child(std::string_view path) const {
  const GameObject* at = this;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (const auto& ch : at->children_) {
      if (!ch->destroyed() && ch->name_ == part) {
        next = ch.get();
        break;
      }
    }
    if (!next) return {};
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return at == this ? Ref<GameObject>()
                    : Ref<GameObject>(std::const_pointer_cast<GameObject>(at->shared_from_this()));
}

std::string GameObject::path() const {
  std::string out = parent_ ? parent_->path() : std::string();
  out += '/';
  out += name_;
  return out;
}

Ref<Component> GameObject::add_component(const ClassInfo& cls) {
  return World::get().add_component(*this, cls);
}

void GameObject::dont_destroy_on_load() { World::get().dont_destroy_on_load(*this); }

namespace {

// The first active object at `rest` below `at`; same-named siblings are all tried.
GameObject* find_active_below(GameObject& at, std::string_view rest) {
  if (rest.empty()) return &at;
  std::size_t slash = rest.find('/');
  std::string_view part = rest.substr(0, slash);
  std::string_view tail = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  // If the first "Arm" has no active "Hand", the loop goes on to the next "Arm".
  for (const auto& ch : at.children()) {
    if (!ch->active_in_hierarchy() || ch->name() != part) continue;
    if (GameObject* hit = find_active_below(*ch, tail)) return hit;
  }
  return nullptr;
}

// The path must start with '/', which find checks: the first character is dropped unseen. The
// active scene is searched before the persistent one.
Ref<GameObject> find_by_path(std::string_view path) {
  // "/Root/Child": first segment is a root of a loaded scene.
  path.remove_prefix(1);
  std::size_t slash = path.find('/');
  std::string_view root_name = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  World& w = World::get();
  for (Scene* s : {&w.active_scene(), &w.persistent_scene()}) {
    for (const auto& r : s->roots) {
      if (!r->active_in_hierarchy() || r->name() != root_name) continue;
      if (GameObject* hit = find_active_below(*r, rest)) return hit->self();
    }
  }
  return {};
}

}  // namespace

Ref<GameObject> GameObject::find(std::string_view name_or_path) {
  if (!name_or_path.empty() && name_or_path.front() == '/') {
    return find_by_path(name_or_path);
  }
  Ref<GameObject> found;
  World::get().walk([&](GameObject& g) {
    if (!g.active_in_hierarchy()) return true;
    if (g.name() == name_or_path) {
      found = g.self();
      // Answering false ends the walk at the first match.
      return false;
    }
    return true;
  });
  return found;
}

Ref<GameObject> GameObject::find_with_tag(std::string_view tag) {
  Ref<GameObject> found;
  World::get().walk([&](GameObject& g) {
    // Compares the text instead of using the index, so "Untagged" works here as well.
    if (g.active_in_hierarchy() && g.tag() == tag) {
      found = g.self();
      return false;
    }
    return true;
  });
  return found;
}

std::vector<Ref<GameObject>> GameObject::find_all_with_tag(std::string_view tag) {
  std::vector<Ref<GameObject>> out;
  World::get().walk([&](GameObject& g) {
    if (g.active_in_hierarchy() && g.tag() == tag) out.push_back(g.self());
    return true;
  });
  return out;
}

void destroy(const Ref<GameObject>& object, float delay) { World::get().destroy(object, delay); }
void destroy(const Ref<Component>& component, float delay) { World::get().destroy(component, delay); }

// Builds the object, sets its pose, then installs it in the active scene, under the parent if that
// is not destroyed. Yields an empty reference when the template or the scene source is not set or
// the build returns nothing.
Ref<GameObject> instantiate(const Ref<Prefab>& prefab, vec3 pos, quat rot, const Ref<GameObject>& parent) {
  World& w = World::get();
  if (!prefab.is_set()) {
    log::error("instantiate: the template reference is not set");
    return {};
  }
  if (!w.scene_source()) {
    log::error("instantiate " + prefab->name() + ": no scene source");
    return {};
  }
  Ref<GameObject> root = w.scene_source()->build_prefab(*prefab);
  if (!root) return {};
  GameObject* under = parent && !parent->destroyed() ? parent.get() : nullptr;
  // The pose is in world space; awake must already see it.
  if (under) {
    const Transform& pt = under->transform();
    // Undoes the parent's pose: under an unrotated, unscaled parent at x = 10, a world x of 12
    // becomes a local 2.
    root->transform().set_local_position(pt.inverse_transform_point(pos));
    root->transform().set_local_rotation(glm::inverse(pt.rotation()) * rot);
  } else {
    root->transform().set_local_position(pos);
    root->transform().set_local_rotation(rot);
  }
  w.install({root}, w.active_scene(), under);
  return root;
}

Ref<GameObject> instantiate(const Ref<Prefab>& prefab, const Ref<GameObject>& parent) {
  World& w = World::get();
  if (!prefab.is_set() || !w.scene_source()) {
    log::error("instantiate: the template reference is not set");
    return {};
  }
  Ref<GameObject> root = w.scene_source()->build_prefab(*prefab);
  if (!root) return {};
  // Keeps the template's own local pose, relative to the parent.
  w.install({root}, w.active_scene(), parent && !parent->destroyed() ? parent.get() : nullptr);
  return root;
}

}  // namespace mf
