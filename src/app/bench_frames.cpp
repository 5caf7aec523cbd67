// The --bench-frames run: timed headless frames of a mission in play, and the peak memory.
#include "app/bench_frames.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/core/world.h"
#include "mission/game_manager.h"
#include "platform/kit/player_controller.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace mf::app {

double peak_memory_mb() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

namespace {

// Measured frames are play frames: a mission's objectives panel is closed as its button would.
void start_play() {
  const Ref<GameManager>& gm = GameManager::instance;
  if (!gm || !gm->is_active_and_enabled()) return;
  Event press;
  press.calls.push_back(Call{gm, GameManager::class_info().op("Objectives"), nullptr, {}});
  press.invoke();
}

// The player stands still and would soon fall; kept whole, every measured frame is a fight.
void keep_player_alive() {
  if (auto& pc = PlayerController::instance; pc && pc->maxHitPoints > 0) pc->hitPoints = pc->maxHitPoints;
}

}  // namespace

FrameBench bench_frames(int frames, double dt, int warmup) {
  auto& world = engine::World::get();
  // The level's objects start in the frame after the manager has shown them.
  for (int i = 0; i < 2 && !world.quit_requested(); ++i) world.frame(dt);
  start_play();
  for (int i = 0; i < warmup && !world.quit_requested(); ++i) {
    keep_player_alive();
    world.frame(dt);
  }
  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(std::max(frames, 0)));
  using clock = std::chrono::steady_clock;
  const auto begin = clock::now();
  for (int i = 0; i < frames && !world.quit_requested(); ++i) {
    keep_player_alive();
    const auto t0 = clock::now();
    world.frame(dt);
    ms.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
  }
  const double total = std::chrono::duration<double>(clock::now() - begin).count();
  FrameBench b;
  b.frames = static_cast<int>(ms.size());
  b.peak_mb = peak_memory_mb();
  if (ms.empty()) return b;
  b.fps = total > 0 ? b.frames / total : 0;
  std::sort(ms.begin(), ms.end());
  b.median_ms = ms[ms.size() / 2];
  b.p99_ms = ms[std::min(ms.size() - 1, static_cast<std::size_t>(static_cast<double>(ms.size()) * 0.99))];
  return b;
}

std::string describe(const FrameBench& b) {
  char line[160];
  std::snprintf(line, sizeof line, "frames %d  fps %.1f  median %.3f ms  p99 %.3f ms  peak %.1f MB", b.frames,
                b.fps, b.median_ms, b.p99_ms, b.peak_mb);
  return line;
}

}  // namespace mf::app
