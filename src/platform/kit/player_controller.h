#pragma once
// The player's controller: hit points, damage and death, HUD aids, the aim ray, slow motion, the
// level fade and the sounds of a mission. One per mission scene; `instance` is set at start.
//
// What a mission adds (its win, its loss, auto-fire) comes through PlayerHooks (kit/hooks.h).
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/kit/damage.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace mf {

class LevelFade;
class FirearmComponent;
class Camera;

class PlayerController : public Component, public DamageReceiver {
  MF_CLASS(PlayerController)
 public:
  static inline Ref<PlayerController> instance;

  float hitPoints = 100;
  // Full health; the game's health slider tops out at it.
  float maxHitPoints = 100;
  Ref<GameObject> ammoDisplay;  // ammunition read-out
  Ref<Text> ammoText;           // its text, written by the kit each frame when set
  Ref<Image> crosshair;
  Ref<Image> hitMarker;  // flashes when a shot of the player hits a fighter; red and larger on the head
  Ref<AudioClip> hitSound, headHitSound;  // with the hit marker, on the one-shot source
  Ref<Image> killMarker;                  // flashes, bigger and longer, when the player's shot kills one
  Ref<AudioClip> killSound;               // played on the one-shot source with the kill marker
  // Shown while the carried gun reloads; a Filled image fills with the reload.
  Ref<Image> reloadIndicator;
  Ref<Image> weaponIcon;        // the carried weapon's icon; hidden for one without
  Ref<GameObject> painOverlay;  // red full-screen flash
  // The hint towards the attacker: an arc round the screen's centre (the built-in "hit_arc_N"
  // sprites), or without them the image itself moved round the crosshair.
  Ref<Image> damageDirection;
  // RestartMap's fade; unset: the scene reloads at once.
  Ref<LevelFade> levelFade;
  // Plays the pain sound (unless it already plays) and the game's one-shots.
  Ref<AudioSource> oneShotSource;
  Ref<AudioClip> sectorClear;    // played on the one-shot source when a mission is won
  Ref<AudioSource> alertSource;  // alerts and the countdown's beeps
  Ref<GameObject> weaponObject;  // carries the weapons and ImpactEffects
  Ref<Text> Instruction;         // mission hint line
  Ref<AudioClip> painSound;
  Ref<AudioClip> deathSound;
  int rayMask = -1;      // layers the aim ray sees
  float aimRange = 500;  // length of the aim ray
  // Seconds of game time the pain overlay shows after a hit.
  float painFlashTime = 0.35f;
  // The time scale SlowMotion sets.
  float slowMotionScale = 0.35f;

  // Screens the host game fills; the kit's own loss shows Label for a second, then LosePanel.
  Ref<Slider> health;  // follows the hit points every frame when set
  Ref<GameObject> WinPanel, LosePanel, Label;
  // The win panel's read-outs and the pay they show, written by the game's win.
  Ref<Text> headshotText, EnemyText, coinsText, TotalCoins;
  int coinsCount = 0, headshotCoins = 0;
  // The friends along: their brains stop with the loss.
  Ref<GameObject> CompanionOne, CompanionTwo;
  // Set by the loss: the player's guns, grenades and weapon switching ignore the keys, and the
  // fighters stand still.
  bool stopControls = false;

  // Damage from an attacker (may be unset); melee hits show no direction hint. Below 1 hit point
  // the death hook Die runs, once.
  void ApplyDamage(float amount, const Ref<GameObject>& attacker, bool melee);
  void ReceiveDamage(const DamageInfo& hit) override;
  // DeathEffects has run: no more damage is taken.
  bool dead() const { return dead_; }

  // Time scale slowMotionScale for `seconds` of scaled time. At the end the scale goes back to 1
  // only if it is still the one slow motion set, so a screen that froze the game stays frozen.
  void SlowMotion(float seconds);
  // Ends slow motion now, the scale going back to 1 on the same terms.
  void StopSlowMotion();
  bool slow_motion_active() const { return slow_active_; }

  // Shows or hides the crosshair, the hit marker and the ammunition read-out.
  void showControl();
  void hideControl();
  // Movement input zeroed, sprint cancelled, the carried weapon stops firing.
  void StopMovement();
  // Time scale 1, the fade to black over 1.2 s, then the active scene again; the kill count restarts.
  void RestartMap();
  // Shows the hit marker briefly (a shot of the player struck a fighter; `head`: its head zone).
  void ShowHitMarker(bool head = false);
  // The kill marker and sound (a shot of the player killed a fighter).
  void ShowKillMarker();
  // The instruction line; an empty text hides it.
  void SetInstruction(const std::string& text);

  // The kit's part of a death: death sound, movement stopped, no more damage taken.
  void DeathEffects();

  // The mission's win (PlayerHooks::win).
  void WinGame();
  // The death: effects, then the loss unless the mission is already won.
  void Die();
  // The loss: controls stopped, the Label, one second, the lose panel, time frozen.
  Routine LoseGame();

  // Last aim ray result, refreshed every frame.
  bool aim_has_hit() const { return aim_has_hit_; }
  const physics::RaycastHit& aim() const { return aim_; }

  void awake() override;
  void start() override;
  void update() override;

 private:
  void lose_game_op() { start_routine("LoseGame", LoseGame()); }
  void apply_damage_op(float amount) { ApplyDamage(amount, {}, false); }
  Routine slow_motion_routine(float seconds);
  Routine pain_routine();
  Routine hit_marker_routine();
  Routine kill_marker_routine();
  void update_weapon_aids();
  void update_aim();
  void update_ammo_text();
  void update_direction_hint();

  bool dead_ = false;
  bool slow_active_ = false;
  float slow_scale_set_ = 0;
  bool aim_has_hit_ = false;
  physics::RaycastHit aim_;
  vec3 last_attack_pos_{0};
  float direction_hint_time_ = 0;
  int last_bullets_ = -1, last_ammo_ = -1;
  std::string ammo_buffer_;
  std::vector<Ref<Sprite>> hint_arcs_;
  const FirearmComponent* shown_gun_ = nullptr;
  vec2 kill_marker_size_{0};
  vec2 hit_marker_size_{0};
  Color hit_marker_color_;
  uint64_t hit_marker_frame_ = ~uint64_t(0);
  bool head_marker_ = false;
  const Image* marker_base_of_ = nullptr;
};

}  // namespace mf
