#pragma once
// The scenario driver: runs a script of commands and checks against the real game, headless.
// A failing line prints "FILE:LINE: ..." and the script goes on; the run ends with
// "N passed, M failed".
#include <string>

#include "app/launch.h"

namespace mf::app {

// Runs the script in `file`; `dump_file` (if not empty) gets the state at the end. Returns the exit
// code: 0 when every check passed, 1 when one failed, 2 when the script cannot be read.
int run_scenario(Launch& launch, const std::string& file, const std::string& dump_file);

}  // namespace mf::app
