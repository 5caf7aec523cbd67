#pragma once
// A computer fighter's mind: idle, patrol, chase, attack, dead. It sees by a cone and a ray
// against sightMask; aliens hunt the player and the friends, friends hunt the aliens and follow the
// player when none is seen. It moves with the NavAgent on its object and calls the gunner's Fire
// once per attack ("Creature"-tagged melee creatures set "IsAttackState" instead).
//
// Hook point of the game: game_frame_step() runs every frame before the brain thinks
// (src/kit_hooks/npc_hooks.cpp). Registration and the rest are defined in src/kit/ with the AI side.
#include "platform/audio.h"
#include "platform/object.h"

namespace mf {

class NavAgent;

class NpcBrain : public Component {
  MF_CLASS(NpcBrain)
 public:
  enum State : int { Idle = 0, Patrol = 1, Chase = 2, Attack = 3, Dead = 4 };

  int state = Idle;
  Ref<GameObject> target;     // the target's transform
  Ref<NpcBrain> targetBrain;  // the target's brain when it is a computer fighter
  vec3 lastSeenPosition{0};
  float eyeHeight = 1.6f;        // eyes above the origin
  float targetEyeHeight = 1.4f;  // what it assumes of its target
  int sightMask = -1;
  Ref<GameObject> playerObject;
  Ref<AudioSource> voiceSource;
  Ref<AudioSource> footstepSource;

  // Stops every routine of the brain (attacks, waits); it thinks again next frame unless kept halted.
  void StopBrainRoutines();

  // Hook of the game.
  void game_frame_step();
};

}  // namespace mf
