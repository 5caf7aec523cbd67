#pragma once
// Tracers and impact effects, on the player's weapon object. The tracers' pool is made at start and
// the impacts go to the scene's CombatFx, so a shot allocates nothing.
#include <vector>

#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace mf {

class ImpactEffects : public Component {
  MF_CLASS(ImpactEffects)
 public:
  // The one that woke most recently.
  static inline Ref<ImpactEffects> instance;

  // Pool size, read at awake: the oldest tracer is reused when all are busy.
  int tracerCount = 24;
  float tracerLength = 6;  // a tracer is a streak of this length flying along the shot
  // Units per second; and how far a tracer flies whose end is unknown.
  float tracerSpeed = 220;
  float tracerReach = 120;
  // The player's tracers (fighters' are red); and the tints of sparks, dust and alien blood.
  Color tracerColor{1, 0.85f, 0.45f, 1};
  Color sparkColor{1, 0.8f, 0.35f, 1};
  Color dustColor{0.72f, 0.45f, 0.3f, 1};
  Color alienColor{0.35f, 1, 0.2f, 1};
  // Played at the impact for the player's shots only: on the ground, on metal and on aliens (the
  // last two fall back to hitSound when unset).
  Ref<AudioClip> hitSound, metalSound, fleshSound;

  // A streak flying along direction from start. distance > 0: it stops there; zero or less: it
  // flies its full reach, shortened by that much (a fighter's shot does not know where it ends).
  // underwater_distance > 0 ends it that much sooner (the part under water leaves no streak).
  // player: a shot of the player (brighter, thinner).
  void Tracer(vec3 direction, vec3 start, float distance, float underwater_distance, bool player);
  // The effect where a shot struck collider at point: sparks on hard things, dust on the ground,
  // green splashes on aliens (tagged "Robot" or "Creature"). by_npc: shot by a computer fighter.
  void Impact(const Ref<Collider>& collider, vec3 point, bool by_npc, bool melee, vec3 normal);

  // What an impact looks like: aliens (tagged or under a tag), ground (static layer-0 objects not
  // tagged "Explosive"), and metal for everything else.
  enum class Surface { Metal, Ground, Alien };
  static Surface surface_of(const GameObject& object);

  void awake() override;
  void update() override;

  // Counters for tests.
  int tracers_fired() const { return tracers_fired_; }
  int impacts_made() const { return impacts_made_; }
  Surface last_surface() const { return last_surface_; }

 private:
  struct Streak {
    Ref<LineTracer> line;
    vec3 from{0}, dir{0};
    float travelled = 0, length = 0;
    bool live = false;
  };
  std::vector<Streak> streaks_;
  size_t next_streak_ = 0;
  int tracers_fired_ = 0, impacts_made_ = 0;
  Surface last_surface_ = Surface::Metal;
};

}  // namespace mf
