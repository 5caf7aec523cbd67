// Golden pictures of small fixed scenes on the desktop renderer (software GL under Xvfb): lit,
// bright and emissive boxes against a low sun's blue glow and the moons, by day, and the same place
// at night with stars; and a row of ever brighter glowing boxes, which the tone step must keep
// apart (rolled off, not clipped). Each is compared with its committed picture within a tolerance.
//   desktop_look GOLDEN_DIR OUTDIR            compare
//   desktop_look GOLDEN_DIR OUTDIR --update   write the pictures as the new golden ones
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/desktop/desktop.h"
#include "golden_image.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/quality.h"
#include "platform/render.h"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

using namespace mf;

namespace {

Ref<Material> material(const char* name, Color c, Color emission = Color{0, 0, 0, 1}) {
  auto m = std::make_shared<Material>();
  m->set_name(name);
  m->color = c;
  if (emission.r > 0 || emission.g > 0 || emission.b > 0) {
    m->emission = true;
    m->emission_color = emission;
  }
  return Ref<Material>(m);
}

void box(const char* name, vec3 pos, vec3 scale, const Ref<Material>& m, const char* mesh = "box") {
  auto o = GameObject::create(name);
  o->transform().set_position(pos);
  o->transform().set_local_scale(scale);
  auto r = o->add_component<MeshRenderer>();
  r->set_material(m);
  r->set_mesh(mesh);
}

struct Look {
  const char* name;
  float sun_elevation, sun_yaw;  // degrees; yaw 180 puts the sun ahead of the camera
  Environment env;
  bool tone_row = false;  // the glowing boxes of build_tone instead
};

void build(const Look& look) {
  engine::World::reset();
  render::environment() = look.env;
  box("Ground", vec3(0, 0, 20), vec3(40, 1, 60), material("Sand", Color{0.78f, 0.46f, 0.3f, 1}), "plane");
  box("White", vec3(-2.2f, 0.75f, 2), vec3(1.5f), material("White", Color{0.95f, 0.95f, 0.95f, 1}));
  box("Rust", vec3(0, 0.75f, 3), vec3(1.5f), material("Rust", Color{0.6f, 0.25f, 0.12f, 1}));
  // Emission past 1: the shoulder rolls it off instead of clipping it flat.
  box("Lamp", vec3(2.2f, 0.75f, 2), vec3(1.2f),
      material("Lamp", Color{0.2f, 0.2f, 0.2f, 1}, Color{1.6f, 1.1f, 0.5f, 1}));
  for (int i = 0; i < 6; ++i)
    box("Far", vec3(float(i) * 9 - 22, 4, 45 + float(i % 3) * 20), vec3(4, 8, 4),
        material("Far", Color{0.5f, 0.4f, 0.35f, 1}));
  auto sun = GameObject::create("Sun");
  sun->transform().set_euler(vec3(look.sun_elevation, look.sun_yaw, 0));
  sun->add_component<Light>()->intensity = 1.45f;  // as the base's sun
  auto cam = GameObject::create("Main Camera");
  cam->set_tag("MainCamera");
  cam->transform().set_position(vec3(0, 1.7f, -5));
  cam->transform().look_at(vec3(0, 4.5f, 20));
  cam->add_component<Camera>();
}

// Glow from 0.3 to 3 on black boxes in the dark, one box in each fifth of the picture.
constexpr float kGlows[] = {0.3f, 0.6f, 1.0f, 1.5f, 3.0f};

void build_tone() {
  engine::World::reset();
  Environment dark;
  dark.skyTop = dark.skyHorizon = dark.ground = Color{0, 0, 0, 1};
  dark.ambient = Color{0, 0, 0, 1};
  dark.fog = false;
  render::environment() = dark;
  for (int i = 0; i < 5; ++i) {
    const float g = kGlows[i];
    box("Glow", vec3(float(i - 2) * 3.0f, 0, 8), vec3(1.5f),
        material("Glow", Color{0, 0, 0, 1}, Color{g, g, g, 1}));
  }
  auto cam = GameObject::create("Main Camera");
  cam->set_tag("MainCamera");
  cam->transform().set_position(vec3(0, 0, 0));
  cam->transform().look_at(vec3(0, 0, 8));
  cam->add_component<Camera>();
}

// The brightest pixel about the middle of each fifth of the middle row must rise with the glow and stay below
// white: a clipping or missing tone step flattens the top, a wrong decode bunches the bottom.
bool tone_keeps_steps(const std::string& shot) {
  int w = 0, h = 0;
  unsigned char* px = stbi_load(shot.c_str(), &w, &h, nullptr, 4);
  if (!px) return false;
  int peak[5] = {};
  for (int x = 0; x < w; ++x) {
    const int fifth = std::min(4, x * 5 / w), from_middle = x - (fifth * 2 + 1) * w / 10;
    if (from_middle * 25 > w || from_middle * -25 > w) continue;
    const int g = px[(std::size_t(h / 2) * std::size_t(w) + std::size_t(x)) * 4 + 1];
    peak[fifth] = std::max(peak[fifth], g);
  }
  stbi_image_free(px);
  bool ok = peak[0] > 60 && peak[4] < 255;
  for (int i = 1; i < 5; ++i) ok = ok && peak[i] >= peak[i - 1] + 3;
  std::printf("tone steps:");
  for (int p : peak) std::printf(" %d", p);
  std::printf("\n");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: desktop_look GOLDEN_DIR OUTDIR [--update]\n");
    return 2;
  }
  const std::string golden = argv[1], out = argv[2];
  const bool update = argc > 3 && std::strcmp(argv[3], "--update") == 0;
  std::filesystem::create_directories(out);

