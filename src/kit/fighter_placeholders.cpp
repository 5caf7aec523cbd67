// Stand-ins for the fighters' side of the kit (damage receiver and brain registration) until the
// AI side lands; the game's gunner and hit zones link and run against them. Remove with that merge.
#include "platform/kit/enemy_health.h"
#include "platform/kit/npc_brain.h"

namespace mf {

void EnemyHealth::describe(ClassBuilder<EnemyHealth>& c) {
  c.field("hitPoints", &EnemyHealth::hitPoints)
      .field("maxHitPoints", &EnemyHealth::maxHitPoints)
      .field("slowMotionTime", &EnemyHealth::slowMotionTime)
      .field("removeDelay", &EnemyHealth::removeDelay)
      .field("dead", &EnemyHealth::dead)
      .field("deathaudiosf", &EnemyHealth::deathaudiosf)
      .static_field("enemyCount", &EnemyHealth::enemyCount)
      .op("ApplyDamage", static_cast<void (EnemyHealth::*)(float)>(&EnemyHealth::ApplyDamage));
}
MF_REGISTER(EnemyHealth)

void EnemyHealth::ApplyDamage(const DamageInfo& hit) {
  if (dead || object().compare_tag("Friend")) return;
  hitPoints -= hit.amount;
  if (hitPoints <= 0) {
    dead = true;
    DeathStep(hit);
  }
}

void EnemyHealth::ApplyDamage(float amount) {
  DamageInfo hit;
  hit.amount = amount;
  ApplyDamage(hit);
}

void NpcBrain::describe(ClassBuilder<NpcBrain>& c) {
  c.field("state", &NpcBrain::state)
      .field("target", &NpcBrain::target)
      .field("targetBrain", &NpcBrain::targetBrain)
      .field("lastSeenPosition", &NpcBrain::lastSeenPosition)
      .field("eyeHeight", &NpcBrain::eyeHeight)
      .field("targetEyeHeight", &NpcBrain::targetEyeHeight)
      .field("sightMask", &NpcBrain::sightMask)
      .field("playerObject", &NpcBrain::playerObject)
      .field("voiceSource", &NpcBrain::voiceSource)
      .field("footstepSource", &NpcBrain::footstepSource);
}
MF_REGISTER(NpcBrain)

void NpcBrain::StopBrainRoutines() { stop_all_routines(); }

}  // namespace mf
