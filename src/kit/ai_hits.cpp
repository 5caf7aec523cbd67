#include "kit/ai_hits.h"

namespace mf::kit_ai {

void receivers_of(GameObject& object, std::vector<DamageReceiver*>& out) {
  out.clear();
  for (GameObject* o = &object; o && out.empty(); o = o->parent_ptr()) {
    for (const auto& c : o->components()) {
      if (!c.alive() || !c->enabled()) continue;
      if (auto* r = dynamic_cast<DamageReceiver*>(c.get())) out.push_back(r);
    }
  }
}

bool deliver(GameObject& object, const DamageInfo& hit, std::vector<DamageReceiver*>& scratch) {
  receivers_of(object, scratch);
  // A receiver may kill and destroy; the list was taken before any of them ran.
  for (DamageReceiver* r : scratch) r->ReceiveDamage(hit);
  return !scratch.empty();
}

}  // namespace mf::kit_ai
