#pragma once
// Brings a level's enemies in one by one: the scene starts with the first three of the level's list
// active, and each counted kill shows the next, until the level's enemy total has been shown.
#include <vector>

#include "platform/component.h"

namespace mf {

// One level's enemies, in the order they appear.
struct LevelsEnemiesf {
  MF_RECORD(LevelsEnemiesf)
  std::vector<Ref<GameObject>> enemieslvls;
};

class ActiveEnemyAtATime : public Component {
  MF_CLASS(ActiveEnemyAtATime)
 public:
  // Index in the level's list of the enemy shown next; the death handling raises it with each kill.
  static inline int counterenemf = 0;
  static inline Ref<ActiveEnemyAtATime> instance;

  std::vector<LevelsEnemiesf> enemiesAllLevels;  // one list per level index

  // After a counted kill: shows the next enemy of the level while its total allows.
  void activeOneEnemyAtATime();

  void start() override;
};

}  // namespace mf
