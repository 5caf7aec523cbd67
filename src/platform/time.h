#pragma once
// The two clocks. Scaled time stops while the time scale is 0; real time never stops.
#include <cstdint>

namespace mf::time {

// Seconds per fixed step (fixed_update and physics); at most 8 steps a frame, a longer backlog is dropped.
inline constexpr float fixed_delta = 0.02f;

float delta();           // scaled seconds of this frame (fixed_delta inside a fixed step)
float unscaled_delta();  // real seconds of this frame, clamped to 0.1 (headless: the fixed frame dt)
double now();            // scaled seconds since start
double realtime();       // real seconds since start
// How fast scaled time runs: 1 normal, 0 frozen. Negative values set 0; NaN or infinity is refused
// (logged) and the scale stays.
float scale();
void set_scale(float scale);
// Frames finished since start: 0 during the first frame.
uint64_t frame_count();
// Inside a fixed step: fixed_update, or a contact callback after a physics step.
bool in_fixed_step();

}  // namespace mf::time
