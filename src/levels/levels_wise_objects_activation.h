#pragma once
// Shows the objects of the selected level and hides the shared environment where that level does
// not use it. Level index 0 gets its own objects later, from lvl1Objects, once its opening ends.
#include <vector>

#include "platform/component.h"

namespace mf {

class LevelsWiseObjectsActivation : public Component {
  MF_CLASS(LevelsWiseObjectsActivation)
 public:
  static inline Ref<LevelsWiseObjectsActivation> instance;

  Ref<GameObject> cutsceneEnv;  // kept for the scene; nothing here uses it
  std::vector<Ref<GameObject>> allenvobjs;
  std::vector<Ref<GameObject>> lvl1, lvl2, lvl3, lvl4, lvl5, lvl6, lvl7, lvl8, lvl9, lvl10;
  std::vector<Ref<GameObject>> lvlsObjLvlWise;  // one object per level index

  // Hides the shared environment, shows level index 0's objects on that level, and puts the
  // cameras' culling masks back on every level.
  void lvl1Objects();

  void start() override;

  // The own objects of level index 0..9 (lvl1..lvl10); nullptr for any other index.
  const std::vector<Ref<GameObject>>* list_of(int level) const;
};

}  // namespace mf
