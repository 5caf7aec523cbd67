// Materials and composite models from JSON text: each input is parsed as a materials file and as a
// model; a bad one is an error string, never an exception or a crash.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/mesh.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mf::fuzz::quiet_log();
  // Models name materials; give them the shipped ones so a seed model gets past the lookups.
  mf::render::load_materials(MF_DATA_DIR "/materials");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = mf::fuzz::as_text(data, size);
  std::string error;
  std::vector<mf::Ref<mf::Material>> materials;
  const bool materials_ok = mf::render::parse_materials("fuzz.json", text, materials, error);
  if (!materials_ok && error.empty()) __builtin_trap();  // a refusal always says why
  mf::render::Model model;
  error.clear();
  const bool model_ok = mf::render::parse_model("Fuzz", text, model, error);
  if (!model_ok && error.empty()) __builtin_trap();
  return 0;
}
