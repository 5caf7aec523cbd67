#include "platform/log.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

namespace mf::log {

namespace {
struct State {
  std::mutex mutex;
#ifdef NDEBUG
  LogLevel min = LogLevel::Error;
#else
  LogLevel min = LogLevel::Info;
#endif
  bool verbose = false;
  std::vector<std::pair<int, Sink>> sinks;
  int next_id = 1;
  std::ofstream file;
};
State& state() {
  static State s;
  return s;
}
const char* prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "debug: ";
    case LogLevel::Info:
      return "";
    case LogLevel::Warning:
      return "warning: ";
    case LogLevel::Error:
      return "error: ";
  }
  return "";
}
}  // namespace

void write(LogLevel level, std::string_view line) {
  State& s = state();
  // Any thread may log (ad and analytics callbacks); lines never interleave.
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto& [id, sink] : s.sinks) sink(level, line);
  if (level < s.min && !s.verbose) return;
  std::fprintf(stderr, "%s%.*s\n", prefix(level), static_cast<int>(line.size()), line.data());
  if (s.file.is_open()) {
    s.file << prefix(level) << line << '\n';
    s.file.flush();
  }
}

void set_min_level(LogLevel level) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().min = level;
}

void set_verbose(bool on) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().verbose = on;
}

LogLevel min_level() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().min;
}

int add_sink(Sink sink) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  int id = s.next_id++;
  s.sinks.emplace_back(id, std::move(sink));
  return id;
}

void remove_sink(int id) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::erase_if(s.sinks, [id](const auto& p) { return p.first == id; });
}

void set_file(const std::string& path) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.file.is_open()) s.file.close();
  if (!path.empty()) {
    s.file.open(path, std::ios::app);
    if (!s.file) std::fprintf(stderr, "error: cannot open log file %s\n", path.c_str());
  }
}

}  // namespace mf::log
