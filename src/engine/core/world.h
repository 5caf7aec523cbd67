#pragma once
// The world: loaded scenes, the lifecycle of objects and components, the frame loop, the clocks,
// the scheduler and the main-thread queue. One per process; tests replace it with reset().
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/backends.h"
#include "engine/core/scheduler.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace mf::engine {

struct TimeState {
  float delta = 0;
  float unscaled_delta = 0;
  double now = 0;
  double realtime = 0;
  float scale = 1;
  uint64_t frames = 0;
  bool in_fixed = false;
  double fixed_accumulator = 0;
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Inline: every engine call from a component goes through here, many times a frame.
  static World& get() { return instance_ ? *instance_ : make(); }
  // Destroys every object and starts an empty world (keeps the registry and assets).
  static void reset();

  // ---- backends (not owned; null means none) ----
  void set_scene_source(SceneSource* source) { source_ = source; }
  SceneSource* scene_source() const { return source_; }
  void set_physics(PhysicsBackend* physics) { physics_ = physics; }
  void set_present(PresentBackend* present) { present_ = present; }

  // ---- scenes and objects ----
  Scene& active_scene() { return *active_; }
  Scene& persistent_scene() { return *persistent_; }
  // The active or the persistent scene: the ones searches and the walk see.
  bool holds_scene(const Scene* s) const { return s && (s == active_.get() || s == persistent_.get()); }
  Ref<GameObject> create_object(std::string name, GameObject* parent);
  // An inert object for the loader: no scene, no lifecycle until install().
  Ref<GameObject> create_detached(std::string name);
  // Parents a detached child (loader use, no lifecycle).
  void attach_detached(GameObject& parent, const Ref<GameObject>& child);
  Ref<Component> add_component(GameObject& object, const ClassInfo& cls);
  // Puts built objects into a scene (or under parent) and runs their awake / on_enable.
  void install(const std::vector<Ref<GameObject>>& roots, Scene& scene, GameObject* parent);
  // Drops an inert tree that will never be installed (breaks its ownership cycles).
  void discard(GameObject& object);

  void set_active(GameObject& object, bool active);
  void set_enabled(Component& component, bool enabled);
  void set_parent(GameObject& object, GameObject* parent, bool keep_world);
  void dont_destroy_on_load(GameObject& object);
  void destroy(const Ref<GameObject>& object, float delay);
  void destroy(const Ref<Component>& component, float delay);

  // Calls f on every object of the loaded scenes (active scene first), depth first.
  // Return false from f to stop.
  void walk(const std::function<bool(GameObject&)>& f);

  // ---- scheduling ----
  Scheduler& scheduler() { return scheduler_; }
  void post(std::function<void()> work);

  // ---- scenes by name ----
  const std::string& active_scene_name() const { return active_->name; }
  // Changes with every scene load and every new world; unique in the process.
  uint64_t scene_serial() const { return scene_serial_; }
  void request_load(std::string_view name);
  Ref<SceneLoad> load_async(std::string_view name);
  // Loads at once (outside a frame: start-up and tests). False when it cannot be built.
  bool load_now(std::string_view name);

  // Background loads build in slices of wall time, so how many frames one takes depends on the
  // machine. Headless runs want a script to see the same frames every time: with this set, a load
  // waits one frame, then builds whole at the end of the next.
  void set_deterministic_loads(bool on) { deterministic_loads_ = on; }
  // The wall time a background load builds for in one frame (at least one step of work is done).
  void set_load_budget(double seconds) { load_budget_ = seconds; }
  // How the last finished background load went (start-up figures): the scaled game time it was
  // asked for at, the wall time spent building it and the frames it took.
  struct LoadReport {
    std::string name;
    double asked_at = 0, build_seconds = 0;
    int frames = 0;
  };
  const LoadReport& last_background_load() const { return last_load_; }

  // ---- frame ----
  void frame(double unscaled_dt);
  TimeState& time() { return time_; }
  bool quit_requested() const { return quit_requested_; }
  void request_quit() { quit_requested_ = true; }

  std::size_t update_list_size() const;

  // Subsystems stepped once after every frame with its unscaled time (audio). Kept across reset().
  using FrameHook = void (*)(float unscaled_dt);
  static void add_frame_hook(FrameHook hook);
  // Stepped once a frame right after the input poll, before any update (panels' keys).
  static void add_input_hook(FrameHook hook);

 private:
  class AsyncLoad;
  static World& make();
  static inline World* instance_ = nullptr;
  enum ListKind { kUpdate = 0, kFixed = 1, kLate = 2 };

  void wake(Component& c);
  void enable(Component& c);
  void disable(Component& c);
  void refresh_tree(GameObject& o, bool parent_active);
  // Installing: sets activity over a new tree without callbacks, then wakes its active objects.
  void mark_active(GameObject& o, bool parent_active);
  void wake_tree(GameObject& o);
  void add_to_lists(Component& c);
  void remove_from_lists(Component& c);
  void merge_lists();
  void run_starts();
  template <ListKind K>
  void run_list(const char* what);
  void end_of_frame();
  void destroy_now(GameObject& o, bool detach);
  void destroy_component_now(Component& c);
  void finish_construction(GameObject& o, Scene* scene);
  // Destroys every object of the scene, and those its objects make on the way out.
  void unload(Scene& scene);
  bool replace_scene(std::string_view name, std::vector<Ref<GameObject>> roots);
  void run_timed_destroys();
  void drain_queue();

  std::unique_ptr<Scene> active_, persistent_;
  SceneSource* source_ = nullptr;
  PhysicsBackend* physics_ = nullptr;
  PresentBackend* present_ = nullptr;

  TimeState time_;
  uint64_t scene_serial_ = 0;
  Scheduler scheduler_;
  bool quit_requested_ = false;
  bool deterministic_loads_ = false;
  double load_budget_ = 0.004;  // of scene building per frame in a background load

  std::vector<Component*> lists_[3];
  std::vector<Component*> pending_[3];
  bool list_dirty_[3] = {false, false, false};
  std::vector<Ref<Component>> pending_start_, starting_;

  std::vector<Ref<GameObject>> destroy_objects_, destroying_objects_;
  std::vector<Ref<Component>> destroy_components_, destroying_components_;
  struct TimedDestroy {
    double due;
    Ref<GameObject> object;
    Ref<Component> component;
  };
  std::vector<TimedDestroy> timed_destroys_;

  std::string pending_load_;
  std::vector<std::shared_ptr<AsyncLoad>> async_loads_;
  LoadReport last_load_;

  std::mutex queue_mutex_;
  std::vector<std::function<void()>> queue_, queue_run_;
};

}  // namespace mf::engine
