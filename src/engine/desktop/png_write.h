#pragma once
// Writes top-down RGBA8 pixels as a PNG file.
#include <cstdint>
#include <string>
#include <vector>

namespace mf::engine::desktop {
bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
}
