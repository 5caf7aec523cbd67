#pragma once
// The player's movement: walking on a CharacterController, mouse and touch look, jump, crouch,
// prone, sprint, leaning, footsteps. One per player; `instance` is set at start.
#include "platform/audio.h"
#include "platform/character.h"
#include "platform/kit/damage.h"

namespace mf {

class PlayerWalker : public Component {
  MF_CLASS(PlayerWalker)
 public:
  static inline Ref<PlayerWalker> instance;

  bool sprintActive = false;  // sprint is switched on (held key or auto-run)
  bool canSprint = true;      // sprinting is allowed
  bool crouched = false;
  bool prone = false;
  Ref<GameObject> leanObject;  // carries its own collider and a LeanColliderDamage

  // Speeds in metres per second; the stance heights are the capsule's.
  float walkSpeed = 4.5f;
  float sprintSpeed = 7.5f;
  float crouchSpeed = 2.2f;
  float proneSpeed = 1.1f;
  float jumpHeight = 1.1f;  // metres
  float standHeight = 1.8f;
  float crouchHeight = 1.15f;
  float proneHeight = 0.8f;
  float radius = 0.4f;
  float eyeOffset = 0.15f;  // eye below the top of the capsule
  // Look: 0.08 degrees per pixel of "Mouse X" / "Mouse Y" (or "Look X" / "Look Y") times these.
  float mouseSensitivity = 2.0f;
  float touchSensitivity = 3.0f;
  float pitchLimit = 85;  // degrees up or down
  // A lean tilts the head this many degrees and shifts it this far sideways ("LeanLeft" / "LeanRight").
  float leanAngle = 14;
  float leanOffset = 0.35f;
  float stepInterval = 0.45f;  // footsteps every 1.6 x this x (speed / walkSpeed) + 0.6 metres walked
  Ref<GameObject> head;        // turned up and down by look; the camera sits in it
  Ref<AudioSource> footstepSource;
  std::vector<Ref<AudioClip>> footsteps;
  Ref<AudioClip> jumpSound;
  Ref<AudioClip> landSound;

  // Zeroes movement input, cancels sprint and stands still until input comes again.
  void ZeroInput();
  // Input from elsewhere (on-screen stick), -1..1, added to the keys every frame until set again.
  void SetMoveInput(vec2 move) { extra_move_ = move; }
  // Jumps at the next update when grounded; from a crouch it stands up instead; never while prone.
  void Jump();
  // Crouch on or off (from prone: to a crouch); prone on or off. Without room to stand it stays low.
  void ToggleCrouch();
  void ToggleProne();
  // From the CharacterController; false and zero without one.
  bool grounded() const;
  vec3 velocity() const;
  // Degrees; positive looks down.
  float pitch() const { return pitch_; }
  // Looks at a given yaw and pitch in degrees at once.
  // The pitch is held within pitchLimit.
  void set_look(float yaw, float pitch);

  // Sizes the CharacterController from radius and standHeight (logged when there is none).
  void awake() override;
  // Locks the pointer for mouse look.
  void start() override;
  void update() override;

 private:
  void look();
  void move();
  void lean();
  void set_stance(float height);
  Ref<CharacterController> body_;
  float yaw_ = 0, pitch_ = 0;
  float vertical_ = 0;
  float step_distance_ = 0;
  float lean_ = 0;
  float eye_ = 1.65f;
  bool was_grounded_ = true;
  float landing_speed_ = 0;  // the fall speed (below 0) last seen in the air
  bool jump_requested_ = false;
  bool input_zeroed_ = false;
  vec2 extra_move_{0};
};

// On the lean object's collider: a hit there hurts the player.
class LeanColliderDamage : public Component, public DamageReceiver {
  MF_CLASS(LeanColliderDamage)
 public:
  // Passes the damage on to PlayerController::instance.
  void ApplyDamage(float amount);
  void ReceiveDamage(const DamageInfo& hit) override;
};

}  // namespace mf
