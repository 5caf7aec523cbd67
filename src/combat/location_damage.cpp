#include "combat/location_damage.h"

namespace mf {

void LocationDamage::describe(ClassBuilder<LocationDamage>& c) {
  c.static_field("instance", &LocationDamage::instance)
      .static_field("headshotCount", &LocationDamage::headshotCount);
}
MF_REGISTER(LocationDamage)

void LocationDamage::start() { instance = self<LocationDamage>(); }

}  // namespace mf
