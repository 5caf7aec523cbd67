#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/world.h"
#include "platform/main_thread.h"

namespace mf {
namespace {

// Several producers post while the main thread runs frames; every item runs once, on the main thread.
TEST(MainThreadQueue, ManyProducersEachItemRunsOnceOnMainThread) {
  engine::World::reset();
  constexpr int kThreads = 4, kPerThread = 2000;
  std::atomic<int> ran{0};
  std::atomic<int> off_main{0};
  std::vector<int> seen(kThreads * kPerThread, 0);  // written only on the main thread
  std::atomic<bool> go{false};
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < kPerThread; ++i) {
        int id = t * kPerThread + i;
        main_thread::post([&, id] {
          if (!main_thread::is_main_thread()) off_main.fetch_add(1);
          seen[id] += 1;
          ran.fetch_add(1);
        });
      }
    });
  }
  go = true;
  auto& w = engine::World::get();
  for (int f = 0; f < 100000 && ran.load() < kThreads * kPerThread; ++f) w.frame(1.0 / 60);
  for (auto& p : producers) p.join();
  w.frame(1.0 / 60);
  EXPECT_EQ(ran.load(), kThreads * kPerThread);
  EXPECT_EQ(off_main.load(), 0);
  for (int v : seen) ASSERT_EQ(v, 1);
}

}  // namespace
}  // namespace mf
