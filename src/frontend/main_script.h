#pragma once
// The menu controller. For now it carries what the mission needs from it: the level index that
// crosses into the mission scene and the panels the rewarded advert looks at. The menu behaviour
// (defaults, settings, level start) fills this class in.
#include "platform/object.h"

namespace mf {

class MainScript : public Component {
  MF_CLASS(MainScript)
 public:
  static inline Ref<MainScript> instance;
  // 0-based index of the mission the mission scene builds; the player sees levelCount + 1.
  static inline int levelCount = 0;

  Ref<GameObject> MainPanel, StorePanel, coinPanel;

  void start() override;
};

}  // namespace mf
