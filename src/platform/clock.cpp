/*
 * Keeps one process-wide offset in seconds and adds it to each system clock reading.
 */
#include "platform/clock.h"

#include <atomic>

namespace mf::clock {

namespace {
std::atomic<long long> g_offset_seconds{0};
}

UtcTime utc_now() { return std::chrono::system_clock::now() + std::chrono::seconds(g_offset_seconds.load()); }

void advance(std::chrono::seconds amount) {
  // An atomic add, so advances made at once from several threads all count.
  if (amount.count() > 0) g_offset_seconds.fetch_add(amount.count());
}

void reset() { g_offset_seconds.store(0); }

}  // namespace mf::clock
