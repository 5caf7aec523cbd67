/*
 * Answers the player's entry by switching two object lists and then running the bound calls.
 */
#include "levels/zone_event.h"

#include "platform/physics.h"

namespace mf {

void ZoneEvent::describe(ClassBuilder<ZoneEvent>& c) {
  c.field("show", &ZoneEvent::show)
      .field("hide", &ZoneEvent::hide)
      .field("onEnter", &ZoneEvent::onEnter)
      .field("once", &ZoneEvent::once)
      .field("fired", &ZoneEvent::fired);
}
MF_REGISTER(ZoneEvent)

void ZoneEvent::on_trigger_enter(const Contact& other) {
  if (!other.object || !other.object->compare_tag("Player")) return;
  if (once && fired) return;
  // Set before the calls, so an entry they cause does not fire again while once is on.
  fired = true;
  for (const auto& o : show)
    if (o) o->set_active(true);
  // Runs after show, so an object in both lists ends up hidden.
  for (const auto& o : hide)
    if (o) o->set_active(false);
  onEnter.invoke();
}

}  // namespace mf
