/*
 * Sends each log line to the registered sinks, to stderr and, if a path is set, to a size-limited
 * file. One State, guarded by its mutex, holds the filters, the sinks and the open file. The level
 * filter applies only to stderr and the file; sinks see every line. When the file reaches its
 * limit, rotate moves it aside and logging goes on in a fresh one.
 */
#include "platform/log.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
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
  std::string path;
  std::size_t max_bytes = kMaxLogFileBytes;
  std::size_t written = 0;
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
// Opens for appending and starts the count from the size already on disk, so the limit spans
// several runs. Needs the mutex held, as does rotate.
void open_file(State& s) {
  s.file.open(s.path, std::ios::app);
  if (!s.file) std::fprintf(stderr, "error: cannot open log file %s\n", s.path.c_str());
  std::error_code ec;
  const auto size = std::filesystem::file_size(s.path, ec);
  s.written = ec ? 0 : static_cast<std::size_t>(size);
}

void rotate(State& s) {
  s.file.close();
  std::error_code ec;
  // rename replaces an earlier ".1", so at most one old file is kept.
  std::filesystem::rename(s.path, s.path + ".1", ec);
  if (ec)
    std::fprintf(stderr, "error: cannot move log file %s aside: %s\n", s.path.c_str(), ec.message().c_str());
  // Without the move the file is cut short instead, so it never grows past the limit.
  s.file.open(s.path, ec ? std::ios::trunc : std::ios::app);
  s.written = 0;
}
}  // namespace

void write(LogLevel level, std::string_view line) {
  State& s = state();
  // Any thread may log (ad and analytics callbacks); lines never interleave.
  std::lock_guard<std::mutex> lock(s.mutex);
  // Sinks run under the mutex, which is not recursive: a sink must not log or call another
  // function of this namespace.
  for (auto& [id, sink] : s.sinks) sink(level, line);
  if (level < s.min && !s.verbose) return;
  std::fprintf(stderr, "%s%.*s\n", prefix(level), static_cast<int>(line.size()), line.data());
  if (s.file.is_open()) {
    s.file << prefix(level) << line << '\n';
    s.file.flush();
    // Counts what was written: "warning: " (9) plus a 5-character line plus the newline gives 15.
    s.written += std::strlen(prefix(level)) + line.size() + 1;
    if (s.written >= s.max_bytes) rotate(s);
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

void set_file(const std::string& path, std::size_t max_bytes) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.file.is_open()) s.file.close();
  s.path = path;
  // 0 selects the default limit; an empty path ends file logging.
  s.max_bytes = max_bytes > 0 ? max_bytes : kMaxLogFileBytes;
  if (!path.empty()) {
    open_file(s);
    if (s.written >= s.max_bytes) rotate(s);
  }
}

}  // namespace mf::log
