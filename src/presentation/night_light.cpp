#include "presentation/night_light.h"

namespace mf {

void NightLight::describe(ClassBuilder<NightLight>&) {}
MF_REGISTER(NightLight)

void NightLight::on_enable() {
  // Collected first: turning a light off takes it out of the list being read.
  suns_.clear();
  for (Light* l : Light::all())
    if (l->type == Light::Directional && &l->object() != &object()) suns_.push_back(l->self<Light>());
  for (const Ref<Light>& l : suns_) l->set_enabled(false);
}

void NightLight::on_disable() {
  for (const Ref<Light>& l : suns_)
    if (l) l->set_enabled(true);
  suns_.clear();
}

}  // namespace mf
