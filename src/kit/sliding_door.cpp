/*
 * Slides a door between its closed position, stored by awake(), and an offset along one of its own
 * axes. Open() starts a routine that eases it there over openTime, while Close() puts it back at
 * once. Both work through amount_, the progress of the slide from 0 to 1.
 */
#include "platform/kit/sliding_door.h"

#include <algorithm>

#include "platform/kit/one_shot.h"
#include "platform/time.h"

namespace mf {

void SlidingDoor::describe(ClassBuilder<SlidingDoor>& c) {
  c.field("vertical", &SlidingDoor::vertical)
      .field("distance", &SlidingDoor::distance)
      .field("openTime", &SlidingDoor::openTime)
      .field("isOpen", &SlidingDoor::isOpen)
      .field("opening", &SlidingDoor::opening)
      .field("source", &SlidingDoor::source)
      .field("openSound", &SlidingDoor::openSound)
      .op("Open", &SlidingDoor::Open)
      .op("Close", &SlidingDoor::Close);
}
MF_REGISTER(SlidingDoor)

void SlidingDoor::awake() { closed_ = transform().local_position(); }

void SlidingDoor::Open() {
  if (isOpen || opening) return;
  if (!object().active_in_hierarchy()) {
    // Nothing can move it while it is switched off: it is simply open when it comes back.
    amount_ = 1;
    isOpen = true;
    transform().set_local_position(closed_ + way());
    return;
  }
  opening = true;
  if (source && openSound) {
    source->PlayOneShot(openSound, kit::sound_fx_volume());
  } else if (openSound) {
    kit::play_one_shot(openSound, transform().position(), kit::sound_fx_volume());
  }
  start_routine("slide", slide());
}

void SlidingDoor::Close() {
  // The slide must stop first, or it would carry on from the reset amount_ and open the door
  // again.
  stop_routine("slide");
  opening = false;
  isOpen = false;
  amount_ = 0;
  transform().set_local_position(closed_);
}

// Along the door's own axes, in its parent's space.
vec3 SlidingDoor::way() const {
  return transform().local_rotation() * (vertical ? vec3(0, 1, 0) : vec3(1, 0, 0)) * distance;
}

Routine SlidingDoor::slide() {
  const vec3 way = this->way();
  while (amount_ < 1) {
    co_await next_frame();
    amount_ = openTime > 0 ? std::min(1.0f, amount_ + time::delta() / openTime) : 1;
    // Eases in and out: amount_ 0.25 gives about 0.156 of the way, and 0.5 gives exactly half.
    const float eased = amount_ * amount_ * (3 - 2 * amount_);
    transform().set_local_position(closed_ + way * eased);
  }
  opening = false;
  isOpen = true;
}

}  // namespace mf
