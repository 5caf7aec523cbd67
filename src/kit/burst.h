#pragma once
// Particle bursts of the kit's effects: emitted on demand, never looping.
#include "platform/render.h"

namespace mf::kit {

struct BurstLook {
  float lifetime = 0.45f;
  float startSize = 0.08f, endSize = 0.25f;
  float startSpeed = 3;
  float spread = 55;
  float gravity = 6;
  Color start{1, 1, 1, 1}, end{1, 1, 1, 0};
  int maxParticles = 40;
};

// A burst emitter on o that emits only when asked.
Ref<ParticleSystem> add_burst(GameObject& o, const BurstLook& look);

// A short-lived object at `at` facing up that emits `count` particles once and is then removed.
void burst_at(vec3 at, const BurstLook& look, int count, float life = 1.5f);

}  // namespace mf::kit
