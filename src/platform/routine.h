#pragma once
// Routines: work that waits across frames, written as C++20 coroutines returning Routine.
//   Routine Blink() { while (true) { flip(); co_await seconds(0.5f); } }
// Waits: seconds (scaled time, held while the time scale is 0), realtime (real seconds),
// next_frame, until(predicate, checked once a frame). A routine belongs to a component and stops
// when that component's object is deactivated or destroyed, or by stop_routine / stop_all_routines.
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace mf {

// What a routine waits for; None resumes next frame, as NextFrame does.
enum class WaitKind { None, NextFrame, Seconds, Realtime, Until };

// The wait a routine hands the scheduler with co_await; build one with the helpers below.
struct Wait {
  WaitKind kind = WaitKind::NextFrame;
  double amount = 0;                // seconds, for Seconds and Realtime
  std::function<bool()> predicate;  // Until: resumes once it returns true
};

// Waiting routines resume after every update and before late_update. A NaN time resumes next frame
// (logged); a predicate that throws stops its routine (logged).
inline Wait next_frame() { return {WaitKind::NextFrame, 0, {}}; }
inline Wait seconds(float s) { return {WaitKind::Seconds, s, {}}; }
inline Wait realtime(float s) { return {WaitKind::Realtime, s, {}}; }
inline Wait until(std::function<bool()> predicate) { return {WaitKind::Until, 0, std::move(predicate)}; }

// A coroutine not yet started. It owns the coroutine until release(); destroying it unstarted
// destroys the coroutine too.
class Routine {
 public:
  // The coroutine machinery: co_await takes only a Wait, kept here for the scheduler; an exception
  // that escapes the routine is kept in `error`, and the scheduler logs it and stops the routine.
  struct promise_type {
    Wait wait;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    // Suspended at creation; the scheduler runs it to its first wait when it is started.
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    struct Awaiter {
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<>) const noexcept {}
      void await_resume() const noexcept {}
    };
    Awaiter await_transform(Wait w) {
      wait = std::move(w);
      return {};
    }
  };
  using Handle = std::coroutine_handle<promise_type>;

  // Empty (not valid); or owning h.
  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }

  // Hands the coroutine over to the scheduler.
  Handle release() { return std::exchange(h_, {}); }
  // Holds a coroutine: not empty and not yet released.
  bool valid() const { return static_cast<bool>(h_); }

 private:
  Handle h_;
};

}  // namespace mf
