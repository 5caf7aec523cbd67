#pragma once
// The two clocks. Scaled time stops while the time scale is 0; real time never stops.
#include <cstdint>

namespace mf::time {

inline constexpr float fixed_delta = 0.02f;

float delta();           // scaled seconds of this frame (fixed_delta inside a fixed step)
float unscaled_delta();  // real seconds of this frame, clamped to 0.1 (headless: the fixed frame dt)
double now();            // scaled seconds since start
double realtime();       // real seconds since start
float scale();
void set_scale(float scale);
uint64_t frame_count();
bool in_fixed_step();

}  // namespace mf::time
