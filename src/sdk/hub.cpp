/*
 * Runs delayed work on one background thread and keeps bounded logs of calls and events. Callers
 * queue a function through after(); the worker loop picks the earliest due entry and runs it
 * without holding the queue lock. The queue, the random generator and the logs each have their own
 * mutex, so recording a call does not wait for the queue. Full-screen playback goes through the
 * same queue, whether an overlay draws the advert or not.
 */
#include "sdk/hub.h"

#include <algorithm>
#include <cmath>

namespace mf::sdk::detail {

Hub::Hub(SandboxConfig config) : config_(std::move(config)), rng_(config_.seed) {
  automatic.store(config_.automatic);
  fill_rate.store(config_.fill_rate);
}

Hub::~Hub() { stop_worker(); }

void Hub::start_worker() {
  std::lock_guard lock(work_mutex_);
  if (worker_.joinable()) return;
  stopping_ = false;
  worker_ = std::thread([this] { worker_loop(); });
}

// Discards queued work, wakes the worker and waits for the function it may be running to finish.
// It can be called again, since a joined thread is no longer joinable.
void Hub::stop_worker() {
  {
    std::lock_guard lock(work_mutex_);
    stopping_ = true;
    work_.clear();
  }
  work_cv_.notify_all();
  // Joining from the worker itself would make the thread wait for its own end.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void Hub::after(double seconds, std::function<void()> fn) {
  const auto due =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(std::max(seconds, 0.0)));
  {
    std::lock_guard lock(work_mutex_);
    // Work offered after the stop is dropped, so a function still running cannot refill the queue.
    if (stopping_) return;
    work_.push_back({due, seq_++, std::move(fn)});
  }
  // The worker may be asleep until a later due time, so it must wake and choose again.
  work_cv_.notify_all();
}

void Hub::worker_loop() {
  std::unique_lock lock(work_mutex_);
  while (!stopping_) {
    if (work_.empty()) {
      // Looping back after the wait checks stopping_ and the queue again, which also covers a
      // wake-up without cause.
      work_cv_.wait(lock);
      continue;
    }
    // Equal due times fall back to the queue number, so the entry queued first runs first.
    auto next = std::min_element(work_.begin(), work_.end(), [](const Timed& a, const Timed& b) {
      return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    if (next->due > std::chrono::steady_clock::now()) {
      // A copy: the wait lets go of the lock, and new work may move the vector.
      const auto due = next->due;
      work_cv_.wait_until(lock, due);
      continue;
    }
    // The function is moved out and the lock released before the call, so fn can call after()
    // without deadlocking, and other threads can queue work meanwhile.
    auto fn = std::move(next->fn);
    work_.erase(next);
    lock.unlock();
    fn();
    lock.lock();
  }
}

double Hub::load_delay() {
  std::lock_guard lock(rng_mutex_);
  // Raising the upper bound to the lower one keeps the range valid: a minimum of 2 with a maximum
  // of 0.8 gives a delay of 2.
  std::uniform_real_distribution<double> d(config_.min_delay, std::max(config_.min_delay, config_.max_delay));
  return d(rng_);
}

bool Hub::fills() {
  std::lock_guard lock(rng_mutex_);
  // The draw lies from 0 up to but not including 1, so a rate of 0.25 accepts 0.1 and refuses 0.6.
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < fill_rate.load();
}

void Hub::on_worker(const std::function<void()>& fn) {
  // Because of the join, fn may capture the caller's locals by reference. The caller must not hold
  // a lock that fn needs, and an exception leaving fn would end the program.
  std::thread t(fn);
  t.join();
}

void Hub::record(std::string name, std::string unit, std::string position) {
  std::lock_guard lock(record_mutex_);
  calls_.push_back({std::move(name), std::move(unit), std::move(position)});
  // Once 4096 entries are kept, each new one pushes out the oldest.
  if (calls_.size() > kKeptRecords) calls_.pop_front();
}

std::vector<AdCall> Hub::calls() const {
  std::lock_guard lock(record_mutex_);
  return {calls_.begin(), calls_.end()};
}

void Hub::clear_calls() {
  std::lock_guard lock(record_mutex_);
  calls_.clear();
}

void Hub::add_event(const std::string& name) {
  std::lock_guard lock(record_mutex_);
  events_.push_back(name);
  if (events_.size() > kKeptRecords) events_.pop_front();
}

std::vector<std::string> Hub::events() const {
  std::lock_guard lock(record_mutex_);
  return {events_.begin(), events_.end()};
}

void Hub::clear_events() {
  std::lock_guard lock(record_mutex_);
  events_.clear();
}

void Hub::play(const FullscreenLook& look, std::function<void(bool watched)> ended) {
  // A weak pointer, so a callback kept by the overlay does not keep the hub alive; if the hub has
  // gone, the ending is dropped.
  std::weak_ptr<Hub> weak = weak_from_this();
  auto on_end = [weak, ended = std::move(ended)](bool watched) {
    if (auto hub = weak.lock()) hub->after(0, [ended, watched] { ended(watched); });
  };
  // When the overlay declines, a timer stands in for it and reports the advert as watched to the
  // end. Both ways pass through on_end, which queues `ended` on the worker.
  if (!overlay().present(look, on_end)) after(look.seconds, [ended = on_end] { ended(true); });
}

}  // namespace mf::sdk::detail
