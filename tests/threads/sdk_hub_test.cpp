// The sandbox's worker runs timed work that other threads add while it waits for the earliest.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "sdk/hub.h"

namespace {

TEST(SandboxHub, WorkAddedWhileTheWorkerWaitsAllRunsOnce) {
  mf::sdk::detail::Hub hub(mf::sdk::SandboxConfig{});
  hub.start_worker();
  // One far item keeps the worker waiting on its due time while the vector of work grows past
  // its capacity many times over.
  hub.after(30.0, [] {});
  std::atomic<int> ran{0};
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) hub.after(0.001 * ((i + t) % 7), [&] { ran.fetch_add(1); });
    });
  }
  for (auto& p : producers) p.join();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ran.load() < kThreads * kEach && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ran.load(), kThreads * kEach);
  hub.stop_worker();
}

}  // namespace
