// The command line: any arguments parse into options or stop with an exit code, and the options
// that parse keep the ranges the rest of the game relies on. Input: arguments separated by NUL.
#include <cmath>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "fuzz_support.h"
#include "store/level_traits.h"

// The parser's messages are checked elsewhere; here they would only slow the runs down (the
// runner closes stdout and stderr too, but CLI11 writes through the streams).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::ostringstream sink;
  std::cerr.rdbuf(sink.rdbuf());
  std::cout.rdbuf(sink.rdbuf());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = mf::fuzz::as_text(data, size);
  std::vector<std::string> args{"marsfront"};
  std::size_t start = 0;
  while (start <= text.size() && args.size() < 64) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    args.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  mf::app::Options o;
  const auto code = mf::app::parse_options(static_cast<int>(args.size()), argv.data(), o);
  if (code) return 0;
  auto check = [](bool ok) {
    if (!ok) __builtin_trap();
  };
  if (o.seconds) check(std::isfinite(*o.seconds) && *o.seconds > 0 && *o.seconds <= 86400);
  check(std::isfinite(o.frame_dt) && o.frame_dt > 0 && o.frame_dt <= 0.1);
  if (o.frames) check(*o.frames >= 1);
  if (o.level) check(*o.level >= 0 && *o.level < mf::kPlayableLevels);
  if (o.bench_frames) check(*o.bench_frames >= 1);
  if (o.device_memory_mb) check(*o.device_memory_mb >= 0);
  check(o.width >= 320 && o.height >= 200);
  check(std::isfinite(o.autoplay_limit) && o.autoplay_limit > 0);
  for (const auto& [at, file] : o.screenshots) check(std::isfinite(at) && at >= 0 && !file.empty());
  return 0;
}
