// Desktop runtime entry; the window, renderer and input backends live beside this file.
#include "engine/desktop/desktop.h"

#include "platform/log.h"

namespace mf::engine {

int run_desktop(const DesktopOptions&) {
  log::error("the desktop runtime is not built into this version; run with --headless");
  return 2;
}

}  // namespace mf::engine
