// The game's hook points in NpcBrain: its frame step, before the brain thinks, and the animator a
// melee creature's attack drives. Placeholders that halt the fighters while the player's controls
// are stopped and use the creature's own animator; the mission code replaces them.
#include "platform/kit/npc_brain.h"
#include "platform/kit/player_controller.h"

namespace mf {

void NpcBrain::game_frame_step() {
  if (auto p = PlayerController::instance; p && p->stopControls) StopBrainRoutines();
}

Ref<Animator> NpcBrain::creature_attack_animator() { return animator; }

}  // namespace mf
