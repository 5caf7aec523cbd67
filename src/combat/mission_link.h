#pragma once
// What the combat and mission objects read from the mission scene's manager and the menu. The
// default finds them by their registered names: MainScript::levelCount, GameManager::instance
// (win, NoOfEnemies) and EnemyPrefabScript::instance (GunEquipped), so these objects work in any
// scene, with or without a mission manager. Tests install their own.
#include <string_view>

namespace mf {
class Component;
}

namespace mf::combat {

class MissionLink {
 public:
  virtual ~MissionLink() = default;
  // The selected level index (MainScript::levelCount); storage that lives for the whole run.
  virtual int& level_count() = 0;
  // GameManager::instance.win; false while there is no manager.
  virtual bool mission_won() = 0;
  // GameManager::instance.NoOfEnemies[level]. Throws ConfigError, naming `asker`, when the manager
  // or the entry is missing.
  virtual int enemies_of_level(int level, const Component& asker) = 0;
  // EnemyPrefabScript::instance.GunEquipped(). Throws ConfigError when it is missing.
  virtual void equip_wave_gun(const Component& asker) = 0;
};

// nullptr puts the default back.
void set_mission_link(MissionLink* link);
MissionLink& mission();

}  // namespace mf::combat
