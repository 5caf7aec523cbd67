/*
 * Turns a component's requests for delayed calls and routines into entries in the world's
 * scheduler. Requests are checked here first, and a bad one is logged and dropped, so the caller
 * gets no error back. Named and unnamed variants meet in the same scheduler calls, where an empty
 * name stands for the unnamed form.
 */
#include "platform/component.h"

#include <cmath>

#include "engine/core/guard.h"
#include "engine/core/world.h"
#include "platform/log.h"
#include "platform/object.h"

namespace mf {

using engine::World;

Ref<GameObject> Component::object_ref() const { return object_->self(); }
Transform& Component::transform() const { return object_->transform(); }

void Component::set_enabled(bool enabled) { World::get().set_enabled(*this, enabled); }

bool Component::is_active_and_enabled() const {
  return !destroyed() && enabled_ && object_->active_in_hierarchy();
}

// A negative rate marks a call that does not repeat.
void Component::invoke(std::string_view op, float delay) { invoke_repeating(op, delay, -1.0f); }

void Component::invoke_repeating(std::string_view op, float delay, float rate) {
  if (destroyed()) {
    log::error(str("invoke ", op, ": ", class_name(), " is destroyed"));
    return;
  }
  if (std::isnan(delay) || std::isnan(rate)) {
    // A NaN due time would break the ordering of every pending call.
    log::error(str(engine::describe(*this), ": invoke \"", op, "\": the delay or rate is not a number"));
    return;
  }
  const OpDesc* desc = info().op(op);
  if (!desc) {
    log::error(str(engine::describe(*this), ": invoke: no operation named \"", op, "\""));
    return;
  }
  if (desc->arg != ArgKind::None) {
    log::error(str(engine::describe(*this), ": invoke: \"", op, "\" takes an argument"));
    return;
  }
  World& w = World::get();
  // At now = 10, a delay of 2 is due at 12 and a delay of -3 is due at 10. Any negative rate is
  // passed as exactly -1.0, while 0 goes through unchanged.
  w.scheduler().add_invoke(*this, *desc, w.time().now + std::max(0.0f, delay), rate < 0 ? -1.0 : rate);
}

void Component::cancel_invoke(std::string_view op) {
  // Without this check an empty name would act like the overload without arguments, which hands
  // the scheduler an empty name.
  if (op.empty()) return;
  World::get().scheduler().cancel_invokes(*this, op);
}
void Component::cancel_invoke() { World::get().scheduler().cancel_invokes(*this, {}); }
bool Component::is_invoking(std::string_view op) const {
  return !op.empty() && World::get().scheduler().has_invoke(*this, op);
}
bool Component::is_invoking() const { return World::get().scheduler().has_invoke(*this, {}); }

void Component::start_routine(std::string_view name, Routine routine) {
  if (!routine.valid()) return;
  // Only the object's activity counts here: a disabled component on an active object can still
  // start a routine.
  if (destroyed() || !object_->active_in_hierarchy()) {
    log::error(str(engine::describe(*this), ": routine \"", name, "\" not started: the object is inactive"));
    return;
  }
  World& w = World::get();
  w.scheduler().start_routine(*this, name, routine.release(), w.time().now, w.time().realtime);
}

void Component::start_routine(std::string_view name) {
  const RoutineDesc* desc = info().routine(name);
  if (!desc) {
    log::error(str(engine::describe(*this), ": no routine named \"", name, "\""));
    return;
  }
  Routine r;
  // Creating the routine may throw. guarded() then logs the exception under the routine's name and
  // nothing is started.
  if (!engine::guarded(this, name, [&] { r = desc->make(*this); })) return;
  start_routine(name, std::move(r));
}

void Component::stop_routine(std::string_view name) {
  if (!name.empty()) World::get().scheduler().stop_routines(*this, name);
}
void Component::stop_all_routines() { World::get().scheduler().stop_routines(*this, {}); }
bool Component::routine_running(std::string_view name) const {
  return World::get().scheduler().routine_running(*this, name);
}

}  // namespace mf
