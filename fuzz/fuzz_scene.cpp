// Scene and template files: any text either builds a scene or is refused with "file: pointer: what"
// lines, never an exception or a crash. The first byte picks what the rest is: the scene itself, or
// the template a fixed scene instances (twice, with "set" overrides).
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/scene/json_scene_source.h"
#include "fuzz_support.h"

namespace {
std::filesystem::path g_dir;

constexpr const char* kUsesTemplate = R"({ "objects": [
  { "template": "Thing", "name": "A", "transform": { "position": [1, 2, 3] } },
  { "template": "Thing", "name": "B", "set": { "Light": { "intensity": 2 } } } ] })";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mf::fuzz::quiet_log();
  g_dir = mf::fuzz::scratch("scene");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool as_template = (data[0] & 1) != 0;
  const std::string_view text = mf::fuzz::as_text(data + 1, size - 1);
  std::error_code ec;
  std::filesystem::remove_all(g_dir / "templates", ec);
  if (as_template) {
    mf::fuzz::write_file(g_dir / "templates" / "Thing.json", text);
    mf::fuzz::write_file(g_dir / "scenes" / "Fuzz.json", kUsesTemplate);
  } else {
    std::filesystem::create_directories(g_dir / "templates", ec);
    mf::fuzz::write_file(g_dir / "scenes" / "Fuzz.json", text);
  }
  mf::engine::World::reset();
  {
    mf::engine::JsonSceneSource source(g_dir.string());
    mf::engine::World::get().set_scene_source(&source);
    mf::engine::World::get().load_now("Fuzz");
    mf::engine::World::get().frame(1.0 / 60);
    mf::engine::World::reset();
  }
  return 0;
}
