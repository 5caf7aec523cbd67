#include "platform/random.h"

#include <random>

namespace mf::random {

namespace {
// A fixed seed until someone seeds: tests repeat exactly; the app seeds from --seed or the clock.
struct State {
  uint64_t seed = 1;
  std::mt19937_64 gen{seed};
};
State& state() {
  static State s;
  return s;
}
}  // namespace

void seed(uint64_t s) {
  state().seed = s;
  state().gen.seed(s);
}

uint64_t current_seed() { return state().seed; }

int range(int lo, int hi, Top top) {
  if (top == Top::Excluded) {
    if (hi <= lo) return lo;
    --hi;
  } else if (hi < lo) {
    return lo;
  }
  return std::uniform_int_distribution<int>(lo, hi)(state().gen);
}

float range(float lo, float hi) {
  if (hi <= lo) return lo;
  return lo + (hi - lo) * value();
}

float value() {
  // 24 bits: every float in [0, 1] on an even grid, 1 included.
  return static_cast<float>(state().gen() >> 40) / static_cast<float>((1u << 24) - 1);
}

}  // namespace mf::random
