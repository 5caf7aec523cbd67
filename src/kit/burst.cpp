/*
 * Turns a BurstLook into a particle emitter, either on an object the caller owns or on a temporary
 * one.
 */
#include "kit/burst.h"

namespace mf::kit {

Ref<ParticleSystem> add_burst(GameObject& o, const BurstLook& look) {
  auto p = o.add_component<ParticleSystem>();
  p->playOnAwake = false;
  p->looping = false;
  p->rate = 0;
  p->lifetime = look.lifetime;
  p->startSize = look.startSize;
  p->endSize = look.endSize;
  p->startSpeed = look.startSpeed;
  p->spread = look.spread;
  p->gravity = look.gravity;
  p->startColor = look.start;
  p->endColor = look.end;
  p->maxParticles = look.maxParticles;
  return p;
}

void burst_at(vec3 at, const BurstLook& look, int count, float life) {
  auto o = GameObject::create("Burst");
  o->transform().set_position(at);
  o->transform().set_rotation(look_rotation(vec3(0, 1, 0), vec3(0, 0, 1)));
  add_burst(*o, look)->Emit(count);
  // The particles go with their object, so `life` should outlast look.lifetime: by default 1.5
  // against 0.45 seconds.
  destroy(o, life);
}

}  // namespace mf::kit
