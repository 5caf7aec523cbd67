#include "app/replay.h"

#include "app/launch.h"
#include "engine/core/backends.h"
#include "engine/core/world.h"
#include "engine/render/render_state.h"
#include "engine/ui/ui_backend.h"
#include "engine/ui/ui_engine.h"
#include "platform/log.h"
#include "store/options.h"

namespace mf::app {

namespace {

// Stands in for the window: each poll hands the game what the recorded poll delivered.
class ReplayPresent final : public engine::PresentBackend {
 public:
  ReplayPresent(const engine::journal::Journal& j, engine::journal::AppStateFn app_state)
      : journal_(j), app_state_(app_state) {}
  bool poll() override {
    if (next_ < journal_.frames.size())
      engine::journal::apply(journal_, journal_.frames[next_++], app_state_);
    return true;
  }
  // The desktop lays the UI out as it draws it, and layout moves some widgets (a slider's fill):
  // do the same, without drawing.
  void render() override {
    list_.clear();
    engine::ui::collect(list_, engine::render::screen_state().width, engine::render::screen_state().height);
  }

 private:
  const engine::journal::Journal& journal_;
  engine::journal::AppStateFn app_state_;
  std::size_t next_ = 0;
  engine::ui::DrawList list_;
};

}  // namespace

bool start_recording(const Launch& launch, std::string& error) {
  const Options& o = launch.options();
  engine::journal::Header h;
  h.seed = launch.seed();
  h.level = o.level ? *o.level : -1;
  h.scene = o.level ? "" : o.scene;
  h.offline = o.offline;
  h.width = o.width;
  h.height = o.height;
  // The desktop hides the touch controls until a finger shows up.
  h.touch_seen = false;
  for (const auto& v : player_options::play_values()) h.options.push_back({v.key, v.value, 0});
  return engine::journal::record_to(o.record, h, error);
}

bool apply_recorded_options(const engine::journal::Journal& journal, const std::string& file,
                            std::string& error) {
  for (const auto& o : journal.header.options) {
    if (std::string why = player_options::store_play_value(o.key, o.value); !why.empty()) {
      error = str("journal ", file, " line ", o.line, ": option ", o.key, ": ", why);
      return false;
    }
  }
  return true;
}

void run_replay(const engine::journal::Journal& journal, engine::journal::AppStateFn app_state) {
  auto& world = engine::World::get();
  engine::render::set_screen_size(journal.header.width, journal.header.height, false);
  engine::ui::set_touch_seen(journal.header.touch_seen);
  ReplayPresent present(journal, app_state);
  world.set_present(&present);
  for (const auto& frame : journal.frames) {
    world.frame(frame.dt);
    if (world.quit_requested()) break;
  }
  world.set_present(nullptr);
}

}  // namespace mf::app
