// The game's hook point in ExplosiveProp: after its blast (the mission hides the creature's pain
// image there). An empty placeholder; the mission code replaces it.
#include "platform/kit/props.h"

namespace mf {

void ExplosiveProp::detonated() {}

}  // namespace mf
