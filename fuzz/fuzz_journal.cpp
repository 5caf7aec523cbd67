// Input journals: any bytes load or are refused with a message; what loads plays back without harm.
#include <cstdint>
#include <string>

#include "engine/core/input_state.h"
#include "engine/core/journal.h"
#include "fuzz_support.h"

namespace {
std::string g_file;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mf::fuzz::quiet_log();
  g_file = (mf::fuzz::scratch("journal") / "input.journal").string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mf::fuzz::write_file(g_file, mf::fuzz::as_text(data, size));
  std::string error;
  auto journal = mf::engine::journal::load(g_file, error);
  if (!journal) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  for (const auto& frame : journal->frames) {
    mf::engine::journal::apply(*journal, frame, nullptr);
    mf::engine::input_state().end_frame();
  }
  mf::engine::input_state().reset();
  return 0;
}
