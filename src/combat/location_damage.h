#pragma once
// A body-part hit zone. For now it holds the head-shot count that the mission pays out at a win;
// the combat code (zones, multipliers, the head-shot sound) fills this class in.
#include "platform/object.h"

namespace mf {

class LocationDamage : public Component {
  MF_CLASS(LocationDamage)
 public:
  static inline Ref<LocationDamage> instance;
  // Head-shot kills since the count was last reset.
  static inline int headshotCount = 0;

  void start() override;
};

}  // namespace mf
