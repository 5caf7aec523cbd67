#pragma once
// The whole game state as JSON: scene, clocks, every object with its components' fields, statics.
#include <nlohmann/json.hpp>

namespace mf::app {

nlohmann::json dump_state();
// Writes dump_state() to file; false (after logging why) when it cannot.
bool write_state(const std::string& file);

}  // namespace mf::app
