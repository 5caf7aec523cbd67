#pragma once
// Compares a drawn frame with a golden picture within a tolerance: software GL rounds a little
// differently from build to build, so a pixel may stray by `pixel_tolerance` levels and a small
// share of pixels may stray further.
#include <cstdint>
#include <cstdlib>
#include <string>

namespace mf::test {

struct ImageDiff {
  bool same_size = false;
  double mean = 0;     // mean absolute difference per channel, in levels of 255
  double outside = 0;  // share of pixels with a channel off by more than the pixel tolerance
};

inline ImageDiff compare_rgba(const uint8_t* a, int aw, int ah, const uint8_t* b, int bw, int bh,
                              int pixel_tolerance) {
  ImageDiff d;
  d.same_size = aw == bw && ah == bh && aw > 0 && ah > 0;
  if (!d.same_size) return d;
  const std::size_t n = std::size_t(aw) * std::size_t(ah);
  double sum = 0;
  std::size_t off = 0;
  for (std::size_t p = 0; p < n; ++p) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const int diff = std::abs(int(a[p * 4 + std::size_t(c)]) - int(b[p * 4 + std::size_t(c)]));
      sum += diff;
      worst = diff > worst ? diff : worst;
    }
    off += worst > pixel_tolerance ? 1 : 0;
  }
  d.mean = sum / double(n * 3);
  d.outside = double(off) / double(n);
  return d;
}

inline bool close_enough(const ImageDiff& d, double max_mean, double max_outside) {
  return d.same_size && d.mean <= max_mean && d.outside <= max_outside;
}

inline std::string describe(const ImageDiff& d) {
  if (!d.same_size) return "the sizes differ";
  return "mean difference " + std::to_string(d.mean) + " levels, " + std::to_string(d.outside * 100) +
         " % of pixels off";
}

}  // namespace mf::test
