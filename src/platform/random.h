#pragma once
// The one engine random generator, seeded by --seed. Integer draws say whether the top is included.
#include <cstdint>

namespace mf::random {

// Whether range's hi can come up.
enum class Top { Included, Excluded };

// Restarts the sequence from seed (1 until anyone seeds); current_seed is the last one given.
void seed(uint64_t seed);
uint64_t current_seed();
// A whole number from lo to hi; with Top::Excluded hi itself never comes (and lo >= hi gives lo).
int range(int lo, int hi, Top top);
// A float in [lo, hi].
// lo when hi <= lo.
float range(float lo, float hi);
// A float in [0, 1].
float value();

}  // namespace mf::random
