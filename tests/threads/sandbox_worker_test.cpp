/*
 * Checks that near work added behind far-off entries still runs promptly and by rising due time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sdk/hub.h"

namespace mf::sdk::detail {
namespace {

// The worker waits for its earliest entry while other threads keep adding work.
TEST(SandboxWorker, WorkAddedWhileTheWorkerWaitsRunsInOrderOfItsTime) {
  auto hub = std::make_shared<Hub>(SandboxConfig{});
  hub->start_worker();
  std::atomic<int> ran{0}, order_faults{0};
  hub->after(60, [] {});
  for (int i = 0; i < 200; ++i) {
    // The first of these, due at 30, goes ahead of the 60 already queued.
    hub->after(30 + i, [] {});
    if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < 5; ++i) {
    // Each task expects as many runs before it as its index: task 3 must find ran at 3, or it
    // counts a fault.
    hub->after(0.01 * i, [&ran, &order_faults, i] {
      if (ran.load() != i) ++order_faults;
      ++ran;
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ran < 5 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(ran, 5);
  EXPECT_EQ(order_faults, 0);
  hub->stop_worker();
}

}  // namespace
}  // namespace mf::sdk::detail
