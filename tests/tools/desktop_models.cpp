// Model files on a real (virtual) display: the skinned bar drawn by the GPU covers where the CPU
// puts its skinned vertices, and a textured cube and a broken file draw as they should.
//   desktop_models FIXTURES_DIR OUTDIR
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/world.h"
#include "engine/desktop/desktop.h"
#include "engine/render/gltf.h"
#include "engine/render/mesh.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/render.h"

#include "desktop_checks.h"

using namespace mf;
using desktop_checks::check;
using desktop_checks::Image;

namespace {

// Pixel bounds that grow point by point. They start inside out, with the minimum at 1e9 and the
// maximum at -1e9, so the first add() sets all four edges. A box that never gets a point keeps
// those values and lies far off any real one, so a black frame fails the comparison in skinning().
struct Box {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  void add(float x, float y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  // Takes the largest gap between matching edges, so one limit covers all four sides: edges off by
  // 1, 0, 3 and 2 px give 3.
  float off(const Box& o) const {
    return std::max({std::abs(x0 - o.x0), std::abs(y0 - o.y0), std::abs(x1 - o.x1), std::abs(y1 - o.y1)});
  }
};

// The solid black background matters to both callers, which tell the models from the rest of the
// shot by pixel colour alone.
Ref<Camera> camera(vec3 pos, vec3 at) {
  auto cam = GameObject::create("Main Camera");
  cam->set_tag("MainCamera");
  cam->transform().set_position(pos);
  cam->transform().look_at(at);
  auto c = cam->add_component<Camera>();
  c->clearFlags = Camera::SolidColor;
  c->backgroundColor = Color{0, 0, 0, 1};
  return c;
}

// Draws whatever the world holds now, so the scene must be built first. A run that ends with 0 but
// did not write exactly one screenshot still counts as a failure.
bool shoot(const std::string& file, const char* fail_shader = "") {
  engine::DesktopOptions o;
  o.fail_shader = fail_shader;
  o.width = 640;
  o.height = 360;
  o.audio = false;
  o.screenshots.push_back({0.3, file});
  o.quit_after_seconds = 20;
  engine::DesktopReport report;
  return engine::run_desktop(o, &report) == 0 && report.screenshots_written == 1;
}

// The bar bent half way, drawn white on black from the side; its outline against the CPU's.
void skinning(const std::string& dir) {
  engine::World::reset();
  auto bar = GameObject::create("Bar");
  auto r = bar->add_component<MeshRenderer>();
  r->set_mesh("two_bone.glb");
  check(r->pose() && r->model().gltf, "the skinned bar loads with a pose");
  // A failed check only reports, so the function has to leave here before the pose is
  // dereferenced.
  if (!r->pose()) return;
  auto white = std::make_shared<Material>();
  // The scene has no light. Unlit white makes the bar's pixels bright all the same, which the
  // threshold of 128 below relies on.
  white->shading = Material::Shading::Unlit;
  white->color = Color{1, 1, 1, 1};
  check(r->set_part_material("Skin", Ref<Material>(white)), "its material is found by name");
  render::Pose& pose = *r->pose();
  const int bend = r->model().gltf->clip_index("bend");
  check(bend >= 0, "the bar has its bend clip");
  // The pose is set once, before the run, and skin_on_cpu() later reads the same object, so both
  // outlines come from one bend. Half the clip's length means that a 2 s clip is sampled at 1 s.
  pose.rest();
  pose.sample(bend, r->model().gltf->clips[std::size_t(bend)].length * 0.5f, 1);
  pose.finish();
  auto cam = camera(vec3(4, 1, 0), vec3(0, 1, 0));
  const std::string shot = dir + "/skinned.png";
  check(shoot(shot), "the skinned frame is drawn");

  const Image img(shot);
  if (!img.px) return check(false, "the skinned screenshot reads back");
  Box drawn;
  // White on black leaves red enough to tell bar from background. The added 0.5 takes the pixel's
  // centre, so column 10 counts as 10.5 and compares with projected points, which are not whole
  // numbers.
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x)
      if (img.at(x, y)[0] > 128) drawn.add(float(x) + 0.5f, float(y) + 0.5f);
  std::vector<vec3> cpu;
  render::skin_on_cpu(*r->model().gltf, pose, cpu);
  Box expect, rest;
  // Projection waits until after the run, when the screen has the shot's size. The vertices go in
  // as world positions because the bar's transform is never changed; a bar moved elsewhere would
  // need its transform applied here.
  for (std::size_t i = 0; i < cpu.size(); ++i) {
    const vec3 s = cam->world_to_screen_point(cpu[i]);
    expect.add(s.x, s.y);
    const vec3 q = cam->world_to_screen_point(r->model().gltf->vertices[i].pos);
    rest.add(q.x, q.y);
  }
  const float off = drawn.off(expect);
  check(off <= 2.0f, str("the GPU's bent bar covers the CPU's skinned vertices within 2 px (", off, " px)"));
  // If the bend had no effect, the GPU and CPU outlines would still agree. This second check, at
  // ten times the tolerance, proves that the clip moved the bar.
  check(drawn.off(rest) > 20.0f, str("and is not the bar at rest (", drawn.off(rest), " px apart)"));
}

// A textured cube beside a file with a missing texture: texels and a magenta placeholder. With
// `fail_shader` the full model program does not build: the low preset's draws the cube instead.
void textured(const std::string& dir, const char* fail_shader = "") {
  engine::World::reset();
  std::vector<std::string> lines;
  // Added before the models are set so that messages from loading are caught as well as those from
  // the run. The sink writes to a local vector by reference and must be removed before this
  // function returns.
  int sink = log::add_sink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
  auto cube = GameObject::create("Cube");
  // The cube stands left of the middle and the broken file right of it; the colour counts below
  // depend on this split.
  cube->transform().set_position(vec3(-0.8f, 0, 0));
  cube->add_component<MeshRenderer>()->set_mesh("animated_cube.glb");
  auto bad = GameObject::create("Bad");
  bad->transform().set_position(vec3(0.8f, 0, 0));
  bad->add_component<MeshRenderer>()->set_mesh("missing_texture.glb");
  auto sun = GameObject::create("Sun");
  sun->transform().set_euler(vec3(40, 30, 0));
  sun->add_component<Light>();
  // A point light on the cube: its programs lit per pixel build too.
  auto lamp = GameObject::create("Lamp");
  lamp->transform().set_position(vec3(-0.8f, 1.2f, -1));
  auto pl = lamp->add_component<Light>();
  pl->type = Light::Point;
  pl->range = 4;
  camera(vec3(0, 1.2f, -3), vec3(0, 0, 0));
  const bool forced = *fail_shader != 0;
  const std::string shot = dir + (forced ? "/textured-fallback.png" : "/textured.png");
  check(shoot(shot, fail_shader), "the textured frame is drawn");
  log::remove_sink(sink);
  if (forced) {
    int said = 0;
    // Both phrases must stand in the same line for it to count. A message that is missing or
    // repeated makes the total differ from 1.
    for (const auto& l : lines)
      said += l.find(str("shader \"", fail_shader, "\" failed to build")) != std::string::npos &&
              l.find("the low preset's shader") != std::string::npos;
    check(said == 1, str("the failed model program is logged once with its fallback (", said, ")"));
  }
  bool named = false;
  for (const auto& l : lines)
    named = named ||
            (l.find("missing_texture.glb") != std::string::npos && l.find("image 4") != std::string::npos);
  // Loaded once: the second run finds the file read already.
  if (!forced) check(named, "the missing texture is logged with the file and the image it names");
  bool built = true;
  // In a forced run this passes whatever was logged, since there the named shader is meant to
  // fail.
  for (const auto& l : lines) built = built && (forced || l.find("failed to build") == std::string::npos);
  check(built, "every model program builds");
  const Image img(shot);
  if (!img.px) return check(false, "the textured screenshot reads back");
  int orange = 0, dark = 0, magenta = 0;
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const unsigned char* p = img.at(x, y);
      // Orange needs red well above blue, so (200, 120, 60) counts. Dark needs the two within 25
      // of each other, so (40, 42, 45) counts, while red above 5 keeps out the black background.
      // No pixel can be both.
      if (x < img.w / 2 && p[0] > p[2] + 60 && p[0] > 80) ++orange;
      if (x < img.w / 2 && p[0] > 5 && std::abs(p[0] - p[2]) < 25 && p[0] < 90) ++dark;
      if (p[0] > 200 && p[1] < 40 && p[2] > 200) ++magenta;
    }
  }
  check(orange > 500 && dark > 500, str("the cube shows both checker colours (", orange, ", ", dark, ")"));
  check(magenta > 500, str("the broken file is a magenta placeholder (", magenta, " px)"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: desktop_models FIXTURES_DIR OUTDIR\n");
    return 2;
  }
  std::filesystem::create_directories(argv[2]);
  render::set_model_dir(argv[1]);
  skinning(argv[2]);
  // The plain run has to come before the forced one: it checks the message about the missing
  // texture, which is logged only when the file is first read.
  textured(argv[2]);
  textured(argv[2], "textured-detail");
  engine::World::reset();
  return desktop_checks::result();
}
