/*
 * Small components that change the look or sound of their own object. One writes an emissive
 * colour at start and another hides a renderer. Two carry state between frames: the sound
 * component remembers a particle count, and the fade counts elapsed time from each enable. The
 * others only register with the engine.
 */
#include "presentation/effects.h"

#include <algorithm>

#include "platform/config_error.h"
#include "platform/log.h"
#include "platform/time.h"

namespace mf {

void HDRColorChange::describe(ClassBuilder<HDRColorChange>& c) {
  c.field("colorStart", &HDRColorChange::colorStart).field("rend", &HDRColorChange::rend);
}
MF_REGISTER(HDRColorChange)

void ParticleSound::describe(ClassBuilder<ParticleSound>& c) {
  c.field("OnBirthSound", &ParticleSound::OnBirthSound)
      .field("emitter", &ParticleSound::emitter)
      .field("particleNum", &ParticleSound::particleNum);
}
MF_REGISTER(ParticleSound)

void Waypoint::describe(ClassBuilder<Waypoint>&) {}
MF_REGISTER(Waypoint)
void ObjectSpawner::describe(ClassBuilder<ObjectSpawner>&) {}
MF_REGISTER(ObjectSpawner)
void FindPlayer::describe(ClassBuilder<FindPlayer>& c) { c.field("target", &FindPlayer::target); }
MF_REGISTER(FindPlayer)

void FadeOverlay::describe(ClassBuilder<FadeOverlay>& c) {
  c.field("from", &FadeOverlay::from).field("to", &FadeOverlay::to).field("duration", &FadeOverlay::duration);
}
MF_REGISTER(FadeOverlay)

void HDRColorChange::start() {
  // Replaces whatever scene data put in rend.
  rend = get_component<Renderer>();
  require(rend.is_set(), str(object().path(), ": HDRColorChange needs a renderer on its object"));
  Material& m = rend->instance_material();
  m.enable_keyword("_EMISSION");
  m.set_color("_EmissionColor", colorStart);
  render::set_emissive(*rend, colorStart);
  render::update_environment();
}

void ParticleSound::start() { source_ = get_component<AudioSource>(); }

void ParticleSound::update() {
  if (!emitter.alive()) return;
  const int count = emitter->particle_count();
  // Counts of 3, 5, 4, 5 play on both rises to 5 and stay silent on the fall, because particleNum
  // follows the count down too.
  if (count > particleNum && source_) {
    source_->clip = OnBirthSound;
    source_->Play();
  }
  particleNum = count;
}

void Waypoint::start() {
  if (auto r = get_component<Renderer>()) r->set_enabled(false);
}

void FadeOverlay::on_enable() {
  if (!image_) image_ = get_component<Image>();
  elapsed_ = 0;
  apply(from);
}

void FadeOverlay::update() {
  if (elapsed_ >= duration) return;
  elapsed_ += time::delta();
  // The clamp stops the last frame overshooting: with duration 1, an elapsed 1.03 gives t = 1, and
  // later updates return early.
  const float t = duration > 0 ? std::clamp(elapsed_ / duration, 0.0f, 1.0f) : 1.0f;
  apply(from + (to - from) * t);
}

void FadeOverlay::apply(float alpha) {
  if (image_) image_->color.a = alpha;
}

}  // namespace mf
