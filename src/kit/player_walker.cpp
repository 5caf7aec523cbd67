/*
 * Moves the player's body and head from input, once per frame, in the order look, move, lean.
 * Looking turns the body first, so walking follows the new heading at once, while the pitch is
 * kept aside and put on the head by the move step. The lean comes last, so the head shows it one
 * frame later. The crouched and prone flags choose height and speed together, and the move step
 * eases the eye towards the height the body really has. Without a CharacterController the whole
 * update is skipped. The last part passes damage on to the player controller.
 */
#include "platform/kit/player_walker.h"

#include <cmath>

#include "platform/input.h"
#include "platform/kit/combat_fx.h"
#include "platform/kit/one_shot.h"
#include "platform/kit/player_controller.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/time.h"

namespace mf {

namespace {
// The order of these members must match the list in bindings, which fills them by position; a name
// added in the middle of one list only would shift all that follow.
struct Keys {
  input::Id h, v, mx, my, lx, ly, jump, sprint, crouch, prone, lean_l, lean_r, px, py, zoom;
};
const Keys& bindings() {
  // Static, so the names are looked up once, on the first call, and later frames use the ids.
  static const Keys k{input::id("Horizontal"), input::id("Vertical"),   input::id("Mouse X"),
                      input::id("Mouse Y"),    input::id("Look X"),     input::id("Look Y"),
                      input::id("Jump"),       input::id("Sprint"),     input::id("Crouch"),
                      input::id("Prone"),      input::id("LeanLeft"),   input::id("LeanRight"),
                      input::id("Pad Look X"), input::id("Pad Look Y"), input::id("Zoom")};
  return k;
}
constexpr float kMousePerPixel = 0.08f;  // degrees of turn per pixel at sensitivity 1
}  // namespace

void PlayerWalker::describe(ClassBuilder<PlayerWalker>& c) {
  c.field("sprintActive", &PlayerWalker::sprintActive)
      .field("canSprint", &PlayerWalker::canSprint)
      .field("crouched", &PlayerWalker::crouched)
      .field("prone", &PlayerWalker::prone)
      .field("leanObject", &PlayerWalker::leanObject)
      .field("walkSpeed", &PlayerWalker::walkSpeed)
      .field("sprintSpeed", &PlayerWalker::sprintSpeed)
      .field("crouchSpeed", &PlayerWalker::crouchSpeed)
      .field("proneSpeed", &PlayerWalker::proneSpeed)
      .field("jumpHeight", &PlayerWalker::jumpHeight)
      .field("standHeight", &PlayerWalker::standHeight)
      .field("crouchHeight", &PlayerWalker::crouchHeight)
      .field("proneHeight", &PlayerWalker::proneHeight)
      .field("radius", &PlayerWalker::radius)
      .field("eyeOffset", &PlayerWalker::eyeOffset)
      .field("mouseSensitivity", &PlayerWalker::mouseSensitivity)
      .field("touchSensitivity", &PlayerWalker::touchSensitivity)
      .field("pitchLimit", &PlayerWalker::pitchLimit)
      .field("leanAngle", &PlayerWalker::leanAngle)
      .field("leanOffset", &PlayerWalker::leanOffset)
      .field("stepInterval", &PlayerWalker::stepInterval)
      .field("head", &PlayerWalker::head)
      .field("footstepSource", &PlayerWalker::footstepSource)
      .field("footsteps", &PlayerWalker::footsteps)
      .field("jumpSound", &PlayerWalker::jumpSound)
      .field("landSound", &PlayerWalker::landSound)
      .static_field("instance", &PlayerWalker::instance)
      .op("ZeroInput", &PlayerWalker::ZeroInput)
      .op("Jump", &PlayerWalker::Jump)
      .op("ToggleCrouch", &PlayerWalker::ToggleCrouch)
      .op("ToggleProne", &PlayerWalker::ToggleProne);
}
MF_REGISTER(PlayerWalker)

void PlayerWalker::awake() {
  instance = self<PlayerWalker>();
  body_ = get_component<CharacterController>();
  if (!body_) {
    log::error(str("PlayerWalker on ", object().path(), ": no CharacterController; the player cannot walk"));
    return;
  }
  body_->radius = radius;
  body_->height = standHeight;
  // Half the height up, which puts the capsule's foot at the object's origin: a height of 1.8
  // gives a centre at 0.9.
  body_->center = vec3(0, standHeight / 2, 0);
  // Comes after radius, height and centre are all set, so the body takes them up together.
  body_->refresh();
  eye_ = standHeight - eyeOffset;
  const vec3 e = transform().euler();
  // Takes over the heading the object was placed with; otherwise the first look would snap the
  // player round to 0.
  yaw_ = e.y;
}

void PlayerWalker::start() {
  instance = self<PlayerWalker>();
  screen::set_pointer_locked(true);
}

// Without a body these answer "not grounded" and "not moving", so callers need no test of their
// own.
bool PlayerWalker::grounded() const { return body_ && body_->is_grounded(); }
vec3 PlayerWalker::velocity() const { return body_ ? body_->velocity() : vec3(0); }

// Drops what is already pending and raises input_zeroed_, which makes move ignore the axes too.
void PlayerWalker::ZeroInput() {
  extra_move_ = vec2(0);
  sprintActive = false;
  jump_requested_ = false;
  input_zeroed_ = true;
}

// Only a request. The next move carries it out, or discards it if the player cannot jump then.
void PlayerWalker::Jump() { jump_requested_ = true; }

void PlayerWalker::ToggleCrouch() {
  // From prone the key rises one step, to a crouch, and not straight to standing.
  if (prone) {
    prone = false;
    crouched = true;
  } else {
    crouched = !crouched;
  }
}

void PlayerWalker::ToggleProne() {
  prone = !prone;
  // Lying down clears the crouch, so pressing prone again aims for standing height and not for a
  // crouch.
  if (prone) crouched = false;
}

// For turning the view from outside. The pitch obeys the same limit as the player's own look, and
// the body turns at the next look.
void PlayerWalker::set_look(float yaw, float pitch) {
  yaw_ = yaw;
  pitch_ = glm::clamp(pitch, -pitchLimit, pitchLimit);
}

void PlayerWalker::update() {
  if (!body_) return;
  look();
  move();
  lean();
}

void PlayerWalker::look() {
  if (time::scale() <= 0) return;  // a frozen screen holds the view
  const Keys& k = bindings();
  // The player's options scale and turn the mouse only; touch look keeps its own feel.
  const options::Look& o = options::look();
  const float mouse = mouseSensitivity * o.mouse * (input::held(k.zoom) ? o.zoom : 1.0f);
  // Mouse and touch are added as pixels: 100 pixels at an overall sensitivity of 1 make 8 degrees
  // once kMousePerPixel is applied.
  const float dx =
      input::axis(k.mx) * mouse * (o.invert_x ? -1.0f : 1.0f) + input::axis(k.lx) * touchSensitivity;
  const float dy =
      input::axis(k.my) * mouse * (o.invert_y ? -1.0f : 1.0f) + input::axis(k.ly) * touchSensitivity;
  // A controller's turn comes in degrees already, at its own sensitivity.
  yaw_ += dx * kMousePerPixel + input::axis(k.px);
  // Subtracted, so a positive vertical input lowers the pitch value. The clamp keeps the view from
  // tipping over.
  pitch_ = glm::clamp(pitch_ - dy * kMousePerPixel - input::axis(k.py), -pitchLimit, pitchLimit);
  // Keeps the angle small during long turning in one direction, where a float would lose
  // precision: 365 becomes 5.
  if (yaw_ > 360) yaw_ -= 360;
  if (yaw_ < -360) yaw_ += 360;
  // Only the yaw turns the body. The pitch goes to the head in move, so looking up does not tilt
  // the capsule.
  transform().set_euler(vec3(0, yaw_, 0));
}

void PlayerWalker::set_stance(float h) {
  // Nearly equal heights count as equal, so the body is not resized every frame.
  if (std::abs(body_->height - h) < 1e-3f) return;
  // No room to stand up: stay low.
  if (!body_->set_height(h, std::min(radius, h / 2)) && h > crouchHeight) crouched = true;
}

void PlayerWalker::move() {
  const Keys& k = bindings();
  const float dt = time::delta();
  // Stops before the keys are read, so presses during frozen time change no stance and request no
  // jump.
  if (dt <= 0) return;

  if (input::pressed(k.crouch)) ToggleCrouch();
  if (input::pressed(k.prone)) ToggleProne();
  if (input::pressed(k.jump)) jump_requested_ = true;
  // Set and cleared on the key's edges, not read as held, so a value set from elsewhere lasts
  // until the key is next used.
  if (input::pressed(k.sprint)) sprintActive = true;
  if (input::released(k.sprint)) sprintActive = false;

  vec2 in(input::axis(k.h), input::axis(k.v));
  // The frame that clears the flag still has its own input dropped, so walking resumes one move
  // later.
  if (input_zeroed_) {
    // The request holds until the player moves again.
    if (in != vec2(0)) input_zeroed_ = false;
    in = vec2(0);
  }
  in += extra_move_;
  // Stops diagonals from being faster: (1, 1) becomes about (0.71, 0.71). Shorter input is kept,
  // so a stick pushed halfway walks at half speed.
  if (glm::length(in) > 1) in = glm::normalize(in);

  const float target_h = prone ? proneHeight : crouched ? crouchHeight : standHeight;
  set_stance(target_h);
  // Taken from the body's real height, not the one asked for, so the eye stays down when there is
  // no room to rise.
  const float target_eye = body_->height - eyeOffset;
  // Closes a share of the gap each frame, about 16 percent at 16 ms. The clamp keeps a long frame
  // from overshooting.
  eye_ += (target_eye - eye_) * glm::clamp(dt * 10, 0.0f, 1.0f);
  if (head) head->transform().set_local_position(vec3(lean_ * leanOffset, eye_, 0));
  if (head) head->transform().set_local_euler(vec3(pitch_, 0, -lean_ * leanAngle));

  // Sprinting needs forward input, so moving backwards or purely sideways stays at walking speed.
  const bool sprinting = sprintActive && canSprint && !crouched && !prone && in.y > 0.1f;
  const float speed = prone ? proneSpeed : crouched ? crouchSpeed : sprinting ? sprintSpeed : walkSpeed;
  const Transform& t = transform();
  vec3 flat_f = t.forward(), flat_r = t.right();
  // Drops any vertical part, since height is governed by vertical_ alone.
  flat_f.y = flat_r.y = 0;
  vec3 motion = (flat_f * in.y + flat_r * in.x) * speed;

  // Read before the move and used for both falling and jumping, so the two agree on whether the
  // player stands.
  const bool on_ground = body_->is_grounded();
  vertical_ = CharacterController::fall_speed(vertical_, on_ground, dt);
  if (jump_requested_ && on_ground && !prone) {
    if (crouched) {
      crouched = false;  // a jump from a crouch stands up
    } else {
      // Replaces the speed that fall_speed has just worked out, so the order of the two matters.
      vertical_ = CharacterController::jump_speed(jumpHeight);
      if (footstepSource && jumpSound) footstepSource->PlayOneShot(jumpSound, kit::sound_fx_volume());
    }
  }
  // Cleared even when no jump came of it, so a press in mid-air does not fire on landing.
  jump_requested_ = false;
  motion.y = vertical_;
  const int flags = body_->move(motion * dt);
  // A ceiling ends the rise at once; otherwise the player would hang there until gravity had used
  // up the speed.
  if (flags & kCollidedAbove && vertical_ > 0) vertical_ = 0;
  const bool now_grounded = body_->is_grounded();
  if (now_grounded && !was_grounded_) {
    if (footstepSource && landSound) footstepSource->PlayOneShot(landSound, kit::sound_fx_volume());
    // A landing kicks up more the harder it came down.
    CombatFx::get().footstep(t.position(), 1.5f + std::min(-landing_speed_, 12.0f) * 0.15f);
  }
  // Recorded only in the air, so the landing frame above still reads the last falling speed.
  // Coming down at 8 gives a strength of 1.5 + 1.2 = 2.7, and the cap of 12 limits it to 3.3.
  if (!now_grounded) landing_speed_ = std::min(vertical_, 0.0f);
  was_grounded_ = now_grounded;

  // Footsteps: one per stepInterval of ground covered, scaled to the pace.
  if (now_grounded && in != vec2(0)) {
    // Counts level distance only, so rising and falling add no steps.
    step_distance_ += glm::length(vec2(motion.x, motion.z)) * dt;
    // With a stepInterval of 0.5, walking gives a step every 0.5 * 1.6 + 0.6 = 1.4 units; at one
    // and a half times the pace it is 1.8, a longer stride.
    const float interval = stepInterval * (speed / walkSpeed) * 1.6f + 0.6f;
    if (step_distance_ >= interval) {
      step_distance_ = 0;
      CombatFx::get().footstep(t.position(), speed > walkSpeed * 1.2f ? 1.3f : 0.8f);
      if (footstepSource && !footsteps.empty()) {
        // The upper end is excluded, so the index stays inside the list, which was checked to be
        // non-empty.
        const int i = random::range(0, int(footsteps.size()), random::Top::Excluded);
        const audio::Variation d = audio::vary(0.15f, 0.08f);
        if (footsteps[i])
          footstepSource->PlayOneShot(footsteps[i], kit::sound_fx_volume() * 0.6f * d.volume, d.pitch);
      }
    }
  }
}

void PlayerWalker::lean() {
  const Keys& k = bindings();
  float want = 0;
  // Left and right add up, so holding both keeps the player upright.
  if (input::held(k.lean_l)) want -= 1;
  if (input::held(k.lean_r)) want += 1;
  if (prone) want = 0;
  // Eases towards the wanted side, and back to 0 when the keys are let go or the player lies down.
  lean_ += (want - lean_) * glm::clamp(time::delta() * 8, 0.0f, 1.0f);
  // Moves sideways with the same offset as the head, a little below the eye, so what hangs on it
  // leans out with the view.
  if (leanObject) leanObject->transform().set_local_position(vec3(lean_ * leanOffset, eye_ - 0.2f, 0));
}

// Holds no hit points: damage to this collider is taken from the player's own, under the same
// rules as a direct hit.
void LeanColliderDamage::describe(ClassBuilder<LeanColliderDamage>& c) {
  c.op("ApplyDamage", &LeanColliderDamage::ApplyDamage);
}
MF_REGISTER(LeanColliderDamage)

void LeanColliderDamage::ApplyDamage(float amount) {
  // No attacker is known on this path, so the hit hurts but raises no direction hint.
  if (auto p = PlayerController::instance) p->ApplyDamage(amount, {}, false);
}

// Passes the attacker and the melee flag through, so the hint, the kick and the rumble match a hit
// on the body.
void LeanColliderDamage::ReceiveDamage(const DamageInfo& hit) {
  if (auto p = PlayerController::instance) p->ApplyDamage(hit.amount, hit.attacker, hit.melee);
}

}  // namespace mf
