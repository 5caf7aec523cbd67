#include "engine/core/world.h"

int main() {
  auto& w = mf::engine::World::get();
  for (int i = 0; i < 10; ++i) w.frame(1.0 / 60);
  return 0;
}
