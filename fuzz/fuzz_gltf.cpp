// Model files from arbitrary bytes: each input is read as a .glb; a bad one is an error string,
// never an exception or a crash, and a good one poses and skins.
#include <cstdint>
#include <string>

#include "engine/render/gltf.h"
#include "engine/render/mesh.h"
#include "fuzz_support.h"

namespace {
std::filesystem::path g_dir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mf::fuzz::quiet_log();
  g_dir = mf::fuzz::scratch("gltf");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mf::render::forget_model_files();  // so millions of inputs do not pile up
  const auto file = g_dir / "input.glb";
  mf::fuzz::write_file(file, mf::fuzz::as_text(data, size));
  mf::render::Model model;
  std::string error;
  if (!mf::render::load_gltf(file.string(), "fuzz.glb", model, error)) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  mf::render::Pose pose;
  pose.reset(model.gltf);
  for (int c = 0; c < static_cast<int>(model.gltf->clips.size()); ++c) pose.sample(c, 0.5f, 0.5f);
  pose.finish();
  std::vector<mf::vec3> skinned;
  mf::render::skin_on_cpu(*model.gltf, pose, skinned);
  return 0;
}
