// The platform's free functions for time, scenes and the main-thread queue, over the world.
#include <cmath>
#include <thread>

#include "engine/core/world.h"
#include "platform/log.h"
#include "platform/main_thread.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace mf {

using engine::World;

namespace time {
float delta() { return World::get().time().delta; }
float unscaled_delta() { return World::get().time().unscaled_delta; }
double now() { return World::get().time().now; }
double realtime() { return World::get().time().realtime; }
float scale() { return World::get().time().scale; }
void set_scale(float s) {
  // One bad value would poison the scaled clock for good (every wait compares against it).
  if (!std::isfinite(s)) {
    log::error(str("time scale ", s, " refused; it stays ", scale()));
    return;
  }
  World::get().time().scale = s < 0 ? 0 : s;
}
uint64_t frame_count() { return World::get().time().frames; }
bool in_fixed_step() { return World::get().time().in_fixed; }
}  // namespace time

namespace scene {
const std::string& active_name() { return World::get().active_scene_name(); }
bool exists(std::string_view name) {
  auto* src = World::get().scene_source();
  return src && src->exists(name);
}
void load(std::string_view name) { World::get().request_load(name); }
Ref<SceneLoad> load_async(std::string_view name) { return World::get().load_async(name); }
void reload() { World::get().request_load(World::get().active_scene_name()); }
}  // namespace scene

namespace main_thread {
namespace {
const std::thread::id g_main_id = std::this_thread::get_id();
}
void post(std::function<void()> work) { World::get().post(std::move(work)); }
bool is_main_thread() { return std::this_thread::get_id() == g_main_id; }
}  // namespace main_thread

}  // namespace mf
