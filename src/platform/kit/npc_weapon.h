#pragma once
// What a fighter's brain pulls the trigger on. The brain calls Fire once per attack; a gunner may
// keep a burst going by itself afterwards.
#include "platform/object.h"

namespace mf::kit {

class NpcWeapon {
 public:
  virtual ~NpcWeapon() = default;
  virtual void Fire() = 0;
};

}  // namespace mf::kit
