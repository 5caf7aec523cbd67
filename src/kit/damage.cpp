/*
 * Carries a hit to whatever can take it: the walk climbs from the struck object and stops at the
 * first one with live, enabled receivers, so ancestors above that one are not hit.
 */
#include "platform/kit/damage.h"

namespace mf::kit {

void find_receivers(GameObject& object, std::vector<DamageReceiver*>& out) {
  out.clear();
  for (GameObject* o = &object; o && out.empty(); o = o->parent_ptr()) {
    for (const auto& c : o->components()) {
      if (!c.alive() || !c->enabled()) continue;
      if (auto* r = dynamic_cast<DamageReceiver*>(c.get())) out.push_back(r);
    }
  }
}

bool deliver(GameObject& object, const DamageInfo& hit) {
  // Receivers may destroy or disable others as they die; a local copy keeps the walk stable.
  thread_local std::vector<DamageReceiver*> receivers;
  std::vector<DamageReceiver*> local;
  // Swapping keeps the buffer's capacity for the next hit, and a nested deliver finds an empty
  // vector.
  local.swap(receivers);
  find_receivers(object, local);
  const bool any = !local.empty();
  for (auto* r : local) r->ReceiveDamage(hit);
  local.clear();
  receivers.swap(local);
  return any;
}

bool is_enemy(const GameObject& object) {
  for (const GameObject* o = &object; o; o = o->parent_ptr()) {
    if (o->compare_tag("Robot") || o->compare_tag("Creature")) return true;
  }
  return false;
}

}  // namespace mf::kit
