#pragma once
// Components: the behaviour attached to scene objects. The engine calls, in this order:
// awake (object first active), on_enable, start (before the first frame step), then each frame
// fixed_update (per physics step), update, late_update; on_disable and on_destroy on the way out.
// Only classes that override update / fixed_update / late_update are on those per-frame lists.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ref.h"
#include "platform/registry.h"
#include "platform/routine.h"

namespace mf {

class GameObject;
class Transform;
struct Contact;

// Base of every component. Subclasses register with MF_CLASS / MF_REGISTER; add_component and the
// scene loader make them, and their object owns them.
class Component : public EngineObject, public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  ~Component() override = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // The registered class (MF_CLASS provides it) and its name.
  virtual const ClassInfo& info() const = 0;
  const std::string& class_name() const { return info().name; }

  // The object it is on (still readable after destruction), and its transform.
  GameObject& object() const { return *object_; }
  Ref<GameObject> object_ref() const;
  Transform& transform() const;
  // A T on the same object, or unset.
  template <class T>
  Ref<T> get_component() const;
  // This component as a T, or unset when it is not one.
  template <class T>
  Ref<T> self() {
    return Ref<T>(std::dynamic_pointer_cast<T>(shared_from_this()));
  }

  // Its own switch. Switching on an active object calls on_enable / on_disable; logged on a destroyed
  // component.
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  // Enabled and on an object that is active in the hierarchy.
  bool is_active_and_enabled() const;

  // Lifecycle, called by the engine.
  virtual void awake() {}
  virtual void on_enable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void fixed_update() {}
  virtual void late_update() {}
  virtual void on_disable() {}
  virtual void on_destroy() {}

  // Contacts, called after each physics step with the other side.
  virtual void on_trigger_enter(const Contact&) {}
  virtual void on_trigger_exit(const Contact&) {}
  virtual void on_collision_enter(const Contact&) {}
  virtual void on_collision_exit(const Contact&) {}

  // Calls the registered operation `op` after `delay` scaled seconds. Unknown names are logged.
  // Operations that take an argument, and NaN times, are refused (logged) as well.
  void invoke(std::string_view op, float delay);
  // Calls `op` after `delay`, then every `rate` scaled seconds, until cancelled.
  void invoke_repeating(std::string_view op, float delay, float rate);
  // Cancels the pending calls of `op`, or all of them.
  void cancel_invoke(std::string_view op);
  void cancel_invoke();
  // Whether a call of `op` (or any call) is pending; a one-shot call no longer is while it runs.
  bool is_invoking(std::string_view op) const;
  bool is_invoking() const;

  // Runs `routine` under `name` at once up to its first wait. Ignored (with a log line) on an
  // inactive object, as there it could never resume.
  void start_routine(std::string_view name, Routine routine);
  // Starts the registered routine of that name.
  void start_routine(std::string_view name);
  // Stops every routine started under `name`, or every routine of this component.
  void stop_routine(std::string_view name);
  void stop_all_routines();
  // Whether a routine started under `name` is still running.
  bool routine_running(std::string_view name) const;

 private:
  friend class engine::World;
  friend class engine::Scheduler;
  friend class GameObject;

  GameObject* object_ = nullptr;
  std::shared_ptr<GameObject> keep_object_;  // a component kept by a Ref keeps its object readable
  bool enabled_ = true;
  // Lifecycle state, owned by the engine.
  bool awoken_ = false;
  bool enable_called_ = false;
  bool started_ = false;
  bool start_queued_ = false;
  int32_t list_slot_[3] = {-1, -1, -1};  // index in the update, fixed and late lists
  bool list_pending_[3] = {false, false, false};
  std::vector<uint32_t> routine_ids_;
  std::vector<uint32_t> invoke_ids_;
};

}  // namespace mf

// Component::get_component is defined there, once GameObject is complete.
#include "platform/object.h"
