/*
 * Owns the game objects of an active and a persistent scene and takes their components through
 * awake, on_enable, start, the per-frame calls, on_disable and on_destroy. frame() fixes the
 * order: queued work and input, clocks, starts, fixed steps, update, due calls, late_update,
 * rendering, then destruction and scene changes. Callbacks may alter the world while it is being
 * walked, so list additions, starts, destroys and loads wait in queues that are taken up at set
 * points of the frame. install and replace_scene bring in built objects, which stay asleep until
 * the whole group is linked and marked active.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <chrono>

#include "engine/core/guard.h"
#include "engine/core/input_state.h"
#include "engine/core/journal.h"
#include "platform/log.h"
#include "platform/time.h"

namespace mf::engine {

namespace {
constexpr int kMaxFixedSteps = 8;
constexpr int kMaxDestroyRounds = 16;  // on_destroy that destroys more, a few levels deep

// The hooks live outside any World, so they survive reset().
std::vector<World::FrameHook>& frame_hooks() {
  static std::vector<World::FrameHook> hooks;
  return hooks;
}
std::vector<World::FrameHook>& input_hooks() {
  static std::vector<World::FrameHook> hooks;
  return hooks;
}
uint64_t g_scene_serial = 0;
}  // namespace

// A background load: builds over frames, then activates at the end of the frame it completes.
class World::AsyncLoad : public SceneLoad {
 public:
  std::string name;
  std::unique_ptr<SceneBuild> build;
  float built = 0;
  bool is_done = false, is_failed = false;
  bool waited_a_frame = false;
  double asked_at = 0, build_seconds = 0;
  int frames = 0;

  // A finished build shows 0.9 until its scene has been put in place. A failed load reads 1, since
  // failing also sets is_done.
  float progress() const override { return is_done ? 1.0f : 0.9f * built; }
  bool done() const override { return is_done; }
  bool failed() const override { return is_failed; }
};

World::World() : active_(std::make_unique<Scene>()), persistent_(std::make_unique<Scene>()) {
  scene_serial_ = ++g_scene_serial;
  persistent_->name = "DontDestroyOnLoad";
  persistent_->persistent = true;
  for (auto& l : lists_) l.reserve(1024);
  pending_start_.reserve(256);
  starting_.reserve(256);
}

World::~World() {
  // Half-built loads go first, then the active scene while the persistent objects still exist. The
  // scheduler is cleared last because destroying components cancels their calls through it.
  async_loads_.clear();
  unload(*active_);
  unload(*persistent_);
  unload(*active_);  // made by the persistent objects on their way out
  scheduler_.clear();
}

World& World::make() {
  instance_ = new World();
  return *instance_;
}

void World::reset() {
  // Components tidying up on the way out (cancel_invoke in on_disable, say) still reach this world.
  delete instance_;
  instance_ = new World();
  input_state().reset();
}

// ---------------------------------------------------------------- objects

Ref<GameObject> World::create_object(std::string name, GameObject* parent) {
  auto o = std::make_shared<GameObject>();
  o->name_ = std::move(name);
  Ref<GameObject> ref(o);
  if (parent && parent->destroyed()) {
    log::error("create object " + o->name_ + ": parent " + parent->name_ + " is destroyed; made at the root");
    parent = nullptr;
  }
  if (parent) {
    o->parent_ = parent;
    o->scene_ = parent->scene_;
    // A child made under a parent still being built is itself under construction: it stays
    // inactive, and components added to it do not awake until install.
    o->constructing_ = parent->constructing_;
    parent->children_.push_back(ref);
    o->active_in_hierarchy_ = !parent->constructing_ && parent->active_in_hierarchy_;
  } else {
    o->scene_ = active_.get();
    active_->roots.push_back(ref);
    o->active_in_hierarchy_ = true;
  }
  return ref;
}

Ref<GameObject> World::create_detached(std::string name) {
  auto o = std::make_shared<GameObject>();
  o->name_ = std::move(name);
  // The object belongs to no scene yet, and this flag keeps add_component from waking anything on
  // it. install clears the flag through finish_construction.
  o->constructing_ = true;
  return Ref<GameObject>(o);
}

void World::attach_detached(GameObject& parent, const Ref<GameObject>& child) {
  child->parent_ = &parent;
  parent.children_.push_back(child);
}

Ref<Component> World::add_component(GameObject& object, const ClassInfo& cls) {
  if (object.destroyed()) {
    log::error("add " + cls.name + " to " + object.name_ + ": the object is destroyed");
    return {};
  }
  if (!cls.create) {
    log::error("add " + cls.name + " to " + object.name_ + ": the class cannot be created");
    return {};
  }
  auto c = cls.create();
  c->object_ = &object;
  // Component and object now own each other, so neither is freed until destroy_now or discard
  // clears the object's component list.
  c->keep_object_ = object.shared_from_this();
  Ref<Component> ref(c);
  object.components_.push_back(ref);
  // On an active object awake and on_enable run before this call returns; start waits for
  // run_starts.
  if (!object.constructing_ && object.active_in_hierarchy_) wake(*c);
  return ref;
}

void World::finish_construction(GameObject& o, Scene* scene) {
  o.constructing_ = false;
  o.scene_ = scene;
  // Cleared for the whole tree so that mark_active can work out the activity from the top down,
  // with no callbacks yet.
  o.active_in_hierarchy_ = false;
  for (std::size_t i = 0; i < o.children_.size(); ++i) finish_construction(*o.children_[i], scene);
}

void World::install(const std::vector<Ref<GameObject>>& roots, Scene& scene, GameObject* parent) {
  for (const auto& r : roots) {
    if (parent) {
      r->parent_ = parent;
      parent->children_.push_back(r);
      // Under a parent the new objects take the parent's scene, and the scene argument goes
      // unused.
      finish_construction(*r, parent->scene_);
    } else {
      r->parent_ = nullptr;
      scene.roots.push_back(r);
      finish_construction(*r, &scene);
    }
  }
  // Every object exists and is active before the first awake, so awake may look any of them up.
  const bool parent_active = parent ? parent->active_in_hierarchy_ : true;
  for (const auto& r : roots) mark_active(*r, parent_active);
  for (const auto& r : roots) wake_tree(*r);
}

void World::mark_active(GameObject& o, bool parent_active) {
  o.active_in_hierarchy_ = parent_active && o.active_self_;
  for (auto& ch : o.children_) mark_active(*ch, o.active_in_hierarchy_);
}

void World::wake_tree(GameObject& o) {
  // Index loops, and the activity checked again after each callback: awake may add components or
  // children, or switch objects (this one included) on or off.
  for (std::size_t i = 0; i < o.components_.size() && o.active_in_hierarchy_; ++i) wake(*o.components_[i]);
  for (std::size_t i = 0; i < o.children_.size() && o.active_in_hierarchy_; ++i) wake_tree(*o.children_[i]);
}

// Drops a tree without running on_disable or on_destroy, unlike destroy_now.
void World::discard(GameObject& o) {
  // Components keep their object (a Ref to one must stay readable); the object lets go of them.
  for (auto& c : o.components_) c->destroyed_ = true;
  o.components_.clear();
  for (auto& ch : o.children_) {
    ch->parent_ = nullptr;
    discard(*ch);
  }
  o.children_.clear();
  o.destroyed_ = true;
}

// ---------------------------------------------------------------- lifecycle

void World::wake(Component& c) {
  if (!c.awoken_) {
    // Set before the call, so a nested wake, as when awake switches its own object off and on,
    // does not run awake twice.
    c.awoken_ = true;
    guarded(&c, "awake", [&] { c.awake(); });
  }
  // awake may have switched the object off. enabled_ is also read only now, so a component that
  // disables itself in awake gets no on_enable.
  if (c.destroyed_ || !c.object_->active_in_hierarchy_) return;
  if (c.enabled_ && !c.enable_called_) enable(c);
}

void World::enable(Component& c) {
  // Set before the callback so that a disable from inside on_enable takes effect and runs
  // on_disable.
  c.enable_called_ = true;
  guarded(&c, "on_enable", [&] { c.on_enable(); });
  if (!c.enable_called_ || c.destroyed_) return;  // switched off again inside on_enable
  // A component that has not started waits for run_starts, which puts it in the lists after start,
  // so update does not come before start. One that was merely switched off goes straight back to
  // the lists.
  if (!c.started_) {
    if (!c.start_queued_) {
      c.start_queued_ = true;
      pending_start_.push_back(c.self<Component>());
    }
  } else {
    add_to_lists(c);
  }
}

void World::disable(Component& c) {
  if (!c.enable_called_) return;
  c.enable_called_ = false;
  // The Ref stays in pending_start_, and run_starts skips it because this flag is off. If the
  // component is enabled again first, a second Ref is queued; the first one runs start and the
  // second is skipped.
  c.start_queued_ = false;
  remove_from_lists(c);
  guarded(&c, "on_disable", [&] { c.on_disable(); });
}

void World::refresh_tree(GameObject& o, bool parent_active) {
  bool now_active = parent_active && o.active_self_;
  // An unchanged object ends the descent, as its children depend only on it and on their own flag.
  // Switching a parent on thus leaves a child with active_self_ off, and all below that child,
  // untouched.
  if (now_active == o.active_in_hierarchy_) return;
  o.active_in_hierarchy_ = now_active;
  // Index loops: callbacks may add components or children while we walk.
  for (std::size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (now_active) {
      wake(c);
    } else {
      disable(c);
      // Routines stop when the object is switched off, but not when set_enabled turns off the
      // component alone. Delayed calls are not cancelled here in either case.
      scheduler_.stop_routines(c, {});
    }
    if (o.active_in_hierarchy_ != now_active) return;  // a callback flipped this object again
  }
  for (std::size_t i = 0; i < o.children_.size(); ++i) refresh_tree(*o.children_[i], now_active);
}

void World::set_active(GameObject& o, bool active) {
  if (o.destroyed()) {
    log::error("set_active on destroyed object " + o.name_);
    return;
  }
  if (o.active_self_ == active) return;
  o.active_self_ = active;
  // During construction only the flag is kept; mark_active reads it at install.
  if (o.constructing_) return;
  bool parent_active = o.parent_ ? o.parent_->active_in_hierarchy_ : true;
  refresh_tree(o, parent_active);
}

void World::set_enabled(Component& c, bool enabled) {
  if (c.destroyed_) {
    log::error("set_enabled on destroyed component " + c.class_name());
    return;
  }
  if (c.enabled_ == enabled) return;
  c.enabled_ = enabled;
  if (c.object_->constructing_ || !c.object_->active_in_hierarchy_) return;
  if (enabled) {
    wake(c);
  } else {
    disable(c);
  }
}

void World::set_parent(GameObject& o, GameObject* parent, bool keep_world) {
  if (o.destroyed() || (parent && parent->destroyed())) {
    log::error("set_parent on destroyed object " + o.name_);
    return;
  }
  // The walk starts at the new parent itself, so making an object its own parent is refused too. A
  // cycle would make the recursive tree walks endless.
  for (GameObject* p = parent; p; p = p->parent_) {
    if (p == &o) {
      log::error("set_parent: " + o.name_ + " cannot become a child of its own descendant");
      return;
    }
  }
  if (o.parent_ == parent && (parent || o.scene_ == active_.get() || o.scene_ == persistent_.get())) return;
  // The world pose is read before relinking, because it has to be worked out against the old
  // parent.
  vec3 wp = o.transform_.position();
  quat wr = o.transform_.rotation();
  vec3 ws = o.transform_.lossy_scale();
  // Keeps the object alive between leaving its old list and joining the new one.
  Ref<GameObject> keep = o.self();
  if (o.parent_) {
    auto& sib = o.parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), keep), sib.end());
  } else if (o.scene_) {
    auto& roots = o.scene_->roots;
    roots.erase(std::remove(roots.begin(), roots.end(), keep), roots.end());
  }
  o.parent_ = parent;
  // Without a parent the object becomes a root of the scene it is already in, so a persistent
  // object stays persistent.
  Scene* scene = parent ? parent->scene_ : (o.scene_ ? o.scene_ : active_.get());
  if (parent) {
    parent->children_.push_back(keep);
  } else {
    scene->roots.push_back(keep);
  }
  std::function<void(GameObject&)> set_scene = [&](GameObject& g) {
    g.scene_ = scene;
    for (auto& ch : g.children_) set_scene(*ch);
  };
  set_scene(o);
  if (keep_world) {
    o.transform_.set_position(wp);
    o.transform_.set_rotation(wr);
    vec3 ps = parent ? parent->transform_.lossy_scale() : vec3(1);
    // For a wanted scale of 6 under a parent scale of -2, this gives 6 / 2 * -1 = -3. The floor
    // keeps zero out of the divisor, and since sign(0) is 0, a flat parent axis gives a local
    // scale of 0.
    o.transform_.set_local_scale(ws / glm::max(glm::abs(ps), vec3(1e-6f)) * glm::sign(ps));
  }
  if (!o.constructing_) refresh_tree(o, parent ? parent->active_in_hierarchy_ : true);
}

void World::dont_destroy_on_load(GameObject& o) {
  // The whole tree moves, even when the call names a child, since only roots are listed in a
  // scene. replace_scene unloads the active scene alone, so the tree outlives it.
  GameObject* root = &o;
  while (root->parent_) root = root->parent_;
  if (root->scene_ == persistent_.get()) return;
  Ref<GameObject> keep = root->self();
  if (root->scene_) {
    auto& roots = root->scene_->roots;
    roots.erase(std::remove(roots.begin(), roots.end(), keep), roots.end());
  }
  persistent_->roots.push_back(keep);
  std::function<void(GameObject&)> set_scene = [&](GameObject& g) {
    g.scene_ = persistent_.get();
    for (auto& ch : g.children_) set_scene(*ch);
  };
  set_scene(*root);
}

void World::destroy(const Ref<GameObject>& o, float delay) {
  if (!o.is_set()) return;
  if (o->destroyed()) {
    log::error("destroy: " + o->name_ + " is already destroyed");
    return;
  }
  // Without a delay the object still exists until end_of_frame. A delay runs on scaled time, so it
  // stands still at time scale 0.
  if (delay > 0) {
    timed_destroys_.push_back({time_.now + delay, o, {}});
  } else {
    destroy_objects_.push_back(o);
  }
}

void World::destroy(const Ref<Component>& c, float delay) {
  if (!c.is_set()) return;
  if (c->destroyed()) {
    log::error("destroy: component " + c->class_name() + " is already destroyed");
    return;
  }
  if (delay > 0) {
    timed_destroys_.push_back({time_.now + delay, {}, c});
  } else {
    destroy_components_.push_back(c);
  }
}

void World::destroy_component_now(Component& c) {
  if (c.destroyed_) return;
  disable(c);
  // A component that never awoke gets no on_destroy.
  if (c.awoken_) guarded(&c, "on_destroy", [&] { c.on_destroy(); });
  // Done after the callbacks, so that calls and routines begun in on_disable or on_destroy go as
  // well.
  scheduler_.cancel_invokes(c, {});
  scheduler_.stop_routines(c, {});
  // disable has done this already, but on_destroy may have enabled the component again, and the
  // lists hold raw pointers.
  remove_from_lists(c);
  c.start_queued_ = false;
  c.destroyed_ = true;
  // A destroyed component's bound calls can never run; dropping them breaks the cycles a widget
  // and the controller it calls make through each other's references.
  for (const FieldDesc& f : c.info().record.fields)
    if (f.type->kind == Kind::Event) static_cast<Event*>(f.address(&c))->calls.clear();
}

// Children are destroyed before the object's own components, so on_destroy runs from the leaves
// up. With detach false the caller deals with the list that holds the object, as unload and the
// recursion here do; with true the object is erased from its parent or scene.
void World::destroy_now(GameObject& o, bool detach) {
  if (o.destroyed_) return;
  Ref<GameObject> keep = o.self();
  if (o.active_in_hierarchy_) {
    // on_disable before on_destroy, as when the object is switched off.
    o.active_self_ = false;
    // The whole tree gets on_disable here, before the first on_destroy of any object in it.
    refresh_tree(o, false);
  }
  for (std::size_t i = 0; i < o.children_.size(); ++i) destroy_now(*o.children_[i], false);
  for (std::size_t i = 0; i < o.components_.size(); ++i) destroy_component_now(*o.components_[i]);
  o.destroyed_ = true;
  if (detach) {
    if (o.parent_) {
      auto& sib = o.parent_->children_;
      sib.erase(std::remove(sib.begin(), sib.end(), keep), sib.end());
    } else if (o.scene_) {
      auto& roots = o.scene_->roots;
      roots.erase(std::remove(roots.begin(), roots.end(), keep), roots.end());
    }
  }
  // Break ownership cycles; Refs held elsewhere still read the (destroyed) object safely.
  for (auto& ch : o.children_) ch->parent_ = nullptr;
  o.children_.clear();
  o.components_.clear();
  o.parent_ = nullptr;
  o.scene_ = nullptr;
}

// Visits parents before children, inactive objects included, the active scene first. A false from
// f ends the whole walk, not just that branch.
void World::walk(const std::function<bool(GameObject&)>& f) {
  std::function<bool(GameObject&)> rec = [&](GameObject& g) {
    if (!f(g)) return false;
    for (std::size_t i = 0; i < g.children_.size(); ++i) {
      if (!rec(*g.children_[i])) return false;
    }
    return true;
  };
  for (Scene* s : {active_.get(), persistent_.get()}) {
    for (std::size_t i = 0; i < s->roots.size(); ++i) {
      if (!rec(*s->roots[i])) return;
    }
  }
}

// ---------------------------------------------------------------- per-frame lists

void World::add_to_lists(Component& c) {
  const ClassInfo& info = c.info();
  const bool wants[3] = {info.has_update, info.has_fixed_update, info.has_late_update};
  for (int k = 0; k < 3; ++k) {
    // A slot of 0 or more means listed, and the pending flag means waiting for merge_lists;
    // checking both keeps a component from being called twice a frame.
    if (!wants[k] || c.list_slot_[k] >= 0 || c.list_pending_[k]) continue;
    c.list_pending_[k] = true;
    pending_[k].push_back(&c);
  }
}

void World::remove_from_lists(Component& c) {
  for (int k = 0; k < 3; ++k) {
    if (c.list_slot_[k] >= 0) {
      // The slot is emptied, not erased, because run_list may be walking this list by index.
      // Removing B from [A, B, C] leaves [A, null, C]; merge_lists later packs it to [A, C] and
      // moves C's slot from 2 to 1.
      lists_[k][c.list_slot_[k]] = nullptr;
      c.list_slot_[k] = -1;
      list_dirty_[k] = true;
    }
    if (c.list_pending_[k]) {
      c.list_pending_[k] = false;
      auto& p = pending_[k];
      p.erase(std::remove(p.begin(), p.end(), &c), p.end());
    }
  }
}

void World::merge_lists() {
  for (int k = 0; k < 3; ++k) {
    auto& list = lists_[k];
    if (list_dirty_[k]) {
      std::size_t out = 0;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (Component* c = list[i]) {
          c->list_slot_[k] = static_cast<int32_t>(out);
          list[out++] = c;
        }
      }
      list.resize(out);
      list_dirty_[k] = false;
    }
    for (Component* c : pending_[k]) {
      if (!c->list_pending_[k]) continue;
      c->list_pending_[k] = false;
      c->list_slot_[k] = static_cast<int32_t>(list.size());
      list.push_back(c);
    }
    pending_[k].clear();
  }
}

void World::run_starts() {
  starting_.clear();
  // After the swap, components enabled by a start callback queue up in pending_start_ and start
  // next frame.
  starting_.swap(pending_start_);
  // Stable, so equal orders keep creation order; the common case (all 0) costs one pass.
  const auto order = [](const Ref<Component>& c) { return c.get()->info().start_order; };
  if (std::any_of(starting_.begin(), starting_.end(), [&](const auto& c) { return order(c) != 0; })) {
    std::stable_sort(starting_.begin(), starting_.end(),
                     [&](const auto& a, const auto& b) { return order(a) < order(b); });
  }
  for (auto& ref : starting_) {
    Component& c = *ref;
    if (c.destroyed_ || !c.start_queued_ || c.started_) continue;
    c.start_queued_ = false;
    c.started_ = true;
    guarded(&c, "start", [&] { c.start(); });
    if (c.enable_called_ && !c.destroyed_) add_to_lists(c);
  }
  starting_.clear();
  // Components started this frame join the lists now, so their first update is this frame.
  merge_lists();
}

template <World::ListKind K>
void World::run_list(const char* what) {
  auto& list = lists_[K];
  const std::size_t n = list.size();  // additions wait in pending_ until the next merge
  // Components live apart on the heap; fetching a few ahead hides most of the wait for them.
  constexpr std::size_t kAhead = 8;
  std::size_t i = 0;
  Component* c = nullptr;
  // One try around the loop, not one per call; after a failure the walk goes on with the next.
  while (i < n) {
    try {
      for (; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(list[i + kAhead]);
        c = list[i];
        // Also skips a component that an earlier call in this same walk switched off.
        if (!c) continue;
        if constexpr (K == kUpdate) c->update();
        if constexpr (K == kFixed) c->fixed_update();
        if constexpr (K == kLate) c->late_update();
      }
    } catch (const ConfigError& e) {
      report_failure(c, what, e.what(), true);
      // The exception jumped over the loop's own increment; without this one the same component
      // would be called and fail forever.
      ++i;
    } catch (const std::exception& e) {
      report_failure(c, what, e.what(), false);
      ++i;
    }
  }
}

std::size_t World::update_list_size() const { return lists_[kUpdate].size(); }

// ---------------------------------------------------------------- queue

void World::post(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  queue_.push_back(std::move(work));
}

void World::drain_queue() {
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    if (queue_.empty()) return;
    // Taking the batch out lets the work run without the lock. Work may therefore post more work,
    // which runs next frame, without deadlocking.
    queue_run_.swap(queue_);
  }
  for (auto& work : queue_run_) guarded(nullptr, "main-thread work", [&] { work(); });
  queue_run_.clear();
}

// ---------------------------------------------------------------- scenes

void World::request_load(std::string_view name) {
  if (!source_ || !source_->exists(name)) {
    log::error("load scene: there is no scene named \"" + std::string(name) + "\"");
    return;
  }
  // Only the latest name is kept, and the load itself waits for end_of_frame, so the callback
  // asking for it can finish in its own scene.
  pending_load_.assign(name);
}

Ref<SceneLoad> World::load_async(std::string_view name) {
  auto op = std::make_shared<AsyncLoad>();
  op->name.assign(name);
  op->asked_at = time_.now;
  if (!source_ || !source_->exists(name)) {
    log::error("load scene: there is no scene named \"" + op->name + "\"");
    // Even a refused request returns a handle, already done and failed, so a caller polling done()
    // does not wait forever.
    op->is_failed = op->is_done = true;
    return Ref<SceneLoad>(op);
  }
  op->build = source_->begin(name);
  if (!op->build) {
    op->is_failed = op->is_done = true;
    return Ref<SceneLoad>(op);
  }
  async_loads_.push_back(op);
  return Ref<SceneLoad>(op);
}

void World::unload(Scene& scene) {
  // Callbacks on the way out may make objects in the scene going away; they go too. The roots are
  // taken whole, not detached one by one (that is quadratic in their number).
  for (int round = 0; round < kMaxDestroyRounds && !scene.roots.empty(); ++round) {
    auto roots = std::move(scene.roots);
    scene.roots.clear();
    for (auto& r : roots) destroy_now(*r, false);
  }
  if (!scene.roots.empty()) {
    log::error("scene \"" + scene.name + "\": objects kept making new objects while it was unloaded");
    // The leftovers get no callbacks. replace_scene frees the scene next, so a root still held by
    // a Ref must not point to it.
    for (auto& r : scene.roots) r->scene_ = nullptr;
    scene.roots.clear();
  }
}

bool World::replace_scene(std::string_view name, std::vector<Ref<GameObject>> roots) {
  // The old scene's on_destroy calls run before anything in the new one awakes. The new roots are
  // built by now, so a failed build does not get this far and cannot cost the current scene.
  unload(*active_);
  active_ = std::make_unique<Scene>();
  active_->name.assign(name);
  scene_serial_ = ++g_scene_serial;
  install(roots, *active_, nullptr);
  log::info("scene \"" + active_->name + "\" loaded");
  return true;
}

bool World::load_now(std::string_view name) {
  if (!source_ || !source_->exists(name)) {
    log::error("load scene: there is no scene named \"" + std::string(name) + "\"");
    return false;
  }
  auto build = source_->begin(name);
  if (!build) return false;
  // The huge budget asks for the whole build in one step, where end_of_frame normally passes
  // load_budget_.
  build->step(1e9);
  if (build->failed()) {
    log::error("load scene \"" + std::string(name) + "\" failed; the current scene stays");
    return false;
  }
  return replace_scene(name, build->finish());
}

// ---------------------------------------------------------------- frame

void World::run_timed_destroys() {
  for (std::size_t i = 0; i < timed_destroys_.size();) {
    if (timed_destroys_[i].due <= time_.now) {
      TimedDestroy t = std::move(timed_destroys_[i]);
      // The last entry fills the gap and i stays put, so the moved entry is checked as well. Order
      // is not kept.
      timed_destroys_[i] = std::move(timed_destroys_.back());
      timed_destroys_.pop_back();
      if (t.object && !t.object->destroyed()) destroy_objects_.push_back(t.object);
      if (t.component && !t.component->destroyed()) destroy_components_.push_back(t.component);
    } else {
      ++i;
    }
  }
}

void World::end_of_frame() {
  // Each round takes the queues whole, and destroys requested by on_destroy form the next round of
  // the same frame. What is left after the last round waits for the next frame.
  for (int round = 0; round < kMaxDestroyRounds; ++round) {
    if (destroy_objects_.empty() && destroy_components_.empty()) break;
    destroying_objects_.swap(destroy_objects_);
    destroying_components_.swap(destroy_components_);
    for (auto& c : destroying_components_) {
      if (c->destroyed()) continue;
      Component& comp = *c;
      destroy_component_now(comp);
      auto& list = comp.object_->components_;
      list.erase(std::remove(list.begin(), list.end(), c), list.end());
    }
    for (auto& o : destroying_objects_) destroy_now(*o, true);
    destroying_objects_.clear();
    destroying_components_.clear();
  }

  for (std::size_t i = 0; i < async_loads_.size();) {
    // A copy, not a reference: awake calls in the new scene may start another load and make
    // async_loads_ reallocate.
    auto op = async_loads_[i];
    if (deterministic_loads_ && !op->waited_a_frame) {
      // The frame that asked for the load shows what it switched on (a loading panel) first.
      op->waited_a_frame = true;
      ++i;
      continue;
    }
    const auto began = std::chrono::steady_clock::now();
    op->built = op->build->step(deterministic_loads_ ? 1e9 : load_budget_);
    ++op->frames;
    if (op->build->failed()) {
      log::error("load scene \"" + op->name + "\" failed; the current scene stays");
      op->is_failed = op->is_done = true;
    } else if (op->built >= 1.0f) {
      replace_scene(op->name, op->build->finish());
      op->is_done = true;
    }
    op->build_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (op->is_done && !op->is_failed) {
      last_load_.name.assign(op->name);
      last_load_.asked_at = op->asked_at;
      last_load_.build_seconds = op->build_seconds;
      last_load_.frames = op->frames;
    }
    if (op->is_done) {
      async_loads_.erase(async_loads_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }

  if (!pending_load_.empty()) {
    std::string name;
    // Emptied before loading, so a load requested by the new scene's awake is kept for the next
    // frame. As this comes after the background loads, a requested scene replaces one that
    // finished in the same frame.
    name.swap(pending_load_);
    load_now(name);
  }
}

void World::frame(double unscaled_dt) {
  drain_queue();
  journal::begin_poll(unscaled_dt);
  if (present_ && !present_->poll()) quit_requested_ = true;
  journal::end_poll();
  // Input hooks get the raw frame time, while the frame hooks at the end get the clamped one.
  for (FrameHook hook : input_hooks()) hook(static_cast<float>(unscaled_dt));

  // A clock that stepped back (or a bad dt) counts as no time, never as negative time.
  time_.unscaled_delta = unscaled_dt > 0 ? static_cast<float>(std::min(unscaled_dt, 0.1)) : 0.0f;
  time_.delta = time_.unscaled_delta * time_.scale;
  time_.now += time_.delta;
  time_.realtime += time_.unscaled_delta;

  scheduler_.begin_frame();
  run_starts();

  time_.fixed_accumulator += time_.delta;
  int steps = 0;
  const float frame_delta = time_.delta;
  constexpr double kStepDue = mf::time::fixed_delta - 1e-7;  // float rounding must not lose a step
  // The remainder carries over: if the step were 0.02 s, a frame of 0.05 s would run two steps and
  // leave 0.01 s for the next frame.
  while (time_.fixed_accumulator >= kStepDue && steps < kMaxFixedSteps) {
    time_.in_fixed = true;
    // fixed_update sees the step length as the delta; the frame's own delta is put back after the
    // loop.
    time_.delta = mf::time::fixed_delta;
    run_list<kFixed>("fixed_update");
    if (physics_) {
      physics_->step(mf::time::fixed_delta);
      physics_->dispatch_contacts();
    }
    time_.fixed_accumulator -= mf::time::fixed_delta;
    ++steps;
  }
  // Past the cap the backlog is dropped, all of it: a step left over would run in a later frame, even
  // one at time scale 0.
  if (steps == kMaxFixedSteps && time_.fixed_accumulator >= kStepDue) time_.fixed_accumulator = 0;
  time_.in_fixed = false;
  time_.delta = frame_delta;

  run_list<kUpdate>("update");
  // Due calls come after every update and before late_update, so late_update sees what they
  // changed.
  scheduler_.run_due(time_.now, time_.realtime);
  run_timed_destroys();
  run_list<kLate>("late_update");

  if (present_) present_->render();
  // Destruction follows rendering, so an object destroyed during update is still in its scene for
  // late_update and this frame's picture.
  end_of_frame();
  input_state().end_frame();
  ++time_.frames;
  for (FrameHook hook : frame_hooks()) hook(time_.unscaled_delta);
}

void World::add_input_hook(FrameHook hook) {
  auto& hooks = input_hooks();
  // Adding the same hook again has no effect, so it is not called twice a frame.
  if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void World::add_frame_hook(FrameHook hook) {
  auto& hooks = frame_hooks();
  if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

}  // namespace mf::engine
