// The game's hook points in a fighter's brain. The mission fills them in (halting while the
// mission is won or the player's controls are stopped; the melee creature's attack animator).
#include "platform/kit/npc_brain.h"
#include "platform/kit/player_controller.h"

namespace mf {

void NpcBrain::game_frame_step() {
  if (PlayerController::instance && PlayerController::instance->stopControls) StopBrainRoutines();
}

Ref<Animator> NpcBrain::creature_attack_animator() { return animator; }

}  // namespace mf
