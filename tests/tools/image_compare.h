#pragma once
// Compares a picture with a committed one within a tolerance: software GL gives the same pixels on
// the same driver, and nearly the same across versions of it.
#include <string>

namespace mf::test {

struct ImageDiff {
  bool loaded = false;  // both files read, same size
  double mean = 0;      // mean absolute difference per channel, 0..255
  double outliers = 0;  // share of pixels with a channel more than 32 off
  std::string what;     // why the files could not be compared
};

ImageDiff compare_images(const std::string& got, const std::string& want);
// Within tolerance: a mean difference of at most `mean` and at most `outliers` of the pixels off.
bool images_match(const ImageDiff& d, double mean = 2.0, double outliers = 0.01);

}  // namespace mf::test
