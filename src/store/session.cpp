/*
 * Holds the one installed mission pointer and tests on every lookup whether its owner still lives.
 */
#include "store/session.h"

#include "platform/component.h"
#include "platform/log.h"

namespace mf::session {

namespace {
Mission* g_mission = nullptr;
Ref<Component> g_owner;
}  // namespace

// A dead owner only hides the mission; g_mission keeps its old value until the next install.
Mission* mission() { return g_mission && (!g_owner.is_set() || g_owner.alive()) ? g_mission : nullptr; }

Mission& need_mission(const char* who) {
  if (Mission* m = mission()) return *m;
  throw ConfigError(str(who, " needs the mission manager, and there is none in this scene"));
}

void install_mission(Mission* m, Ref<Component> owner) {
  g_mission = m;
  g_owner = m ? std::move(owner) : Ref<Component>{};
}

}  // namespace mf::session
