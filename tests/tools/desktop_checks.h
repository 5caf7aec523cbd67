#pragma once
// What the desktop check programs share: a check that prints its verdict and counts the failures,
// and a screenshot read back as RGBA pixels. Each program is one source file, which holds the
// image reader's implementation through this header.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace mf::desktop_checks {

inline int failures = 0;

inline void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

// The program's exit code: 0 when every check held.
inline int result() { return failures == 0 ? 0 : 1; }

// A PNG read as 8-bit RGBA; empty (px null, 0 x 0) when the file cannot be read.
struct Image {
  int w = 0, h = 0;
  unsigned char* px = nullptr;
  explicit Image(const std::string& file) { px = stbi_load(file.c_str(), &w, &h, nullptr, 4); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() { stbi_image_free(px); }
  const unsigned char* at(int x, int y) const {
    return px + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
  }
};

// The pixel is the colour within `tol` on each channel.
inline bool near(const unsigned char* p, int r, int g, int b, int tol = 6) {
  return std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol;
}

}  // namespace mf::desktop_checks
