/*
 * Builds the log line for a failed operation: who, what, then the error.
 */
#include "engine/core/guard.h"

#include "platform/component.h"
#include "platform/object.h"

namespace mf::engine {

std::string describe(const Component& c) { return c.class_name() + " on " + c.object().path(); }

void report_failure(const Component* c, std::string_view what, const char* error, bool config_error) {
  // Failures outside a component arrive with null and are logged under "engine".
  std::string line = c ? describe(*c) : std::string("engine");
  line += ": ";
  line += what;
  line += config_error ? ": configuration error: " : ": failed: ";
  line += error;
  log::error(line);
}

}  // namespace mf::engine
