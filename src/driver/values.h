#pragma once
// Script words as values: read into fields and out of them for checks and the state dump.
#include <nlohmann/json.hpp>
#include <string>

#include "driver/script_line.h"
#include "platform/registry.h"

namespace mf::app {

// A word as a JSON value: quoted text stays text; true, false, null, numbers and [..] / {..} JSON are
// parsed; anything else (an object path, a name) is text.
nlohmann::json word_value(const Word& word);

// Writes `value` into storage of `type` (references by object path in the loaded scenes).
// Returns "" or what is wrong.
std::string assign_value(const TypeDesc& type, void* storage, const nlohmann::json& value);
// The value in storage as JSON (references as object paths, assets by name).
nlohmann::json read_value(const TypeDesc& type, const void* storage);

// Equal, with numbers compared within 1e-4 and ints equal to floats of the same value.
bool same_value(const nlohmann::json& want, const nlohmann::json& got);

}  // namespace mf::app
