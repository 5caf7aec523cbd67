// The game's hook point in FirearmComponent: after each shot that leaves the barrel. An empty
// placeholder; the wave mission's shot counter replaces it.
#include "platform/kit/firearm.h"

namespace mf {

void FirearmComponent::after_shot() {}

}  // namespace mf
