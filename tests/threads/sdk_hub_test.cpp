// The sandbox's worker runs timed work that other threads add while it waits for the earliest.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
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

// A long run records calls and events from several threads; only the latest few thousand are kept.
TEST(SandboxHub, RecordsFromManyThreadsKeepOnlyTheLatest) {
  mf::sdk::detail::Hub hub(mf::sdk::SandboxConfig{});
  constexpr int kThreads = 4, kEach = 5000;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        hub.record("call", std::to_string(t));
        hub.add_event("event");
      }
    });
  }
  for (auto& w : writers) w.join();
  hub.record("last", "unit");
  const auto calls = hub.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_LT(calls.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(calls.back().name, "last");
  EXPECT_LT(hub.events().size(), static_cast<std::size_t>(kThreads * kEach));
  hub.clear_calls();
  EXPECT_TRUE(hub.calls().empty());
}

}  // namespace
