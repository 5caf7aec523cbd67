#include "platform/object.h"

#include <glm/gtc/matrix_transform.hpp>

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
  glm::mat4 m = glm::translate(glm::mat4(1.0f), pos_);
  m *= glm::mat4_cast(rot_);
  return glm::scale(m, scale_);
}

glm::mat4 Transform::world_matrix() const {
  const Transform* p = parent();
  return p ? p->world_matrix() * local_matrix() : local_matrix();
}

vec3 Transform::position() const {
  const Transform* p = parent();
  return p ? vec3(p->world_matrix() * vec4(pos_, 1.0f)) : pos_;
}

void Transform::set_position(vec3 world) {
  const Transform* p = parent();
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
  const Transform* p = parent();
  return p ? p->lossy_scale() * scale_ : scale_;
}

void Transform::look_at(vec3 target, vec3 world_up) {
  vec3 dir = target - position();
  if (glm::dot(dir, dir) < 1e-12f) return;
  set_rotation(look_rotation(dir, world_up));
}

void Transform::translate(vec3 delta, Space space) {
  if (space == Space::Self) delta = rotation() * delta;
  set_position(position() + delta);
}

void Transform::rotate(vec3 euler_degrees, Space space) {
  quat q = euler_to_quat(euler_degrees);
  if (space == Space::Self) {
    set_local_rotation(rot_ * q);
  } else {
    set_rotation(q * rotation());
  }
}

void Transform::rotate_around(vec3 point, vec3 axis, float degrees) {
  if (glm::dot(axis, axis) < 1e-12f) return;
  quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
  set_position(point + q * (position() - point));
  set_rotation(q * rotation());
}

vec3 Transform::transform_point(vec3 p) const { return vec3(world_matrix() * vec4(p, 1.0f)); }
vec3 Transform::inverse_transform_point(vec3 p) const {
  return vec3(glm::inverse(world_matrix()) * vec4(p, 1.0f));
}
vec3 Transform::transform_direction(vec3 d) const { return rotation() * d; }
vec3 Transform::inverse_transform_direction(vec3 d) const { return glm::inverse(rotation()) * d; }

// ---------------------------------------------------------------- GameObject

GameObject::GameObject() = default;
GameObject::~GameObject() = default;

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

Ref<GameObject> find_by_path(std::string_view path) {
  // "/Root/Child": first segment is a root of a loaded scene.
  path.remove_prefix(1);
  std::size_t slash = path.find('/');
  std::string_view root_name = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  World& w = World::get();
  for (Scene* s : {&w.active_scene(), &w.persistent_scene()}) {
    for (const auto& r : s->roots) {
      if (r->name() != root_name) continue;
      Ref<GameObject> hit = rest.empty() ? r : r->find_child(rest);
      if (hit) return hit;
    }
  }
  return {};
}

}  // namespace

Ref<GameObject> GameObject::find(std::string_view name_or_path) {
  if (!name_or_path.empty() && name_or_path.front() == '/') {
    Ref<GameObject> hit = find_by_path(name_or_path);
    return hit && hit->active_in_hierarchy() ? hit : Ref<GameObject>();
  }
  Ref<GameObject> found;
  World::get().walk([&](GameObject& g) {
    if (!g.active_in_hierarchy()) return true;
    if (g.name() == name_or_path) {
      found = g.self();
      return false;
    }
    return true;
  });
  return found;
}

Ref<GameObject> GameObject::find_with_tag(std::string_view tag) {
  Ref<GameObject> found;
  World::get().walk([&](GameObject& g) {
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
  root->transform().set_local_position(pos);
  root->transform().set_local_rotation(rot);
  if (parent && !parent->destroyed()) {
    // Place in world space under the parent.
    w.install({root}, w.active_scene(), parent.get());
    root->transform().set_position(pos);
    root->transform().set_rotation(rot);
  } else {
    w.install({root}, w.active_scene(), nullptr);
  }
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
