#pragma once
// Compares a screenshot with a committed picture within a tolerance: software GL is reproducible
// but not bit for bit across driver versions, so a few stray pixels and small shifts in shade pass
// while a missing shadow or a moved edge does not. Needs stb_image (the caller defines its
// implementation). With MF_UPDATE_GOLDEN=1 in the environment a missing or differing golden picture
// is written from the shot instead (then look at it before committing it).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stb/stb_image.h>

namespace golden {

struct Result {
  bool ok = false;
  double mean = 0;       // mean absolute difference per channel, 0..255
  double share_off = 0;  // share of pixels with a channel off by more than `tolerance`
  std::string why;       // what went wrong, when not ok
};

inline Result compare(const std::string& shot, const std::string& golden, int tolerance = 24,
                      double max_share_off = 0.005, double max_mean = 2.0) {
  Result r;
  const char* update = std::getenv("MF_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::filesystem::copy_file(shot, golden, std::filesystem::copy_options::overwrite_existing);
    std::printf("golden picture written: %s\n", golden.c_str());
  }
  int w = 0, h = 0, gw = 0, gh = 0;
  unsigned char* a = stbi_load(shot.c_str(), &w, &h, nullptr, 4);
  unsigned char* b = stbi_load(golden.c_str(), &gw, &gh, nullptr, 4);
  if (!a || !b) {
    r.why = !a ? "the shot " + shot + " does not read" : "the golden picture " + golden + " does not read";
  } else if (w != gw || h != gh) {
    r.why = "the sizes differ";
  } else {
    const std::size_t n = std::size_t(w) * std::size_t(h);
    std::size_t off = 0;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      bool far = false;
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(int(a[i * 4 + std::size_t(c)]) - int(b[i * 4 + std::size_t(c)]));
        sum += d;
        far = far || d > tolerance;
      }
      off += far ? 1 : 0;
    }
    r.mean = sum / double(n * 3);
    r.share_off = double(off) / double(n);
    r.ok = r.share_off <= max_share_off && r.mean <= max_mean;
    if (!r.ok) r.why = "the pictures differ";
  }
  stbi_image_free(a);
  stbi_image_free(b);
  return r;
}

}  // namespace golden
