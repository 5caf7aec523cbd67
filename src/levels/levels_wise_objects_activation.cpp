/*
 * Sets the scene for the current level: its own object is switched on, the shared environment
 * objects are switched off and the level's list is switched on. A level with an opening gets only
 * the first of these at the start; lvl1Objects does the rest once the opening is over and restores
 * the cameras' culling masks.
 */
#include "levels/levels_wise_objects_activation.h"

#include "platform/config_error.h"
#include "platform/kit/camera_rig.h"
#include "platform/log.h"
#include "store/level_traits.h"
#include "store/session.h"

namespace mf {

namespace {

// Entries are switched one after another, so an unset one stops the work with those before it
// already changed; the error names its index.
void show_all(const std::vector<Ref<GameObject>>& list, bool active, const char* field) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    require(list[i].is_set(), str(field, "[", i, "] is not set"));
    list[i]->set_active(active);
  }
}

}  // namespace

void LevelsWiseObjectsActivation::describe(ClassBuilder<LevelsWiseObjectsActivation>& c) {
  c.static_field("instance", &LevelsWiseObjectsActivation::instance)
      .field("cutsceneEnv", &LevelsWiseObjectsActivation::cutsceneEnv)
      .field("allenvobjs", &LevelsWiseObjectsActivation::allenvobjs)
      .field("lvl1", &LevelsWiseObjectsActivation::lvl1)
      .field("lvl2", &LevelsWiseObjectsActivation::lvl2)
      .field("lvl3", &LevelsWiseObjectsActivation::lvl3)
      .field("lvl4", &LevelsWiseObjectsActivation::lvl4)
      .field("lvl5", &LevelsWiseObjectsActivation::lvl5)
      .field("lvl6", &LevelsWiseObjectsActivation::lvl6)
      .field("lvl7", &LevelsWiseObjectsActivation::lvl7)
      .field("lvl8", &LevelsWiseObjectsActivation::lvl8)
      .field("lvl9", &LevelsWiseObjectsActivation::lvl9)
      .field("lvl10", &LevelsWiseObjectsActivation::lvl10)
      .field("lvlsObjLvlWise", &LevelsWiseObjectsActivation::lvlsObjLvlWise)
      .op("lvl1Objects", &LevelsWiseObjectsActivation::lvl1Objects);
}
MF_REGISTER(LevelsWiseObjectsActivation)

const std::vector<Ref<GameObject>>* LevelsWiseObjectsActivation::list_of(int level) const {
  // The table begins at lvl2, so level index 1 reads slot 0 and index 9 reads slot 8, which is
  // lvl10. Index 0 is answered apart, and an index beyond 9 has no list.
  const std::vector<Ref<GameObject>>* lists[] = {&lvl2, &lvl3, &lvl4, &lvl5, &lvl6,
                                                 &lvl7, &lvl8, &lvl9, &lvl10};
  if (level == 0) return &lvl1;
  return level >= 1 && level <= 9 ? lists[level - 1] : nullptr;
}

void LevelsWiseObjectsActivation::start() {
  instance = self<LevelsWiseObjectsActivation>();
  const int level = session::levelCount;
  require(level >= 0 && static_cast<std::size_t>(level) < lvlsObjLvlWise.size(),
          str("lvlsObjLvlWise[", level, "]: the list has ", lvlsObjLvlWise.size(), " entries"));
  require(lvlsObjLvlWise[level].is_set(), str("lvlsObjLvlWise[", level, "] is not set"));
  lvlsObjLvlWise[level]->set_active(true);
  // The opening reveals its level's objects when it ends (lvl1Objects).
  if (level_traits(level).opening) return;
  // Hiding comes before showing, so an object that is in both lists ends up active.
  show_all(allenvobjs, false, "allenvobjs");
  if (const auto* list = list_of(level)) show_all(*list, true, str("lvl", level + 1).c_str());
}

void LevelsWiseObjectsActivation::lvl1Objects() {
  show_all(allenvobjs, false, "allenvobjs");
  // On a level without an opening this call shows no list, but the shared objects are still hidden
  // and the masks restored.
  if (level_traits(session::levelCount).opening) show_all(lvl1, true, "lvl1");
  auto rig = CameraRig::find();
  require(rig.alive(), "no CameraRig to restore the cameras' culling masks");
  rig->RestoreCullingMasks();
}

}  // namespace mf
