#pragma once
// The look of a fight: muzzle lights, sparks and dust where shots land, bullet holes, scorch and
// splatter that fade, alien blood, explosions with fire and smoke, footstep dust and spent casings.
// One per scene at its root, made by the first caller; its pools (an EffectLayer and a few point
// lights) are sized then, so a fight allocates nothing. How many of the optional effects (sparks,
// dust, casings, decals) come follows quality::effect_density.
#include <vector>

#include "platform/fx.h"
#include "platform/physics.h"

namespace mf {

class CombatFx : public Component {
  MF_CLASS(CombatFx)
 public:
  // The scene's one, made now when there is none.
  static CombatFx& get();
  // The scene's one, or null; for callers that only add to what is there.
  static CombatFx* find();

  int lightCount = 6;  // short-lived point lights, the oldest reused

  enum class Surface { Metal, Wall, Ground, Alien };
  // A shot struck `point` on a surface facing `normal`. A decal is left unless `movable` (bodies
  // that fly or slide would leave it in the air) or the shot was a blade's.
  void impact(Surface surface, vec3 point, vec3 normal, bool melee, bool movable, Color tint);
  // A shot left a muzzle at `at` along `dir`: a brief light (brighter for the player's), and a
  // flash sprite unless the gun shows one of its own.
  void muzzle_flash(vec3 at, vec3 dir, bool player, bool own_flash);
  // The player's gun threw a spent case from `at`; right, up and forward are the gun's axes.
  void casing(vec3 at, vec3 right, vec3 up, vec3 forward);
  // A blast of that radius: flash, fireball, rising smoke, a light that dies out, a scorch mark.
  void explosion(vec3 center, float radius);
  // A foot came down at `feet` (strength 1, a landing more): dust where the ground is sand.
  void footstep(vec3 feet, float strength);

  EffectLayer& layer() { return *layer_; }
  // Lights lit now (tests).
  int lights_lit() const;
  int explosions() const { return explosions_; }

  void awake() override;
  void update() override;
  void on_destroy() override;

 private:
  // How many of `base` optional effects to make at the current density; the fraction left over is
  // carried to the next call of the same kind, so a low density thins effects out evenly.
  enum Kind { kSparks, kDust, kCasings, kDecals, kKinds };
  int optional(Kind kind, float base);
  float rand01();
  float range(float lo, float hi) { return lo + (hi - lo) * rand01(); }
  vec3 in_ball();
  // The nearest static, non-alien surface along the ray.
  bool static_surface(vec3 from, vec3 dir, float reach, physics::RaycastHit& out);
  void light(vec3 at, Color color, float intensity, float range, float life);
  void decal(EffectLayer::Mark mark, vec3 point, vec3 normal, float size, Color color, float life,
             float fade);
  void sprite_burst(int count, EffectLayer::Look look, vec3 at, vec3 normal, float speed, float scatter,
                    float size0, float size1, Color c0, Color c1, float life, float gravity, float drag);

  struct Flash {
    Ref<Light> light;
    float age = 0, life = 0, peak = 0;
  };
  Ref<EffectLayer> layer_;
  std::vector<Flash> flashes_;
  std::size_t next_flash_ = 0;
  float carry_[kKinds] = {0, 0, 0, 0};
  uint32_t rng_ = 0x2545f491u;
  int explosions_ = 0;
  std::vector<physics::RaycastHit> hits_;
};

}  // namespace mf
