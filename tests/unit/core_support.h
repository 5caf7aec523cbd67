#pragma once
// Shared pieces of the engine core tests: a log recorder, a journal of callbacks, a component that
// writes every callback to it, and a fixture that starts each test from an empty world.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/world.h"
#include "platform/component.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/time.h"

namespace mf::test {

class LogCapture {
 public:
  LogCapture() {
    id_ = log::add_sink([this](LogLevel level, std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(level, std::string(line));
    });
  }
  ~LogCapture() { log::remove_sink(id_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> errors() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [level, line] : lines_)
      if (level == LogLevel::Error) out.push_back(line);
    return out;
  }
  // Error lines containing text.
  int count(std::string_view text) const {
    int n = 0;
    for (const auto& line : errors())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  int id_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::pair<LogLevel, std::string>> lines_;
};

// Callbacks seen, in order, as "object.callback".
inline std::vector<std::string>& journal() {
  static std::vector<std::string> j;
  return j;
}
inline void note(std::string entry) { journal().push_back(std::move(entry)); }
// The journal so far, emptied.
inline std::vector<std::string> take_journal() { return std::exchange(journal(), {}); }

inline void run_frames(int n, double dt = 1.0 / 60) {
  for (int i = 0; i < n; ++i) engine::World::get().frame(dt);
}

// Writes each lifecycle callback to the journal, then calls the hook (tests act mid-frame there).
class Probe : public Component {
  MF_CLASS(Probe)
 public:
  using Hook = std::function<void(Probe&, std::string_view)>;
  static Hook& hook() {
    static Hook h;
    return h;
  }

  void awake() override { seen("awake"); }
  void on_enable() override { seen("on_enable"); }
  void start() override { seen("start"); }
  void fixed_update() override { seen("fixed_update"); }
  void update() override { seen("update"); }
  void late_update() override { seen("late_update"); }
  void on_disable() override { seen("on_disable"); }
  void on_destroy() override { seen("on_destroy"); }

 private:
  void seen(const char* what) {
    note(object().name() + "." + what);
    if (hook()) hook()(*this, what);
  }
};
inline void Probe::describe(ClassBuilder<Probe>&) {}

// An object named `name` with a Probe, at the root or under parent.
inline Ref<GameObject> probed(const std::string& name, const Ref<GameObject>& parent = {}) {
  auto o = GameObject::create(name, parent);
  o->add_component<Probe>();
  return o;
}

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::World::reset();
    journal().clear();
    Probe::hook() = nullptr;
  }
  void TearDown() override {
    Probe::hook() = nullptr;
    engine::World::reset();
    journal().clear();
  }
  engine::World& world() { return engine::World::get(); }
  LogCapture log_;
};

}  // namespace mf::test
