#pragma once
// The whole-game headless benchmark: runs frames of the started scene as fast as they go and
// prints frames per second, the median and 99th-percentile frame time and the peak memory.
#include <string>

namespace mf::app {

struct FrameBench {
  int frames = 0;
  double fps = 0, median_ms = 0, p99_ms = 0, peak_mb = 0;
};

// Starts play on a mission (its objectives closed), runs `warmup` frames unmeasured (the navigation
// mesh, first contacts), then `frames` measured ones of `dt`.
FrameBench bench_frames(int frames, double dt, int warmup = 30);
// One line for the report: "frames 600  fps 812.3  median 1.12 ms  p99 2.40 ms  peak 96.1 MB".
std::string describe(const FrameBench& b);
// The process's peak resident memory so far, in MB.
double peak_memory_mb();

}  // namespace mf::app
