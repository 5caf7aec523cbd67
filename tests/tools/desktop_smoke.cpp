// Opens a real window (under Xvfb in ctest), draws a lit scene built in code plus a known rectangle
// through the interface draw list, writes screenshots and checks what they show.
//   desktop_smoke OUTDIR          the window checks
//   desktop_smoke --no-display    expects run_desktop to refuse at once with the message
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/core/world.h"
#include "engine/desktop/desktop.h"
#include "engine/render/render_state.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/render.h"

#include "desktop_checks.h"

using namespace mf;
using desktop_checks::check;
using desktop_checks::Image;
using desktop_checks::near;

namespace {

Ref<Material> material(const char* name, Color c) {
  auto m = std::make_shared<Material>();
  m->set_name(name);
  m->color = c;
  return Ref<Material>(m);
}

// The mesh name goes to set_mesh() as given, so the scene can ask for one that does not exist. The
// object is returned for callers that still have to set its parent or layer.
Ref<GameObject> box(const char* name, vec3 pos, vec3 scale, const Ref<Material>& m,
                    const char* mesh = "box") {
  auto o = GameObject::create(name);
  o->transform().set_position(pos);
  o->transform().set_local_scale(scale);
  auto r = o->add_component<MeshRenderer>();
  r->set_material(m);
  r->set_mesh(mesh);
  return o;
}

// Starts from an empty world, so run_window() can call it before each of its runs and get the same
// scene. The pixel checks there probe fixed places: moving an object or the camera here means
// choosing those pixels again.
void build_scene() {
  engine::World::reset();
  auto ground =
      box("Ground", vec3(0, 0, 0), vec3(4, 1, 4), material("Sand", Color{0.75f, 0.45f, 0.3f, 1}), "plane");
  box("Red", vec3(-2, 0.5f, 0), vec3(1), material("Red", Color{0.9f, 0.15f, 0.1f, 1}));
  box("Blue", vec3(2, 0.5f, 0), vec3(1), material("Blue", Color{0.1f, 0.2f, 0.9f, 1}));
  box("Pillar", vec3(0, 1.5f, 3), vec3(0.5f, 3, 0.5f), material("Grey", Color{0.6f, 0.6f, 0.6f, 1}),
      "cylinder");
  box("Ball", vec3(0, 0.6f, 0), vec3(1.2f), material("White", Color{1, 1, 1, 1}), "sphere");
  box("Missing", vec3(0, 3, 0), vec3(0.5f), material("Grey2", Color{0.5f, 0.5f, 0.5f, 1}), "no_such_mesh");

  auto sun = GameObject::create("Sun");
  sun->transform().set_euler(vec3(50, 30, 0));
  sun->add_component<Light>()->intensity = 1.1f;
  auto lamp = GameObject::create("Lamp");
  lamp->transform().set_position(vec3(0, 2, -1));
  auto pl = lamp->add_component<Light>();
  pl->type = Light::Point;
  pl->color = Color{1, 0.6f, 0.3f, 1};
  pl->range = 6;

  auto smoke = GameObject::create("Smoke");
  smoke->transform().set_position(vec3(2, 1, 0));
  smoke->transform().set_euler(vec3(-90, 0, 0));
  smoke->add_component<ParticleSystem>()->rate = 40;
  auto tracer = GameObject::create("Tracer")->add_component<LineTracer>();
  // Far longer than the 20 s limit on the run, so the line has hardly faded when the screenshot is
  // taken.
  tracer->fadeTime = 100;
  tracer->Fire(vec3(-3, 1, -2), vec3(3, 1.5f, 2));

  auto cam = GameObject::create("Main Camera");
  cam->set_tag("MainCamera");
  cam->transform().set_position(vec3(0, 3, -8));
  cam->transform().look_at(vec3(0, 0.5f, 0));
  // Leaves out layer 8, which belongs to the weapon camera, and layer 9, which neither camera
  // draws.
  cam->add_component<Camera>()->cullingMask = ~(layer_bit(8) | layer_bit(9));

  // The weapon camera: drawn after the view camera, clearing only depth, seeing only layer 8.
  auto wcam = GameObject::create("Weapon Camera", cam);
  // A zero offset and the identity rotation (w comes first) make the weapon camera share its
  // parent's view exactly.
  wcam->transform().set_local_position(vec3(0));
  wcam->transform().set_local_rotation(quat(1, 0, 0, 0));
  auto wc = wcam->add_component<Camera>();
  wc->depth = 1;
  wc->clearFlags = Camera::Depth;
  wc->cullingMask = layer_bit(8);
  auto gun = box("Gun", vec3(0), vec3(0.3f, 0.2f, 0.8f), material("Gunmetal", Color{0.2f, 0.9f, 0.9f, 1}));
  // Parented before it is placed, so that the next line's position is relative to the weapon
  // camera: 0.5 right, 0.4 down and 1.2 ahead, which puts the gun at the lower right where pixel
  // (460, 300) is probed.
  gun->set_parent(wcam, false);
  gun->transform().set_local_position(vec3(0.5f, -0.4f, 1.2f));
  // Without this the gun would stay on its default layer, and the weapon camera, which sees only
  // layer 8, would not draw it.
  gun->set_layer(8);
  // A box in the middle of the scene on a layer neither camera draws.
  box("Hidden", vec3(0, 0.6f, 0), vec3(2), material("Yellow", Color{1, 1, 0, 1}))->set_layer(9);
}

// Makes three runs with one set of options: the plain scene, the view at half size, and a shader
// that fails. What is set in the options carries over, so the green rectangle is drawn in all
// three, and each later run replaces the screenshot list.
int run_window(const std::string& dir) {
  std::filesystem::create_directories(dir);
  const std::string shot = dir + "/scene.png", placeholder_shot = dir + "/placeholder.png";
  std::vector<std::string> lines;
  // Stays in place through all three runs and is removed before the vector it fills goes out of
  // scope.
  int sink = log::add_sink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });

  build_scene();
  engine::DesktopOptions o;
  o.width = 640;
  o.height = 360;
  o.audio = false;
  o.screenshots.push_back({0.3, shot});
  o.quit_after_seconds = 20;
  o.overlay = [](engine::ui::DrawList& list, int, int) {
    engine::ui::DrawCmd c;
    // Covers x from 100 to 180 and y from 60 to 100, so its centre is (140, 80). The checks below
    // take their pixels from these numbers.
    c.pos = vec2(100, 60);
    c.size = vec2(80, 40);
    c.uv0 = vec2(0);
    c.uv1 = vec2(1);
    c.color = Color{0, 1, 0, 1};
    list.cmds.push_back(c);
  };
  engine::DesktopReport report;
  int code = engine::run_desktop(o, &report);
  check(code == 0, "run_desktop returns 0");
  check(report.screenshots_written == 1, "one screenshot written");

  const Image img(shot);
  check(img.px && img.w == 640 && img.h == 360, "screenshot is a 640x360 PNG");
  if (img.px) {
    std::set<uint32_t> colours;
    // Every fourth pixel each way gives 160 x 90 samples. Each colour is packed into one number so
    // the set can count distinct ones: (18, 52, 86) becomes 0x123456.
    for (int y = 0; y < img.h; y += 4) {
      for (int x = 0; x < img.w; x += 4) {
        const unsigned char* p = img.at(x, y);
        colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
      }
    }
    check(colours.size() > 50, mf::str("the frame is not blank (", colours.size(), " colours)"));
    check(near(img.at(140, 80), 0, 255, 0, 2), "the green rectangle covers its centre");
    // One pixel in from the top left corner and about two from the bottom right, where the fill
    // must still be pure green.
    check(near(img.at(101, 61), 0, 255, 0, 2) && near(img.at(178, 98), 0, 255, 0, 2),
          "the rectangle reaches its corners");
    // Three pixels left of the edge and three below it. The wide tolerance of 40 makes even a
    // greenish fringe fail.
    check(!near(img.at(97, 80), 0, 255, 0, 40) && !near(img.at(140, 103), 0, 255, 0, 40),
          "nothing green just outside it");
    const unsigned char* sky = img.at(320, 5);
    check(sky[0] > sky[2] + 30, "the sky at the top is a dusty Mars colour");
    const unsigned char* gun = img.at(460, 300);
    // The gun's colour has strong green and blue with little red, so both must beat red by 40
    // whatever the lighting does to its brightness.
    check(gun[1] > gun[0] + 40 && gun[2] > gun[0] + 40,
          "the weapon camera draws the cyan gun at the lower right");
    const unsigned char* mid = img.at(320, 200);
    // Looks for yellow, the hidden box's colour. The low limit on blue keeps the white ball, which
    // stands in the same place, from being mistaken for it.
    check(!(mid[0] > 200 && mid[1] > 200 && mid[2] < 80),
          "the cameras leave out a layer their masks exclude");
    bool magenta = false;
    for (int y = 0; y < img.h && !magenta; ++y) {
      for (int x = 0; x < img.w; ++x) magenta = magenta || near(img.at(x, y), 255, 0, 255, 3);
    }
    check(magenta, "the unknown mesh shows as a magenta placeholder");
  }
  bool logged = false;
  for (auto& l : lines)
    logged = logged || l.find("no mesh or model named \"no_such_mesh\"") != std::string::npos;
  check(logged, "the unknown mesh is logged");

  // The 3D view drawn at half size and scaled up: the cameras fill the screen as before, the
  // interface stays sharp.
  {
    const std::string scaled_shot = dir + "/scaled.png";
    // The scene is built anew and then the view is set to 320 x 180, half the window each way. The
    // window itself stays at 640 x 360, so the checks can probe the same pixels as the first run.
    build_scene();
    engine::render::screen_state().render_width = 320;
    engine::render::screen_state().render_height = 180;
    // Assigned rather than appended: with the first run's entry still in the list, two screenshots
    // would be asked for and the count of 1 would fail.
    o.screenshots = {{0.3, scaled_shot}};
    code = engine::run_desktop(o, &report);
    // Put back to 0 before the checks, so the half size does not carry over into the failing
    // shader's run.
    engine::render::screen_state().render_width = engine::render::screen_state().render_height = 0;
    check(code == 0 && report.screenshots_written == 1, "the scaled run writes its screenshot");
    const Image sc(scaled_shot);
    check(sc.px && sc.w == 640 && sc.h == 360, "the scaled screenshot is a 640x360 PNG");
    if (sc.px) {
      check(near(sc.at(101, 61), 0, 255, 0, 2) && near(sc.at(178, 98), 0, 255, 0, 2) &&
                !near(sc.at(98, 80), 0, 255, 0, 40),
            "the interface is drawn at the screen's size over the scaled view");
      const unsigned char* sky = sc.at(320, 5);
      check(sky[0] > sky[2] + 30, "the scaled view keeps the Mars sky");
      const unsigned char* gun = sc.at(460, 300);
      check(gun[1] > gun[0] + 40 && gun[2] > gun[0] + 40, "the scaled weapon camera keeps its place");
    }
  }

  // A shader that does not build: one log line, and the scene drawn in placeholder magenta.
  lines.clear();
  build_scene();
  o.screenshots = {{0.2, placeholder_shot}};
  // Stays set in the shared options, which is why this run comes last.
  o.fail_shader = "lit";
  code = engine::run_desktop(o, &report);
  check(code == 0, "a failing shader does not stop the run");
  int shader_lines = 0;
  // Counts lines instead of just looking for one, so a message repeated for each object or frame
  // would fail the check.
  for (auto& l : lines) shader_lines += l.find("shader \"lit\" failed to build") != std::string::npos ? 1 : 0;
  check(shader_lines == 1, mf::str("the failing shader is logged once (", shader_lines, ")"));
  const Image ph(placeholder_shot);
  check(ph.px && near(ph.at(320, 215), 255, 0, 255, 3), "objects draw magenta without their shader");
  log::remove_sink(sink);
  engine::World::reset();
  return desktop_checks::result();
}

