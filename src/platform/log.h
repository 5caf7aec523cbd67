#pragma once
// The engine log: stderr and a file in the data directory. Release builds keep only errors.
#include <cstddef>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace mf {

// Rising severity: stderr shows "debug: ", no prefix, "warning: " and "error: ".
enum class LogLevel { Debug, Info, Warning, Error };

namespace log {

// Writes one line at the given level to every sink.
// Any thread may log; lines never interleave.
void write(LogLevel level, std::string_view line);

inline void debug(std::string_view line) { write(LogLevel::Debug, line); }
inline void info(std::string_view line) { write(LogLevel::Info, line); }
inline void warn(std::string_view line) { write(LogLevel::Warning, line); }
inline void error(std::string_view line) { write(LogLevel::Error, line); }

// Lowest level that reaches stderr and the file (release builds default to Error).
// Debug builds default to Info.
void set_min_level(LogLevel level);
LogLevel min_level();

// Every level reaches stderr and the file whatever the minimum (-v); the game's own settings
// (the ad manager's quiet release logs) move the minimum but cannot silence a verbose run.
void set_verbose(bool on);

// Extra sink that sees every line at every level (the scenario driver records them). Returns an id.
using Sink = std::function<void(LogLevel, std::string_view)>;
// Sinks run under the log's lock: one must not log itself.
int add_sink(Sink sink);
void remove_sink(int id);

// Opens (appends to) a log file; an empty path closes it. A file that reaches `max_bytes` is moved
// to PATH.1 (replacing an older one) and started again, so a long run keeps at most twice that.
constexpr std::size_t kMaxLogFileBytes = 4u << 20;
void set_file(const std::string& path, std::size_t max_bytes = kMaxLogFileBytes);

}  // namespace log

// Builds a string from streamable parts: str("hit ", 3, " at ", 1.5f).
template <class... A>
std::string str(const A&... parts) {
  std::ostringstream out;
  (out << ... << parts);
  return out.str();
}

}  // namespace mf
