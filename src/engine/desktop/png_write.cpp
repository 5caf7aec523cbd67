/*
 * Checks that the buffer holds at least width times height four-byte pixels, then lets
 * stb_image_write, compiled here, encode them to the path.
 */
#include "engine/desktop/png_write.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace mf::engine::desktop {
bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  if (width <= 0 || height <= 0 || rgba.size() < std::size_t(width) * std::size_t(height) * 4) return false;
  return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}
}  // namespace mf::engine::desktop
