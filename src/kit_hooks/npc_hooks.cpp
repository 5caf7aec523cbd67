// The game's hook point in NpcBrain: its frame step, before the brain thinks. Fighters sound at the
// player's effect volume and stand still once the mission is won or being lost; the animator a melee
// creature's attack drives.
#include "mission/game_manager.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/one_shot.h"
#include "platform/kit/player_controller.h"

namespace mf {

void NpcBrain::game_frame_step() {
  const float v = kit::sound_fx_volume();
  if (voiceSource) voiceSource->set_volume(v);
  if (footstepSource) footstepSource->set_volume(v);
  const bool won = GameManager::instance && GameManager::instance->win;
  const bool stopped = PlayerController::instance && PlayerController::instance->stopControls;
  if (won || stopped) StopBrainRoutines();
}

// A melee creature's attack drives its own animator.
Ref<Animator> NpcBrain::creature_attack_animator() { return animator; }

}  // namespace mf
