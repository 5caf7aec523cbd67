#pragma once
// How the fighters' shots and strikes reach receivers (the fighting side's own copy of the rule, so
// the AI does not depend on the player's weapons being linked in).
#include <vector>

#include "platform/kit/damage.h"

namespace mf::kit_ai {

// The enabled receivers on the object, else on its nearest parent that has some; into out.
void receivers_of(GameObject& object, std::vector<DamageReceiver*>& out);
// Hands the hit to every receiver receivers_of finds; false when there was none.
bool deliver(GameObject& object, const DamageInfo& hit, std::vector<DamageReceiver*>& scratch);

}  // namespace mf::kit_ai