// Meant to run where no display can be opened. It first checks two helpers that need no window,
// the size parser and the session bus guard, and then that run_desktop() refuses to start.
int run_no_display() {
  struct Case {
    const char* text;
    bool ok;
    int w, h;
  } cases[] = {{"1280x720", true, 1280, 720}, {"854X480", true, 854, 480}, {"x720", false, 0, 0},
               {"1280x", false, 0, 0},        {"12a0x720", false, 0, 0},   {"0x720", false, 0, 0},
               {"-5x720", false, 0, 0},       {"99999999x1", false, 0, 0}};
  for (const auto& c : cases) {
    int w = 0, h = 0;
    bool ok = engine::parse_window_size(c.text, w, h);
    // The sizes are compared only when parsing succeeds; for refused text, nothing is asked of
    // what is left in w and h.
    check(ok == c.ok && (!ok || (w == c.w && h == c.h)), mf::str("--window ", c.text));
  }
  // No session bus: the D-Bus client must not fork the game to launch one. A bus that is there
  // (named, or the user bus in the runtime folder) is left to be found.
  const std::filesystem::path runtime = std::filesystem::temp_directory_path() / str("mf-bus-", getpid());
  // The process id in the folder's name keeps test runs at the same time from sharing it.
  std::filesystem::create_directories(runtime);
  // A null address means the variable starts unset, and a null `after` means it must still be
  // unset afterwards. The case with a user bus has to stay last: its file remains in the folder,
  // and the first case needs a folder without one.
  struct Bus {
    const char* address;
    bool user_bus;
    const char* after;
  } buses[] = {{nullptr, false, "disabled:"},
               {"unix:path=/run/b", false, "unix:path=/run/b"},
               {nullptr, true, nullptr}};
  for (const auto& b : buses) {
    b.address ? setenv("DBUS_SESSION_BUS_ADDRESS", b.address, 1) : unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // An empty ordinary file takes the place of the user bus; nothing listens on it.
    if (b.user_bus) std::ofstream(runtime / "bus") << "";
    engine::no_session_bus_autolaunch();
    const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A null result is tested before it is made into a string, since building a std::string from
    // null is undefined.
    check(b.after ? now && std::string(now) == b.after : now == nullptr,
          mf::str("session bus ", b.address ? b.address : "unset", b.user_bus ? " with a user bus" : ""));
  }
  std::filesystem::remove_all(runtime);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // No time limit is set here, because the run is expected to return at once.
  engine::DesktopOptions o;
  o.audio = false;
  std::vector<std::string> lines;
  int sink = log::add_sink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
  int code = engine::run_desktop(o);
  log::remove_sink(sink);
  check(code == 1, "no display gives exit code 1");
  bool said = false;
  // The message must start its line, and the hint about --headless must be in that same line.
  for (auto& l : lines)
    said = said ||
           (l.find("no display found (SDL: ") == 0 && l.find("run with --headless") != std::string::npos);
  check(said, "and says so, pointing at --headless");
  return desktop_checks::result();
}

}  // namespace

int main(int argc, char** argv) {
  // Tested before the general form, which would otherwise take --no-display as the name of the
  // output folder.
  if (argc == 2 && std::strcmp(argv[1], "--no-display") == 0) return run_no_display();
  if (argc != 2) {
    std::fprintf(stderr, "usage: desktop_smoke OUTDIR | --no-display\n");
    return 2;
  }
  return run_window(argv[1]);
}
