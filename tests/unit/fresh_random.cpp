// Every test starts the engine's random numbers where a fresh process starts them, so it draws the
// same numbers alone or after the other tests of its suite in one process. Fixtures that seed their
// own numbers do so in SetUp, after this.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/random.h"

namespace mf::test {
namespace {

class FreshRandom : public ::testing::EmptyTestEventListener {
 public:
  // Read before any test runs: nothing has seeded yet.
  const uint64_t seed = random::current_seed();

  void OnTestStart(const ::testing::TestInfo&) override { random::seed(seed); }
};

[[maybe_unused]] const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRandom);
  return true;
}();

}  // namespace
}  // namespace mf::test
