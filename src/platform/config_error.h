#pragma once
// A configuration error: scene data the operation needs is missing or wrong. The engine catches it
// at the boundary of the callback, handler or routine step, logs it, and the frame goes on.
#include <stdexcept>
#include <string>

namespace mf {

// Thrown by require, need and input::id, and by reaching through an unset Ref.
class ConfigError : public std::runtime_error {
 public:
  explicit ConfigError(const std::string& what) : std::runtime_error(what) {}
};

// Throws a ConfigError unless cond holds.
inline void require(bool cond, const std::string& what) {
  if (!cond) throw ConfigError(what);
}

}  // namespace mf
