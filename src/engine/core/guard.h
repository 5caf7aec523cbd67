#pragma once
// The boundary where configuration errors stop: one operation fails, logged, the frame goes on.
#include <exception>
#include <string>
#include <string_view>

#include "platform/config_error.h"
#include "platform/log.h"

namespace mf {
class Component;
}

namespace mf::engine {

// "GameManager on /Level/Manager".
std::string describe(const Component& c);

void report_failure(const Component* c, std::string_view what, const char* error, bool config_error);

// Runs f; a ConfigError (or any other exception) is logged with the component and the operation.
template <class F>
bool guarded(const Component* c, std::string_view what, F&& f) {
  try {
    f();
    return true;
  } catch (const ConfigError& e) {
    report_failure(c, what, e.what(), true);
  } catch (const std::exception& e) {
    report_failure(c, what, e.what(), false);
  }
  return false;
}

}  // namespace mf::engine
