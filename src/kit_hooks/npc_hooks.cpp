// The game's hook point in NpcBrain: its frame step, before the brain thinks. A placeholder
// that keeps the fighters' sound at the player's effect volume and halts them while the player's
// controls are stopped; the mission code replaces it.
#include "platform/kit/npc_brain.h"
#include "platform/kit/one_shot.h"
#include "platform/kit/player_controller.h"

namespace mf {

void NpcBrain::game_frame_step() {
  const float v = kit::sound_fx_volume();
  if (voiceSource) voiceSource->set_volume(v);
  if (footstepSource) footstepSource->set_volume(v);
  if (auto p = PlayerController::instance; p && p->stopControls) stop_all_routines();
}

}  // namespace mf
