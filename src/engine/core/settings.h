#pragma once
// Loading data/settings.json (the game reads it through platform/settings.h).
#include <string>

namespace mf::engine::settings {

// Replaces the settings with the file's; a missing or malformed file logs why and leaves them empty.
bool load(const std::string& file);
// Replaces the settings with JSON text (tests).
bool load_text(const std::string& text, const std::string& name);

}  // namespace mf::engine::settings
