#include "platform/kit/sliding_door.h"

#include "platform/time.h"

namespace mf {

void SlidingDoor::describe(ClassBuilder<SlidingDoor>& c) {
  c.field("openOffset", &SlidingDoor::openOffset)
      .field("speed", &SlidingDoor::speed)
      .field("isOpen", &SlidingDoor::isOpen)
      .field("panel", &SlidingDoor::panel)
      .op("Open", &SlidingDoor::Open);
}
MF_REGISTER(SlidingDoor)

void SlidingDoor::awake() { shut_ = (panel ? panel->transform() : transform()).local_position(); }

void SlidingDoor::Open() { isOpen = true; }

void SlidingDoor::update() {
  if (!isOpen || travelled_ >= 1) return;
  const float length = glm::length(openOffset);
  travelled_ = length > 0 ? glm::min(1.0f, travelled_ + speed * time::delta() / length) : 1.0f;
  (panel ? panel->transform() : transform()).set_local_position(shut_ + openOffset * travelled_);
}

}  // namespace mf
