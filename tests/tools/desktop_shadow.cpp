// The sun's shadow on a real (virtual) display: a box on a plane under the sun, drawn and compared
// with a committed picture; the shadow falls where the sun puts it, lit ground around it is clean
// (no acne), and with the shadow size at 0 nothing is shadowed.
//   desktop_shadow GOLDEN_DIR OUTDIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/world.h"
#include "engine/desktop/desktop.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/quality.h"
#include "platform/render.h"

#define STB_IMAGE_IMPLEMENTATION
#include "golden_image.h"

using namespace mf;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

constexpr int kWidth = 480, kHeight = 270;

Ref<GameObject> box(const char* name, vec3 pos, vec3 scale, Color c) {
  auto m = std::make_shared<Material>();
  m->set_name(name);
  m->color = c;
  auto o = GameObject::create(name);
  o->transform().set_position(pos);
  o->transform().set_local_scale(scale);
  auto r = o->add_component<MeshRenderer>();
  r->set_material(Ref<Material>(m));
  r->set_mesh("box");
  return o;
}

struct ShadowScene {
  Ref<Camera> camera;
  vec3 sun_dir{0};
};

ShadowScene build() {
  engine::World::reset();
  Environment& env = render::environment();
  env = Environment{};
  env.fog = false;
  env.ambient = Color{0.3f, 0.27f, 0.25f, 1};
  env.ground = Color{0.3f, 0.2f, 0.15f, 1};
  box("Ground", vec3(0, -0.1f, 0), vec3(16, 0.2f, 16), Color{0.8f, 0.55f, 0.4f, 1});
  box("Crate", vec3(0, 1, 0), vec3(1, 2, 1), Color{0.5f, 0.6f, 0.7f, 1});
  auto sun = GameObject::create("Sun");
  sun->transform().set_euler(vec3(45, 150, 0));
  auto l = sun->add_component<Light>();
  l->intensity = 1.2f;
  auto cam = GameObject::create("Main Camera");
  cam->transform().set_position(vec3(-3, 6, -8));
  cam->transform().look_at(vec3(0, 0, 1));
  auto c = cam->add_component<Camera>();
  c->clearFlags = Camera::SolidColor;
  c->backgroundColor = Color{0.1f, 0.1f, 0.15f, 1};
  return {c, sun->transform().forward()};
}

bool shoot(const std::string& file) {
  engine::DesktopOptions o;
  o.width = kWidth;
  o.height = kHeight;
  o.audio = false;
  o.screenshots.push_back({0.3, file});
  o.quit_after_seconds = 20;
  engine::DesktopReport report;
  return engine::run_desktop(o, &report) == 0 && report.screenshots_written == 1;
}

struct Image {
  int w = 0, h = 0;
  unsigned char* px = nullptr;
  explicit Image(const std::string& file) { px = stbi_load(file.c_str(), &w, &h, nullptr, 4); }
  ~Image() { stbi_image_free(px); }
  // Mean brightness of a 5 x 5 patch about a pixel.
  float at(vec3 screen) const {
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
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: desktop_shadow GOLDEN_DIR OUTDIR\n");
    return 2;
  }
  const std::string golden_dir = argv[1], dir = argv[2];
  std::filesystem::create_directories(dir);

  // Where the crate's shadow lies: its middle carried along the sun down to the ground; lit ground
  // the same distance off to the side of it.
  ShadowScene s = build();
  const vec3 mid(0, 1, 0);
  const vec3 shade = mid + s.sun_dir * (mid.y / -s.sun_dir.y);
  const vec3 side = glm::normalize(glm::cross(s.sun_dir, vec3(0, 1, 0)));
  const vec3 lit = shade + side * 3.0f;

  quality::set_shadow_map_size(1024);
  const std::string shot = dir + "/shadow.png";
  check(shoot(shot), "the shadowed frame is drawn");
  // After the run: the screen has the shot's size.
  const vec3 shade_px = s.camera->world_to_screen_point(shade);
  const vec3 lit_px = s.camera->world_to_screen_point(lit);
  const golden::Result g = golden::compare(shot, golden_dir + "/shadow.png");
  check(g.ok, str("it matches the golden picture (", g.why, g.why.empty() ? "" : "; ", "mean difference ",
                  g.mean, ", ", g.share_off * 100, " % of pixels off)"));
  {
    Image img(shot);
    check(img.px != nullptr, "the shadowed frame reads back");
    if (img.px) {
      const float dark = img.at(shade_px), bright = img.at(lit_px);
      check(dark < bright * 0.7f,
            str("the shadow falls where the sun puts it (", dark, " against ", bright, ")"));
      // Acne would stripe the lit ground: a row of patches across it stays even.
      float lo = 1e9f, hi = 0;
      for (float t = -1; t <= 1; t += 0.25f) {
        const float v = img.at(s.camera->world_to_screen_point(lit + vec3(t, 0, t * 0.5f)));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      check(hi - lo < 10, str("lit ground is even, no acne (", lo, " to ", hi, ")"));
    }
  }

  build();
  quality::set_shadow_map_size(0);
  const std::string flat = dir + "/no_shadow.png";
  check(shoot(flat), "the frame without shadows is drawn");
  {
    Image img(flat);
    if (img.px) {
      const float there = img.at(shade_px), bright = img.at(lit_px);
      check(there > bright * 0.9f,
            str("with the shadow size at 0 nothing is shadowed (", there, " against ", bright, ")"));
    }
  }
  quality::reset();
  engine::World::reset();
  return failures == 0 ? 0 : 1;
}
