// Heap allocations per frame, once warm, of the minimap, the objective pointer and the mixer: a
// fight's HUD and sound with the markers moving, the pointer going round the screen's rim and its
// distance changing, and voices placed behind walls (target 0 for each).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "alloc_counter.h"
#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/world.h"
#include "engine/physics/bullet_physics.h"
#include "engine/ui/ui_engine.h"
#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/kit/minimap.h"
#include "platform/kit/objective_pointer.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace {

using namespace mf;

// Sets up one fight scene and times it frame by frame: step moves the player and the aliens, runs
// the world and then the audio frame, and the mixer fills one buffer after it. The same frame
// counter runs through the warm-up and the timed loop, so the motion continues without a jump.
// Allocations are counted for the whole process, other threads included, so loading has to be
// finished before the count starts. World, physics and audio are global, which is why they are
// torn down both before building and after the run.
constexpr double kDt = 1.0 / 60;

// Handles to what step moves and what the counters read at the end.
struct Fight {
  Ref<GameObject> player;
  std::vector<Ref<GameObject>> movers;
  Ref<ObjectivePointer> pointer;
  Ref<MiniMap> map;
};

Fight build() {
  log::set_min_level(LogLevel::Error);
  // Physics goes before the world is reset and is installed again before any collider is created.
  engine::physics::uninstall();
  engine::World::reset();
  engine::audio::reset();
  engine::physics::install();
  engine::ui::init();
  engine::audio::init();
  // Effects are decoded on a loader thread; without this wait its allocations could fall into the
  // timed frames.
  engine::audio::wait_loaded();
  Fight f;
  f.player = GameObject::create("Player");
  f.player->set_tag("Player");
  // As a child of the player, the camera carries the listener along, so panning and distance
  // change each frame.
  auto cam = GameObject::create("Main Camera", f.player);
  cam->set_tag("MainCamera");
  cam->transform().set_local_position(vec3(0, 1.6f, 0));
  cam->add_component<Camera>();
  cam->add_component<AudioListener>();
  // Walls between the listener and half the voices.
  for (int i = 0; i < 4; ++i) {
    auto wall = GameObject::create("Wall");
    // The walls are centred at x = -12, -4, 4 and 12, each 6 wide, which leaves gaps of 2 between
    // them.
    wall->transform().set_position(vec3(static_cast<float>(i) * 8 - 12, 1, 6));
    auto c = wall->add_component<BoxCollider>();
    c->size = vec3(6, 3, 0.5f);
    c->refresh();
  }
  const char* clips[] = {"rifle_shot", "explosion", "drone_hum", "alien_alert"};
  for (int i = 0; i < 40; ++i) {
    // Eight columns by five rows: i = 13 is column 5, row 1, at x = 7 and z = 9.
    auto o = GameObject::create("Alien");
    o->transform().set_position(
        vec3(static_cast<float>(i % 8) * 5 - 18, 0, static_cast<float>(i / 8) * 6 + 3));
    auto mk = o->add_component<MapMarker>();
    mk->hostile = true;
    mk->color = Color{1, 0.2f, 0.2f, 1};
    // The first three rows get a voice, at z = 3, 9 and 15, so one row starts in front of the
    // walls at z = 6 and two behind.
    if (i < 24) {
      auto s = o->add_component<AudioSource>();
      s->playOnAwake = false;
      s->clip = audio::clip(clips[i % 4]);
      // Looping keeps the clips from running out during the benchmark.
      s->loop = true;
      s->spatialBlend = 1;
      s->Play();
    }
    f.movers.push_back(o);
  }
  auto goal = GameObject::create("Exit Beacon");
  goal->transform().set_position(vec3(30, 0, 40));
  goal->add_component<MapMarker>()->objective = true;

  auto canvas = GameObject::create("HUD");
  canvas->add_component<Canvas>();
  f.map = canvas->add_component<MiniMap>();
  f.map->playerObject = f.player;
  auto arrow = GameObject::create("Pointer", canvas);
  arrow->add_component<UiRect>();
  auto image = arrow->add_component<Image>();
  auto label = GameObject::create("Distance", canvas);
  label->add_component<UiRect>();
  auto text = label->add_component<Text>();
  f.pointer = canvas->add_component<ObjectivePointer>();
  f.pointer->playerObject = f.player;
  f.pointer->pointer = image;
  f.pointer->distanceText = text;
  return f;
}

// The player turns and walks, the aliens circle: markers move, the pointer leaves and enters the view.
void step(Fight& f, int frame) {
  const float t = static_cast<float>(frame) * static_cast<float>(kDt);
  f.player->transform().set_position(vec3(std::sin(t * 0.5f) * 20, 0, t * 2));
  // 90 degrees a second is a full turn every 240 frames, so the 600 warm-up frames hold two and a
  // half turns.
  f.player->transform().set_euler(vec3(0, t * 90, 0));
  for (std::size_t i = 0; i < f.movers.size(); ++i) {
    Transform& m = f.movers[i]->transform();
    // The index shifts the phase, so the aliens do not all move in the same direction at once.
    const float a = t + static_cast<float>(i);
    m.set_position(m.position() + vec3(std::cos(a), 0, std::sin(a)) * 0.05f);
  }
  // The world runs first, so the audio frame works with the positions of this frame.
  engine::World::get().frame(kDt);
  engine::audio::frame(static_cast<float>(kDt));
}

void BM_FightHudAndSoundFrame(benchmark::State& state) {
  Fight f = build();
  std::vector<float> out(1024 * engine::audio::kChannels);
  int frame = 0;
  // Warm: every list, pool and buffer at its size, the pointer round the rim once.
  for (; frame < 600; ++frame) {
    step(f, frame);
    engine::audio::mix(out.data(), 1024);
  }
  const uint64_t before = bench::allocations.load();
  int rim = 0;
  for (auto _ : state) {
    step(f, frame++);
    engine::audio::mix(out.data(), 1024);
    // Counts the frames with the pointer on the rim, to show that this case was really part of the
    // run.
    rim += f.pointer->on_rim() ? 1 : 0;
    benchmark::DoNotOptimize(out.data());
  }
  // Taken first after the loop, before the other counters can add allocations of their own.
  state.counters["allocs_per_frame"] = benchmark::Counter(
      static_cast<double>(bench::allocations.load() - before) / static_cast<double>(state.iterations()));
  state.counters["markers_shown"] = f.map->shown();
  state.counters["voices"] = engine::audio::active_voices();
  state.counters["frames_on_rim"] = rim;
  engine::audio::reset();
  engine::physics::uninstall();
  engine::World::reset();
}
BENCHMARK(BM_FightHudAndSoundFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
