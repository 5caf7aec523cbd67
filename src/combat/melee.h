#pragma once
// Contact attackers of the melee creatures, and the warning at the boundary walls. The attackers
// lower the player's hit points straight, 0.3 a frame while the player is in their volume.
#include "platform/animation.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace mf {

class EnemyHealth;

// Hit points the melee attackers take from the player every frame (not scaled by frame time).
inline constexpr float kMeleeDrainPerFrame = 0.3f;

// The creature's claw: drains the player while inside, and plays the death animation once its own
// EnemyHealth is spent. It never calls the player's death itself.
class DamageScript : public Component {
  MF_CLASS(DamageScript)
 public:
  static inline Ref<DamageScript> instance;
  Ref<Animator> anim;
  bool triggered = false;

  void start() override;
  void update() override;
  void on_trigger_enter(const Contact& other) override;
  void on_trigger_exit(const Contact& other) override;

 private:
  void set_attack(bool on);
  Ref<EnemyHealth> health_;
  int attack_id_ = -1, death_id_ = -1;
};

// The second attacker: faces its target, shows a pain image and an effect, and kills the player
// itself when the hit points run out.
class EnemiesScript : public Component {
  MF_CLASS(EnemiesScript)
 public:
  static inline Ref<EnemiesScript> instance;
  Ref<Image> painObj;
  Ref<Animator> anim;
  bool triggered = false;
  Ref<ParticleSystem> damage;
  Ref<GameObject> target;

  void start() override;
  void update() override;
  void on_trigger_enter(const Contact& other) override;
  void on_trigger_exit(const Contact& other) override;

 private:
  void show_pain(bool on);
  int attack_id_ = -1;
};

// Shows Boundary while the player presses against this wall.
class BoundaryCollider : public Component {
  MF_CLASS(BoundaryCollider)
 public:
  Ref<GameObject> Boundary;

  void on_collision_enter(const Contact& other) override;
  void on_collision_exit(const Contact& other) override;
};

}  // namespace mf
