#pragma once
// The UTC wall clock. Tests and the scenario driver move it forward; it never goes back.
#include <chrono>

namespace mf::clock {

using UtcTime = std::chrono::system_clock::time_point;

// Now, in UTC, plus every advance so far. Safe from any thread.
UtcTime utc_now();
// Moves the clock forward (negative amounts are ignored).
void advance(std::chrono::seconds amount);
// Forgets every advance (tests).
void reset();

}  // namespace mf::clock
