// marsfront: the desktop game, a headless run, or a scenario script.
#include <cstdio>

#include "app/launch.h"
#include "app/options.h"
#include "app/scenario.h"
#include "app/state_dump.h"
#include "engine/desktop/desktop.h"

int main(int argc, char** argv) {
  mf::app::Options options;
  if (auto code = mf::app::parse_options(argc, argv, options)) return *code;

  mf::app::Launch launch(options);
  if (!launch.init()) return 1;

  if (!options.script.empty()) {
    if (!options.scene.empty() || options.level) {
      if (!(options.level ? launch.start_level(*options.level) : launch.start(options.scene))) return 1;
    }
    return mf::app::run_scenario(launch, options.script, options.dump);
  }

  const bool started = options.level ? launch.start_level(*options.level) : launch.start(options.scene);
  if (!started) {
    std::fprintf(stderr, "marsfront: the first scene did not load; see %s/marsfront.log\n",
                 launch.data_dir().c_str());
    return 1;
  }

  int code = 0;
  if (options.headless) {
    launch.run_headless();
  } else {
    mf::engine::DesktopOptions desktop;
    desktop.width = options.width;
    desktop.height = options.height;
    desktop.fullscreen = options.fullscreen;
    code = mf::engine::run_desktop(desktop);
  }
  if (!options.dump.empty() && !mf::app::write_state(options.dump)) code = code ? code : 1;
  return code;
}
