// Frame rate of a mission-sized scene in a real window: 400 static boxes, 30 walking characters
// made of primitives, a few lights, smoke and a HUD of 40 rectangles. Needs a display; run as
//   LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1280x720x24" ./render_scene
// MF_BENCH_SECONDS sets the seconds measured per resolution (default 5); MF_BENCH_PIXEL_LIGHTS the
// point lights lit per pixel (default: the engine's); MF_BENCH_SHOT=PREFIX writes one frame per
// resolution as PREFIX-WxH.png, to check the look; MF_BENCH_RENDER=WxH draws the 3D view at that size
// and scales it up, as a full-screen resolution the game asks for does. MF_BENCH_MODEL=FILE.glb
// makes each character that model file instead, its first clip looping under an Animator.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/world.h"
#include "engine/desktop/desktop.h"
#include "engine/render/gltf.h"
#include "engine/render/mesh.h"
#include "engine/render/render_state.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/time.h"

using namespace mf;

namespace {

// Walks a circle and swings its limbs.
class BenchWalker : public Component {
  MF_CLASS(BenchWalker)
 public:
  // The phase is the angle on the circle in radians, so speed is in radians per second.
  float radius = 5, speed = 1, phase = 0;
  // Slots 0 and 1 are arms, 2 and 3 legs. They stay empty when the character comes from a model
  // file, and update() skips empty ones.
  Ref<GameObject> limbs[4];
  vec3 centre{0};
  void update() override {
    // Scaled by the frame's time, so a slow renderer shows the same walk in fewer steps.
    phase += time::delta() * speed;
    transform().set_position(centre + vec3(std::cos(phase), 0, std::sin(phase)) * radius);
    // Minus the phase keeps the character facing along its path: at phase 0 it stands on the +X
    // side of the centre, unturned, and moves towards +Z, the side the visor is on.
    transform().set_euler(vec3(0, -glm::degrees(phase), 0));
    // Eight full swings to a lap, up to 35 degrees each way.
    float swing = std::sin(phase * 8) * 35;
    // Even and odd limbs get opposite signs, so the two arms move against each other, and so do
    // the two legs.
    for (int i = 0; i < 4; ++i)
      if (limbs[i]) limbs[i]->transform().set_local_euler(vec3(i % 2 ? swing : -swing, 0, 0));
  }
};
void BenchWalker::describe(ClassBuilder<BenchWalker>& c) { c.field("radius", &BenchWalker::radius); }
MF_REGISTER(BenchWalker)

Ref<Material> material(Color c) {
  auto m = std::make_shared<Material>();
  m->color = c;
  return Ref<Material>(m);
}

// Adds one object with a mesh; position and scale are relative to the parent, and an empty parent
// makes a root object.
Ref<GameObject> part(const char* name, const Ref<GameObject>& parent, const char* mesh, vec3 pos, vec3 scale,
                     const Ref<Material>& m) {
  auto o = GameObject::create(name, parent);
  o->transform().set_local_position(pos);
  o->transform().set_local_scale(scale);
  auto r = o->add_component<MeshRenderer>();
  r->set_material(m);
  r->set_mesh(mesh);
  return o;
}

void build_scene() {
  // Runs once per resolution, so whatever the previous run left in the world has to go first.
  engine::World::reset();
  render::Model trooper;
  trooper.name = "bench_trooper";
  auto armour = material(Color{0.3f, 0.35f, 0.3f, 1}), visor = material(Color{0.1f, 0.1f, 0.1f, 1});
  visor.get()->emission = true;
  visor.get()->emission_color = Color{0.1f, 0.6f, 0.9f, 1};
  trooper.parts.push_back({render::kCapsule, glm::scale(glm::mat4(1), vec3(0.6f, 0.45f, 0.4f)), {}});
  // The scale is on the right and so applies first; the head's offset of 0.75 is not shrunk by it.
  trooper.parts.push_back(
      {render::kSphere,
       glm::translate(glm::mat4(1), vec3(0, 0.75f, 0)) * glm::scale(glm::mat4(1), vec3(0.4f)), armour});
  trooper.parts.push_back({render::kBox,
                           glm::translate(glm::mat4(1), vec3(0, 0.78f, 0.15f)) *
                               glm::scale(glm::mat4(1), vec3(0.3f, 0.1f, 0.15f)),
                           visor});
  trooper.parts.push_back(
      {render::kBox,
       glm::translate(glm::mat4(1), vec3(0, 0.2f, -0.3f)) * glm::scale(glm::mat4(1), vec3(0.4f, 0.5f, 0.2f)),
       armour});
  trooper.radius = 1.5f;
  // Registered under its name before any character is built, because the Body parts below ask for
  // "bench_trooper" by that name.
  render::add_model(trooper);

  auto ground = part("Ground", {}, "plane", vec3(0), vec3(12, 1, 12), material(Color{0.7f, 0.42f, 0.28f, 1}));
  // Eight materials shared by the 400 crates, 50 crates to each.
  Ref<Material> rock[8];
  for (int i = 0; i < 8; ++i)
    rock[i] = material(Color{0.45f + 0.05f * float(i), 0.3f + 0.02f * float(i), 0.22f, 1});
  for (int i = 0; i < 400; ++i) {
    // A 20 by 20 grid with a spacing of 4: x runs from -38 to 38 and z from -20 to 56.
    float x = float(i % 20) * 4 - 38, z = float(i / 20) * 4 - 20;
    // Heights go from 0.5 to 2.5 in steps of 0.5. Where i divides by 5 the remainder is 0, so all
    // the cylinders are 0.5 high.
    float h = 0.5f + float((i * 7) % 5) * 0.5f;
    part("Crate", {}, i % 5 == 0 ? "cylinder" : "box", vec3(x, h / 2, z), vec3(1.2f, h, 1.2f), rock[i % 8]);
  }
  auto skin = material(Color{0.55f, 0.5f, 0.42f, 1}), limb = material(Color{0.35f, 0.3f, 0.25f, 1});
  for (int i = 0; i < 30; ++i) {
    auto root = GameObject::create("Trooper");
    auto w = root->add_component<BenchWalker>();
    // Circle centres form 6 columns and 5 rows, x from -25 to 25 and z from -12 to 20.
    w->centre = vec3(float(i % 6) * 10 - 25, 0, float(i / 6) * 8 - 12);
    w->radius = 2 + float(i % 3);
    // Different starting angles, with speeds from 0.5 to 0.8, keep the characters out of step.
    w->phase = float(i);
    w->speed = 0.5f + 0.05f * float(i % 7);
    // An empty variable counts as unset and gives the character made of primitives.
    if (const char* file = std::getenv("MF_BENCH_MODEL"); file && *file) {
      const std::filesystem::path p(file);
      // The path is split: its folder becomes the model folder, and the renderer is given just the
      // file name.
      render::set_model_dir(p.parent_path().string());
      auto body = GameObject::create("Body", root);
      // Held inactive until the mesh and the animator's states are filled in, then switched on
      // below.
      body->set_active(false);
      auto r = body->add_component<MeshRenderer>();
      r->mesh = p.filename().string();
      const render::Model* m = render::find_model(r->mesh);
      // A model that is not found, or has no clips, gets no Animator; its root still walks the
      // circle.
      if (m && m->gltf && !m->gltf->clips.empty()) {
        AnimClip clip;
        clip.name = m->gltf->clips[0].name;
        clip.loop = true;
        body->add_component<Animator>()->states = {{"Loop", clip, 1}};
      }
      body->set_active(true);
      continue;
    }
    part("Body", root, "bench_trooper", vec3(0, 1.3f, 0), vec3(1), skin);
    for (int k = 0; k < 4; ++k) {
      bool arm = k < 2;
      // The pivot sits at the shoulder or hip and the limb hangs below it, so turning the pivot
      // swings the limb from its top and not about its middle.
      auto pivot = GameObject::create(arm ? "Arm" : "Leg", root);
      pivot->transform().set_local_position(vec3(k % 2 ? 0.35f : -0.35f, arm ? 1.55f : 0.9f, 0));
      part("Limb", pivot, arm ? "capsule" : "cylinder", vec3(0, arm ? -0.35f : -0.45f, 0),
           arm ? vec3(0.18f, 0.35f, 0.18f) : vec3(0.22f, 0.45f, 0.22f), limb);
      // The walker turns the pivot, not the mesh object, whose own offset and scale stay as set.
      w->limbs[k] = pivot;
    }
  }
  auto sun = GameObject::create("Sun");
  sun->transform().set_euler(vec3(45, 30, 0));
  sun->add_component<Light>();
  for (int i = 0; i < 4; ++i) {
    auto lamp = GameObject::create("Lamp");
    // Lamps stand at x = -22, -7, 8 and 23.
    lamp->transform().set_position(vec3(float(i) * 15 - 22, 3, 0));
    auto l = lamp->add_component<Light>();
    l->type = Light::Point;
    l->color = Color{1, 0.7f, 0.4f, 1};
    l->range = 12;
  }
  auto smoke = GameObject::create("Smoke");
  smoke->transform().set_position(vec3(0, 1, 5));
  smoke->transform().set_euler(vec3(-90, 0, 0));
  auto ps = smoke->add_component<ParticleSystem>();
  ps->rate = 30;
  ps->lifetime = 3;

  auto cam = GameObject::create("Main Camera");
  cam->set_tag("MainCamera");
  cam->transform().set_position(vec3(0, 9, -32));
  cam->transform().look_at(vec3(0, 0, 0));
  cam->add_component<Camera>();
}

// Appends its rectangles straight to the draw list, so the run includes the cost of drawing a HUD
// but not of laying out widgets.
void hud(engine::ui::DrawList& list, int width, int height) {
  for (int i = 0; i < 40; ++i) {
    engine::ui::DrawCmd c;
    float w = float(width) / 12, h = float(height) / 18;
    // Four rows of ten. At 1280x720 a cell is about 107 by 40: the first two rows lie at y = 16
    // and 64, the others are measured back from the height, at 672 and 624.
    c.pos = vec2(float(i % 10) * (w + 8) + 16,
                 i < 20 ? float(i / 10) * (h + 8) + 16 : float(height) - float(i / 10 - 1) * (h + 8));
    c.size = vec2(w, h);
    c.uv0 = vec2(0);
    c.uv1 = vec2(1);
    // An alpha below 1 gives every rectangle a see-through colour over the 3D view.
    c.color = Color{0.2f + 0.02f * float(i), 0.8f, 0.3f, 0.7f};
    list.cmds.push_back(c);
  }
}

void BM_RenderScene(benchmark::State& state) {
  const char* env = std::getenv("MF_BENCH_SECONDS");
  double seconds = env ? std::atof(env) : 5.0;
  if (const char* pl = std::getenv("MF_BENCH_PIXEL_LIGHTS")) quality::set_pixel_light_count(std::atoi(pl));
  // Both stay 0 when MF_BENCH_RENDER is not set, and are handed on like that.
  int render_w = 0, render_h = 0;
  if (const char* rs = std::getenv("MF_BENCH_RENDER")) engine::parse_window_size(rs, render_w, render_h);
  // Registered with one iteration, so the body runs once per resolution. The repeated frames are
  // inside run_desktop(), and the results to read are the counters; the benchmark's own time also
  // includes building the scene.
  for (auto _ : state) {
    build_scene();
    engine::DesktopOptions o;
    o.width = static_cast<int>(state.range(0));
    o.height = static_cast<int>(state.range(1));
    o.bench = true;
    o.bench_seconds = seconds;
    o.audio = false;
    o.overlay = hud;
    if (const char* shot = std::getenv("MF_BENCH_SHOT")) {
      // With the prefix "look" the first resolution writes look-1280x720.png; the size in the name
      // keeps the two runs from overwriting each other.
      o.screenshots = {{1.0, str(shot, "-", o.width, "x", o.height, ".png")}};
      // The picture is only a side product, so the run is told to go on measuring after it.
      o.quit_after_screenshots = false;
    }
    engine::render::screen_state().render_width = render_w;
    engine::render::screen_state().render_height = render_h;
    engine::DesktopReport r;
    // On failure the report is not used: the loop ends before the counters are set, and the world
    // is still reset below.
    if (engine::run_desktop(o, &r) != 0) {
      state.SkipWithError("no window (see the message above)");
      break;
    }
    state.counters["fps"] = r.fps;
    state.counters["median_ms"] = r.median_ms;
    state.counters["p99_ms"] = r.p99_ms;
    state.counters["peak_MB"] = r.peak_memory_mb;
    state.counters["frames"] = r.frames;
  }
  engine::World::reset();
}
BENCHMARK(BM_RenderScene)->Args({1280, 720})->Args({854, 480})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
