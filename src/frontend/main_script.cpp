#include "frontend/main_script.h"

namespace mf {

void MainScript::describe(ClassBuilder<MainScript>& c) {
  c.field("MainPanel", &MainScript::MainPanel)
      .field("StorePanel", &MainScript::StorePanel)
      .field("coinPanel", &MainScript::coinPanel)
      .static_field("instance", &MainScript::instance)
      .static_field("levelCount", &MainScript::levelCount);
}
MF_REGISTER(MainScript)

void MainScript::start() {
  instance = self<MainScript>();
  levelCount = 0;
}

}  // namespace mf
