// The ground's splat blend on a real (virtual) display: a small mound whose quarters are sand,
// rock, regolith and dust, seen from above in the sun, against a committed picture; then a box
// held over it, whose shadow must fall on the raised ground.
//   desktop_terrain FIXTURE_DIR TEXTURE_DIR OUTDIR [--update]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/world.h"
#include "engine/desktop/desktop.h"
#include "image_compare.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/quality.h"
#include "platform/render.h"
#include "platform/terrain.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

using namespace mf;
namespace fs = std::filesystem;

namespace {

// The fixture's mound (make.py), in metres.
float mound(float x, float z) { return 1.5f * std::exp(-(x * x + z * z) / 30.0f); }

// Mean brightness of a 5 x 5 patch about a pixel of an RGBA picture.
float brightness(const unsigned char* px, int w, int h, vec3 screen) {
  const int x0 = int(screen.x), y0 = int(screen.y);
  float sum = 0;
  int n = 0;
  for (int y = std::max(0, y0 - 2); y <= std::min(h - 1, y0 + 2); ++y)
    for (int x = std::max(0, x0 - 2); x <= std::min(w - 1, x0 + 2); ++x, ++n) {
      const unsigned char* p = px + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
      sum += float(p[0] + p[1] + p[2]) / 3.0f;
    }
  return n ? sum / float(n) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: desktop_terrain FIXTURE_DIR TEXTURE_DIR OUTDIR [--update]\n");
    return 2;
  }
  const fs::path fixtures = argv[1], textures = argv[2], out = argv[3];
  const bool update = argc > 4 && std::string(argv[4]) == "--update";
  // The fixture's own grid and splat map with the game's detail textures beside them.
  fs::create_directories(out / "terrain");
  for (const char* f : {"terrain.json", "heights.png", "splat.png"})
    fs::copy_file(fixtures / f, out / "terrain" / f, fs::copy_options::overwrite_existing);
  for (const char* m : {"sand", "rock", "regolith", "dust"})
    for (const char* kind : {"_color.png", "_normal.png"})
      fs::copy_file(textures / (std::string(m) + kind), out / "terrain" / (std::string(m) + kind),
                    fs::copy_options::overwrite_existing);
  terrain::set_data_dir(out.string());
  int problems = 0;
  const std::size_t sink = log::add_sink([&](LogLevel level, std::string_view line) {
    if (level >= LogLevel::Warning && line.find("terrain") != std::string_view::npos) {
      std::printf("unexpected: %.*s\n", int(line.size()), line.data());
      ++problems;
    }
  });

  engine::World::reset();
  auto ground = GameObject::create("Ground");
  ground->add_component<Terrain>();
  auto sun = GameObject::create("Sun");
  sun->transform().set_euler(vec3(50, 30, 0));
  sun->add_component<Light>()->color = Color{1, 0.9f, 0.8f, 1};
  render::environment().fog = false;
  auto cam = GameObject::create("Main Camera");
  cam->set_tag("MainCamera");
  cam->transform().set_position(vec3(0, 9, -6));
  cam->transform().look_at(vec3(0, 0, 0));
  auto c = cam->add_component<Camera>();
  c->clearFlags = Camera::SolidColor;
  c->backgroundColor = Color{0, 0, 0, 1};

  const std::string shot = (out / "splat.png").string();
  engine::DesktopOptions o;
  o.width = 320;
  o.height = 240;
  o.audio = false;
  o.screenshots.push_back({0.3, shot});
  o.quit_after_seconds = 20;
  engine::DesktopReport report;
  if (engine::run_desktop(o, &report) != 0 || report.screenshots_written != 1) {
    std::printf("FAILED: the frame was not drawn\n");
    return 1;
  }
  log::remove_sink(sink);
  const std::string golden = (fixtures / "splat_golden.png").string();
  if (update) {
    fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
    std::printf("updated %s\n", golden.c_str());
    return 0;
  }
  int aw = 0, ah = 0, bw = 0, bh = 0;
  unsigned char* a = stbi_load(shot.c_str(), &aw, &ah, nullptr, 4);
  unsigned char* b = stbi_load(golden.c_str(), &bw, &bh, nullptr, 4);
  if (!a || !b) {
    std::printf("FAILED: cannot read %s\n", a ? golden.c_str() : shot.c_str());
    return 1;
  }
  const test::ImageDiff d = test::compare_rgba(a, aw, ah, b, bw, bh, 24);
  stbi_image_free(a);
  stbi_image_free(b);
  const bool ok = test::close_enough(d, 2.0, 0.01) && problems == 0;
  std::printf("%s: the splat blend against %s: %s\n", ok ? "ok" : "FAILED", golden.c_str(),
              test::describe(d).c_str());

  // The shadow of a box held 2.5 m over the mound's top along the sun lands on the top, 1.5 m up,
  // where a shadow drawn on flat ground at 0 m would miss it.
  const vec3 sun_dir = sun->transform().forward();
  const vec3 top(0, mound(0, 0), 0);
  const vec3 side = glm::normalize(glm::cross(sun_dir, vec3(0, 1, 0))) * 2.5f;
  const vec3 lit(side.x, mound(side.x, side.z), side.z);
  auto m = std::make_shared<Material>();
  m->set_name("Crate");
  auto crate = GameObject::create("Crate");
  crate->transform().set_position(top - sun_dir * 2.5f);
  crate->transform().set_local_scale(vec3(0.8f));
  auto r = crate->add_component<MeshRenderer>();
  r->set_material(Ref<Material>(m));
  r->set_mesh("box");
  quality::set_shadow_map_size(1024);
  const std::string shaded = (out / "shadow_on_mound.png").string();
  o.screenshots = {{0.3, shaded}};
  bool shadow_ok = engine::run_desktop(o, &report) == 0 && report.screenshots_written == 1;
  quality::reset();
  unsigned char* s = shadow_ok ? stbi_load(shaded.c_str(), &aw, &ah, nullptr, 4) : nullptr;
  if (s) {
    const float dark = brightness(s, aw, ah, c->world_to_screen_point(top));
    const float bright = brightness(s, aw, ah, c->world_to_screen_point(lit));
    shadow_ok = dark < bright * 0.7f;
    std::printf("%s: the box's shadow on the mound's top (%.0f against %.0f beside it)\n",
                shadow_ok ? "ok" : "FAILED", double(dark), double(bright));
    stbi_image_free(s);
  } else {
    std::printf("FAILED: the frame with the box was not drawn\n");
    shadow_ok = false;
  }
  engine::World::reset();
  return ok && shadow_ok ? 0 : 1;
}
