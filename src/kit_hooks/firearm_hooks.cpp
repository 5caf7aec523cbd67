// The game's hook point in FirearmComponent: after each shot that leaves the barrel. On the
// mounted-gun wave every shot heats the gun.
#include "frontend/main_script.h"
#include "levels/enemy_prefab_script.h"
#include "platform/kit/firearm.h"

namespace mf {

void FirearmComponent::after_shot() {
  if (MainScript::levelCount != 4) return;
  if (auto wave = EnemyPrefabScript::instance) wave->BulletFired += 1;
}

}  // namespace mf
