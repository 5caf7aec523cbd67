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

enum class WaitKind { None, NextFrame, Seconds, Realtime, Until };

struct Wait {
  WaitKind kind = WaitKind::NextFrame;
  double amount = 0;
  std::function<bool()> predicate;
};

inline Wait next_frame() { return {WaitKind::NextFrame, 0, {}}; }
inline Wait seconds(float s) { return {WaitKind::Seconds, s, {}}; }
inline Wait realtime(float s) { return {WaitKind::Realtime, s, {}}; }
inline Wait until(std::function<bool()> predicate) { return {WaitKind::Until, 0, std::move(predicate)}; }

class Routine {
 public:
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
  bool valid() const { return static_cast<bool>(h_); }

 private:
  Handle h_;
};

}  // namespace mf
