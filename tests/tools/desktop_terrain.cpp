// The ground's splat blend on a real (virtual) display: a small mound whose quarters are sand,
// rock, regolith and dust, seen from above in the sun, against a committed picture.
//   desktop_terrain FIXTURE_DIR TEXTURE_DIR OUTDIR [--update]
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/world.h"
#include "engine/desktop/desktop.h"
#include "image_compare.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/terrain.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

using namespace mf;
namespace fs = std::filesystem;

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
  return ok ? 0 : 1;
}
