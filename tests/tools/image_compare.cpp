/*
 * Loads two image files as 8-bit RGB and reduces their difference to a mean per channel and a
 * share of outlying pixels, which images_match holds against the caller's limits. A failed load or
 * a size mismatch leaves a message in the result and no figures.
 */
#include "image_compare.h"

#include <cstdlib>

#include <stb/stb_image.h>

namespace mf::test {

ImageDiff compare_images(const std::string& got, const std::string& want) {
  ImageDiff d;
  int gw = 0, gh = 0, ww = 0, wh = 0;
  unsigned char* g = stbi_load(got.c_str(), &gw, &gh, nullptr, 3);
  unsigned char* w = stbi_load(want.c_str(), &ww, &wh, nullptr, 3);
  if (!g || !w) {
    d.what = std::string("cannot read ") + (!g ? got : want);
  } else if (gw != ww || gh != wh) {
    d.what = "sizes differ: " + std::to_string(gw) + "x" + std::to_string(gh) + " against " +
             std::to_string(ww) + "x" + std::to_string(wh);
  } else {
    d.loaded = true;
    const std::size_t pixels = std::size_t(gw) * std::size_t(gh);
    double sum = 0;
    std::size_t off = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
      int worst = 0;
      for (std::size_t c = 0; c < 3; ++c) {
        const int diff = std::abs(int(g[i * 3 + c]) - int(w[i * 3 + c]));
        sum += diff;
        worst = diff > worst ? diff : worst;
      }
      // A pixel counts once however many channels stray: differences of 33, 40 and 0 add one,
      // while a worst of exactly 32 adds none.
      off += worst > 32 ? 1 : 0;
    }
    d.mean = sum / double(pixels * 3);
    d.outliers = double(off) / double(pixels);
  }
  // Reached on every path, so a picture that did load is freed even when the other failed.
  stbi_image_free(g);
  stbi_image_free(w);
  return d;
}

bool images_match(const ImageDiff& d, double mean, double outliers) {
  return d.loaded && d.mean <= mean && d.outliers <= outliers;
}

}  // namespace mf::test
