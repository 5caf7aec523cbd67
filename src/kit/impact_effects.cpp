#include "platform/kit/impact_effects.h"

#include "platform/kit/combat_fx.h"
#include "platform/kit/damage.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/one_shot.h"
#include "platform/kit/player_controller.h"
#include "platform/time.h"

namespace mf {

namespace {
constexpr Color kHumanBlood{0.62f, 0.06f, 0.05f, 1};
}

void ImpactEffects::describe(ClassBuilder<ImpactEffects>& c) {
  c.field("tracerCount", &ImpactEffects::tracerCount)
      .field("tracerLength", &ImpactEffects::tracerLength)
      .field("tracerSpeed", &ImpactEffects::tracerSpeed)
      .field("tracerReach", &ImpactEffects::tracerReach)
      .field("tracerColor", &ImpactEffects::tracerColor)
      .field("sparkColor", &ImpactEffects::sparkColor)
      .field("dustColor", &ImpactEffects::dustColor)
      .field("alienColor", &ImpactEffects::alienColor)
      .field("hitSound", &ImpactEffects::hitSound)
      .field("metalSound", &ImpactEffects::metalSound)
      .field("fleshSound", &ImpactEffects::fleshSound)
      .static_field("instance", &ImpactEffects::instance);
}
MF_REGISTER(ImpactEffects)

void ImpactEffects::awake() {
  instance = self<ImpactEffects>();
  // The pools live at the scene root on the default layer: the weapon object they belong to is
  // drawn by the weapon camera only, the world's effects by the view camera.
  auto pool = GameObject::create(object().name() + " effects");
  for (int i = 0; i < tracerCount; ++i) {
    auto o = GameObject::create("Tracer", pool);
    Streak s;
    s.line = o->add_component<LineTracer>();
    s.line->width = 0.025f;
    s.line->fadeTime = 0.06f;
    streaks_.push_back(std::move(s));
  }
  CombatFx::get();  // its pools made now, not at the first shot
}

void ImpactEffects::Tracer(vec3 direction, vec3 start, float distance, float underwater_distance,
                           bool player) {
  if (streaks_.empty() || glm::length(direction) < 1e-6f) return;
  Streak& s = streaks_[next_streak_];
  next_streak_ = (next_streak_ + 1) % streaks_.size();
  s.from = start;
  s.dir = glm::normalize(direction);
  s.travelled = 0;
  s.length = distance > 0 ? distance : tracerReach + distance;
  if (underwater_distance > 0) s.length -= underwater_distance;
  s.live = s.length > 0;
  s.line->color = tracerColor;
  if (!player) s.line->color = Color{1, 0.45f, 0.3f, 1};  // fighters' bolts glow red
  s.line->width = player ? 0.02f : 0.035f;
  ++tracers_fired_;
}

ImpactEffects::Surface ImpactEffects::surface_of(const GameObject& object) {
  if (kit::is_enemy(object)) return Surface::Alien;
  // The ground and rock take dust; props, metal and everything else sparks.
  return object.layer() == 0 && object.get_component<Rigidbody>() == nullptr &&
                 !object.compare_tag("Explosive")
             ? Surface::Ground
             : Surface::Metal;
}

void ImpactEffects::Impact(const Ref<Collider>& collider, vec3 point, bool by_npc, bool melee, vec3 normal) {
  if (!collider) return;
  const Surface surface = surface_of(collider->object());
  last_surface_ = surface;
  ++impacts_made_;
  // No marks on what moves: bodies, fighters and the player would carry them off into the air.
  const GameObject& struck = collider->object();
  const bool movable = collider->attached_rigidbody() || struck.get_component_in_parent<NpcBrain>() ||
                       struck.get_component_in_parent<PlayerController>();
  switch (surface) {
    case Surface::Alien:
      CombatFx::get().impact(CombatFx::Surface::Alien, point, normal, melee, movable, alienColor);
      break;
    case Surface::Ground:
      // Static faces that stand up are walls and rocks rather than sand.
      CombatFx::get().impact(normal.y < 0.5f ? CombatFx::Surface::Wall : CombatFx::Surface::Ground, point,
                             normal, melee, movable, dustColor);
      break;
    case Surface::Metal:
      // People bleed; the rest of what is not sand sparks.
      if (struck.get_component_in_parent<NpcBrain>())
        CombatFx::get().impact(CombatFx::Surface::Alien, point, normal, melee, movable, kHumanBlood);
      else
        CombatFx::get().impact(CombatFx::Surface::Metal, point, normal, melee, movable, sparkColor);
      break;
  }
  const Ref<AudioClip>& by_surface =
      surface == Surface::Metal ? metalSound : (surface == Surface::Alien ? fleshSound : hitSound);
  const Ref<AudioClip>& sound = by_surface ? by_surface : hitSound;
  if (sound && !by_npc) kit::play_one_shot(sound, point, kit::sound_fx_volume() * 0.5f, 1, 1, 1, 60);
}

void ImpactEffects::update() {
  const float dt = time::delta();
  for (auto& s : streaks_) {
    if (!s.live) continue;
    s.travelled += tracerSpeed * dt;
    const float head = std::min(s.travelled, s.length);
    const float tail = std::max(0.0f, head - tracerLength);
    s.line->Fire(s.from + s.dir * tail, s.from + s.dir * head);
    if (s.travelled >= s.length) s.live = false;
  }
}

}  // namespace mf