  Environment sunset;
  sunset.phobos = vec2(-26, 24);
  sunset.deimos = vec2(-8, 33);
  Environment night = sunset;
  night.skyTop = Color{0.02f, 0.025f, 0.05f, 1};
  night.skyHorizon = Color{0.1f, 0.08f, 0.1f, 1};
  night.ground = Color{0.08f, 0.05f, 0.04f, 1};
  night.ambient = Color{0.12f, 0.12f, 0.18f, 1};
  night.fogColor = Color{0.08f, 0.07f, 0.09f, 1};
  night.sunlight = Color{0.3f, 0.33f, 0.45f, 1};
  night.stars = 1;
  const Look sunset_look{"sunset", 6, 200, sunset}, day_look{"day", 40, 20, Environment{}},
      night_look{"night", 30, 20, night}, tone_look{"tone", 0, 0, Environment{}, true};
  // A program that fails on a driver: the frame falls back to the low preset's programs, says why,
  // and looks as medium does.
  struct Run {
    const Look& look;
    quality::Preset preset;
    const char* fail_shader;
    const char* logged;
    bool glows = false;  // high's bloom: the sun must glow past where medium draws it
  } const runs[] = {
      {sunset_look, quality::Preset::Medium, "", nullptr},
      {day_look, quality::Preset::Medium, "", nullptr},
      {night_look, quality::Preset::Medium, "", nullptr},
      {tone_look, quality::Preset::Medium, "", nullptr},
      {day_look, quality::Preset::High, "bloom", "drawing without bloom, as the low preset"},
      {sunset_look, quality::Preset::High, "", nullptr, true},
  };

  std::vector<std::string> lines;
  const int sink = log::add_sink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
  int failures = 0;
  for (const Run& run : runs) {
    const Look& look = run.look;
    const bool forced = *run.fail_shader != 0;
    if (update && (forced || run.glows)) continue;
    lines.clear();
    quality::apply_preset(run.preset);
    // The pictures judge light and colour; a preset's render scale would only blur them.
    quality::set_render_scale(1.0f);
    if (look.tone_row) {
      build_tone();
    } else {
      build(look);
    }
    const std::string tag = forced      ? std::string(look.name) + "-without-" + run.fail_shader
                            : run.glows ? std::string(look.name) + "-high"
                                        : look.name;
    const std::string shot = out + "/" + tag + ".png", want = golden + "/look_" + look.name + ".png";
    engine::DesktopOptions o;
    o.width = 320;
    o.height = 180;
    o.audio = false;
    o.fail_shader = run.fail_shader;
    o.screenshots.push_back({0.2, update ? want : shot});
    o.quit_after_seconds = 20;
    engine::DesktopReport report;
    if (engine::run_desktop(o, &report) != 0 || report.screenshots_written != 1) {
      std::printf("FAILED: %s: the run wrote no picture\n", tag.c_str());
      ++failures;
      continue;
    }
    if (update) {
      std::printf("wrote %s\n", want.c_str());
      continue;
    }
    if (run.logged) {
      bool said = false;
      for (const std::string& l : lines) said = said || l.find(run.logged) != std::string::npos;
      std::printf("%s: %s: the failed program is logged with its reason\n", said ? "ok" : "FAILED",
                  tag.c_str());
      failures += said ? 0 : 1;
    }
    const golden::Result d = golden::compare(shot, want);
    if (run.glows) {
      // A glow about the sun and the lamp; a broken frame would differ by far more.
      const bool ok = d.why != "the sizes differ" && d.mean > 0.3 && d.mean < 12;
      std::printf("%s: %s: bloom changes the picture (mean difference %.2f)\n", ok ? "ok" : "FAILED",
                  tag.c_str(), d.mean);
      failures += ok ? 0 : 1;
      continue;
    }
    bool ok = d.ok;
    if (look.tone_row) {
      const bool steps = tone_keeps_steps(shot);
      std::printf("%s: %s: each brighter glow shows brighter, none clipped to white\n",
                  steps ? "ok" : "FAILED", tag.c_str());
      ok = ok && steps;
    }
    std::printf("%s: %s: mean difference %.2f, %.2f %% of pixels off%s%s\n", ok ? "ok" : "FAILED",
                tag.c_str(), d.mean, d.share_off * 100, d.why.empty() ? "" : "; ", d.why.c_str());
    failures += ok ? 0 : 1;
  }
  log::remove_sink(sink);
  engine::World::reset();
  return failures == 0 ? 0 : 1;
}
