#pragma once
// Loading data/settings.json (the game reads it through platform/settings.h).
#include <string>

namespace mf::engine::settings {

// Replaces the settings with the file's; a missing or malformed file logs why and leaves them empty.
bool load(const std::string& file);
// Replaces the settings with JSON text (tests).
bool load_text(const std::string& text, const std::string& name);
// Sets one text setting ("ads.manager") for this run, as if the file said so (scenario scripts).
void set_text(const std::string& key, const std::string& value);

}  // namespace mf::engine::settings
