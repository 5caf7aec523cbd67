/*
 * Runs delayed and repeating component calls and steps coroutine routines once their wait is over.
 * Records live in reusable slots; the waiting queues hold a slot id and its generation, so a
 * cancel bumps the generation and the stale entry is dropped when its turn comes. Call begin_frame
 * before run_due in a frame, as it releases the next-frame waiters that run_due resumes. While
 * run_due walks, new timed waits collect in the _later_ lists, so a zero wait cannot keep one
 * frame going for ever.
 */
#include "engine/core/scheduler.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/core/guard.h"
#include "platform/component.h"

namespace mf::engine {

namespace {
// Repeating calls faster than this fire at most once a frame instead of catching up.
constexpr double kMinCatchUpRate = 1e-3;
}  // namespace

Scheduler::Scheduler() {
  next_frame_.reserve(256);
  next_frame_ready_.reserve(256);
  next_frame_run_.reserve(256);
  invoke_heap_.reserve(256);
  scaled_heap_.reserve(256);
  real_heap_.reserve(64);
}

Scheduler::~Scheduler() { clear(); }

void Scheduler::clear() {
  for (auto& r : routines_) {
    // A coroutine handle does not free its frame by itself, so it must be destroyed before its
    // record is reset.
    if (r.h) r.h.destroy();
    r = RoutineRec{};
  }
  routines_.clear();
  free_routines_.clear();
  invokes_.clear();
  free_invokes_.clear();
  invoke_heap_.clear();
  scaled_heap_.clear();
  real_heap_.clear();
  next_frame_.clear();
  next_frame_ready_.clear();
  until_.clear();
  invoke_later_.clear();
  scaled_later_.clear();
  real_later_.clear();
  live_invokes_ = live_routines_ = 0;
}

void Scheduler::push(std::vector<Entry>& heap, double due, uint32_t id, uint32_t gen) {
  heap.push_back({due, seq_++, id, gen});
  std::push_heap(heap.begin(), heap.end(), Later{});
}

// Reuses a freed slot if there is one, generation included; that number must live on, or an old
// heap entry could match the new call. Growing the pool can move records, so take references after
// this call.
uint32_t Scheduler::alloc_invoke() {
  if (!free_invokes_.empty()) {
    uint32_t id = free_invokes_.back();
    free_invokes_.pop_back();
    return id;
  }
  invokes_.emplace_back();
  return static_cast<uint32_t>(invokes_.size() - 1);
}

uint32_t Scheduler::alloc_routine() {
  if (!free_routines_.empty()) {
    uint32_t id = free_routines_.back();
    free_routines_.pop_back();
    return id;
  }
  routines_.emplace_back();
  return static_cast<uint32_t>(routines_.size() - 1);
}

void Scheduler::add_invoke(Component& owner, const OpDesc& op, double due, double rate) {
  uint32_t id = alloc_invoke();
  InvokeRec& r = invokes_[id];
  r.owner = &owner;
  r.op = &op;
  r.due = due;
  // A negative rate marks a one-shot call; 0 or more repeats.
  r.rate = rate;
  r.live = true;
  ++live_invokes_;
  owner.invoke_ids_.push_back(id);
  if (walking_) {
    invoke_later_.push_back({due, seq_++, id, r.gen});
  } else {
    push(invoke_heap_, due, id, r.gen);
  }
}

void Scheduler::cancel_invokes(Component& owner, std::string_view op) {
  auto& ids = owner.invoke_ids_;
  for (auto it = ids.begin(); it != ids.end();) {
    InvokeRec& r = invokes_[*it];
    if (op.empty() || r.op->name == op) {
      r.live = false;
      // The heap entry stays behind; the new generation makes run_due skip it, even after the slot
      // is reused.
      ++r.gen;
      --live_invokes_;
      free_invokes_.push_back(*it);
      it = ids.erase(it);
    } else {
      ++it;
    }
  }
}

bool Scheduler::has_invoke(const Component& owner, std::string_view op) const {
  for (uint32_t id : owner.invoke_ids_) {
    if (op.empty() || invokes_[id].op->name == op) return true;
  }
  return false;
}

// Takes over the handle and runs the first step at once, before returning. The id goes into the
// owner's list first, so the routine can already be found and stopped during that step.
void Scheduler::start_routine(Component& owner, std::string_view name, Routine::Handle h, double scaled_now,
                              double real_now) {
  uint32_t id = alloc_routine();
  RoutineRec& r = routines_[id];
  r.owner = &owner;
  r.name.assign(name);
  r.h = h;
  r.live = true;
  ++live_routines_;
  owner.routine_ids_.push_back(id);
  resume(id, scaled_now, real_now);
}

void Scheduler::kill_routine(uint32_t id) {
  RoutineRec& r = routines_[id];
  // Stops a second kill, which would otherwise free the slot twice.
  if (!r.live) return;
  r.live = false;
  ++r.gen;
  --live_routines_;
  auto& ids = r.owner->routine_ids_;
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
  // A routine that stops itself is destroyed once its step returns.
  if (!r.running) free_routine(id);
}

void Scheduler::free_routine(uint32_t id) {
  RoutineRec& r = routines_[id];
  if (r.h) r.h.destroy();
  r.h = {};
  r.owner = nullptr;
  r.name.clear();
  free_routines_.push_back(id);
}

void Scheduler::stop_routines(Component& owner, std::string_view name) {
  // Copy: kill_routine edits the owner's list.
  auto ids = owner.routine_ids_;
  for (uint32_t id : ids) {
    if (name.empty() || routines_[id].name == name) kill_routine(id);
  }
}

bool Scheduler::routine_running(const Component& owner, std::string_view name) const {
  for (uint32_t id : owner.routine_ids_) {
    // Unlike in has_invoke, an empty name is no wildcard here.
    if (routines_[id].name == name) return true;
  }
  return false;
}

void Scheduler::resume(uint32_t id, double scaled_now, double real_now) {
  {
    RoutineRec& r = routines_[id];
    r.running = true;
    // Copied out because the step may start routines and so move the records; r must not be used
    // after h.resume().
    Routine::Handle h = r.h;
    Component* owner = r.owner;
    h.resume();
    RoutineRec& after = routines_[id];  // the pool may have grown during the step
    after.running = false;
    // Stopped during its own step: kill_routine left the freeing to this point. The check comes
    // first, so a stopped routine is neither reported nor parked again.
    if (!after.live) {
      free_routine(id);
      return;
    }
    if (auto err = h.promise().error) {
      h.promise().error = nullptr;
      guarded(owner, "routine " + after.name, [&] { std::rethrow_exception(err); });
      kill_routine(id);
      return;
    }
    if (h.done()) {
      kill_routine(id);
      return;
    }
  }
  park(id, scaled_now, real_now);
}

// Queues the routine by what its last step asked for. Seconds follows the scaled clock, Realtime
// the real one: a wait of 0.5 at time 10 falls due at 10.5.
void Scheduler::park(uint32_t id, double scaled_now, double real_now) {
  RoutineRec& r = routines_[id];
  Wait& w = r.h.promise().wait;
  if ((w.kind == WaitKind::Seconds || w.kind == WaitKind::Realtime) && std::isnan(w.amount)) {
    // A NaN due time would break the ordering of every waiting routine.
    log::error(describe(*r.owner) + ": routine " + r.name +
               ": waits a time that is not a number; resumes next frame");
    w.kind = WaitKind::NextFrame;
  }
  switch (w.kind) {
    case WaitKind::Seconds:
      if (walking_) {
        scaled_later_.push_back({scaled_now + w.amount, seq_++, id, r.gen});
      } else {
        push(scaled_heap_, scaled_now + w.amount, id, r.gen);
      }
      break;
    case WaitKind::Realtime:
      if (walking_) {
        real_later_.push_back({real_now + w.amount, seq_++, id, r.gen});
      } else {
        push(real_heap_, real_now + w.amount, id, r.gen);
      }
      break;
    case WaitKind::Until:
      until_.push_back({id, r.gen});
      break;
    case WaitKind::None:
    case WaitKind::NextFrame:
      next_frame_.push_back({id, r.gen});
      break;
  }
}

void Scheduler::begin_frame() {
  if (next_frame_ready_.empty()) {
    next_frame_ready_.swap(next_frame_);
  } else {
    // The last batch has not run yet: the new one goes behind it, so no waiter is lost and older
    // ones resume first.
    next_frame_ready_.insert(next_frame_ready_.end(), next_frame_.begin(), next_frame_.end());
    next_frame_.clear();
  }
}

void Scheduler::run_due(double scaled_now, double real_now) {
  walking_ = true;

  while (!invoke_heap_.empty() && invoke_heap_.front().due <= scaled_now) {
    std::pop_heap(invoke_heap_.begin(), invoke_heap_.end(), Later{});
    Entry e = invoke_heap_.back();
    invoke_heap_.pop_back();
    InvokeRec& r = invokes_[e.id];
    if (!r.live || r.gen != e.gen) continue;
    // Read before the call, which may add calls and move the record.
    Component* owner = r.owner;
    const OpDesc* op = r.op;
    bool repeating = r.rate >= 0;
    if (!repeating) {
      // One-shot: gone before it runs, so is_invoking reads false inside the call.
      r.live = false;
      ++r.gen;
      --live_invokes_;
      free_invokes_.push_back(e.id);
      auto& ids = owner->invoke_ids_;
      ids.erase(std::remove(ids.begin(), ids.end(), e.id), ids.end());
    }
    guarded(owner, op->name, [&] { op->call(*owner, OpArg{}); });
    if (repeating) {
      InvokeRec& again = invokes_[e.id];
      // The call may have cancelled itself, and its slot may even serve a new call by now.
      if (again.live && again.gen == e.gen) {
        // Counts from the planned time, not from now, so late frames cause no drift. With rate
        // 0.1, due 1.0 and now 1.25 it fires for 1.0, 1.1 and 1.2 in this frame and is next due at
        // 1.3.
        again.due = e.due + std::max(again.rate, 0.0);
        if (again.due <= scaled_now && again.rate >= kMinCatchUpRate) {
          push(invoke_heap_, again.due, e.id, e.gen);
        } else {
          // Too fast to catch up: missed turns are dropped and the call falls due again in the
          // next run_due.
          if (again.due <= scaled_now) again.due = scaled_now;
          invoke_later_.push_back({again.due, seq_++, e.id, e.gen});
        }
      }
    }
  }

  auto run_heap = [&](std::vector<Entry>& heap, double now) {
    while (!heap.empty() && heap.front().due <= now) {
      std::pop_heap(heap.begin(), heap.end(), Later{});
      Entry e = heap.back();
      heap.pop_back();
      // resume parks timed waits in the _later_ lists while walking_ is set, so this heap only
      // shrinks during the loop.
      if (routines_[e.id].live && routines_[e.id].gen == e.gen) resume(e.id, scaled_now, real_now);
    }
  };
  run_heap(scaled_heap_, scaled_now);
  run_heap(real_heap_, real_now);

  next_frame_run_.clear();
  // Swapped into a list of its own, so steps can queue new waits without disturbing this loop.
  next_frame_run_.swap(next_frame_ready_);
  for (const Ticket& t : next_frame_run_) {
    if (routines_[t.id].live && routines_[t.id].gen == t.gen) resume(t.id, scaled_now, real_now);
  }

  until_run_.clear();
  // Waits parked by the steps above are in until_ already and are tested in this frame; those
  // added from here on are left for the next run_due.
  until_run_.swap(until_);
  for (const Ticket& t : until_run_) {
    if (!routines_[t.id].live || routines_[t.id].gen != t.gen) continue;
    Routine::Handle h = routines_[t.id].h;
    Component* owner = routines_[t.id].owner;
    // Running while its predicate runs: a predicate that stops its own routine must not free it.
    routines_[t.id].running = true;
    bool ready = false;
    std::exception_ptr error;
    try {
      ready = h.promise().wait.predicate();
    } catch (...) {
      error = std::current_exception();
    }
    // Fetched again, since the predicate may have started routines and moved the records.
    RoutineRec& r = routines_[t.id];
    r.running = false;
    // The predicate stopped its own routine; the freeing that kill_routine put off happens here.
    if (!r.live) {
      free_routine(t.id);
      continue;
    }
    if (error) {
      guarded(owner, "routine " + r.name, [&] { std::rethrow_exception(error); });
      kill_routine(t.id);
      continue;
    }
    if (ready) {
      resume(t.id, scaled_now, real_now);
    } else {
      until_.push_back(t);
    }
  }

  // From here new timed entries go straight to the heaps again. The collected ones move over in
  // list order and get new sequence numbers, which keeps their order of arrival.
  walking_ = false;
  for (const Entry& e : invoke_later_) push(invoke_heap_, e.due, e.id, e.gen);
  for (const Entry& e : scaled_later_) push(scaled_heap_, e.due, e.id, e.gen);
  for (const Entry& e : real_later_) push(real_heap_, e.due, e.id, e.gen);
  invoke_later_.clear();
  scaled_later_.clear();
  real_later_.clear();
}

}  // namespace mf::engine
