#pragma once
// The mission's part of the kit's player, fighters and weapons: the win, the loss, the death step,
// auto-fire and the grenade offer. The mission manager installs them while it lives.
#include "platform/component.h"

namespace mf {

class GameManager;

// Installs the mission's kit hooks, for as long as `manager` lives; they work on it.
void install_mission_hooks(const Ref<GameManager>& manager);

}  // namespace mf
