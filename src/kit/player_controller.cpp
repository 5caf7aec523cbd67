/*
 * Keeps the player's hit points and turns what happens to the player into HUD, sound and time
 * changes. Each update lets the installed hooks act first, then refreshes the health bar, the aim
 * ray, the ammo text, the weapon aids and the damage hint, and ends by checking for death. Damage
 * enters through ApplyDamage, and both it and the check in update lead to Die, which sets dead_ so
 * that a death is handled once by these two paths. Timed effects run as named routines, stopped by
 * name before a restart, so a repeated hit or kill starts its effect afresh. Slow motion remembers
 * the scale it set and gives back normal speed only while that scale is still in force.
 */
#include "platform/kit/player_controller.h"

#include <cmath>

#include "platform/input.h"
#include "platform/kit/camera_rig.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/firearm.h"
#include "platform/kit/hooks.h"
#include "platform/kit/hurt_vignette.h"
#include "platform/kit/level_fade.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/one_shot.h"
#include "platform/kit/player_walker.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace mf {

namespace {
// Both the countdown set by a hit and the divisor of its fade, so a fresh hint starts at full
// alpha whatever the value.
constexpr float kHintTime = 1.2f;
constexpr float kHintRadius = 230;
constexpr float kRestartFade = 1.2f;

// Only the alpha changes, so the tint stays. A HUD image that was not assigned is skipped, which
// lets callers pass optional fields unchecked.
void set_alpha(const Ref<Image>& image, float a) {
  if (image) image->color.a = a;
}
void show(const Ref<GameObject>& o, bool on) {
  if (o) o->set_active(on);
}
// For a component, the object that carries it is switched. A Ref<GameObject> matches the plain
// overload above exactly, so that one is chosen for it.
template <class T>
void show(const Ref<T>& c, bool on) {
  if (c) c->object().set_active(on);
}
}  // namespace

// The string is the registered name and need not match the member: ApplyDamage leads to
// apply_damage_op. LoseGame is registered twice, as an op through lose_game_op and as a routine.
void PlayerController::describe(ClassBuilder<PlayerController>& c) {
  c.field("hitPoints", &PlayerController::hitPoints)
      .field("maxHitPoints", &PlayerController::maxHitPoints)
      .field("ammoDisplay", &PlayerController::ammoDisplay)
      .field("ammoText", &PlayerController::ammoText)
      .field("crosshair", &PlayerController::crosshair)
      .field("hitMarker", &PlayerController::hitMarker)
      .field("killMarker", &PlayerController::killMarker)
      .field("killSound", &PlayerController::killSound)
      .field("hitSound", &PlayerController::hitSound)
      .field("headHitSound", &PlayerController::headHitSound)
      .field("reloadIndicator", &PlayerController::reloadIndicator)
      .field("weaponIcon", &PlayerController::weaponIcon)
      .field("painOverlay", &PlayerController::painOverlay)
      .field("damageDirection", &PlayerController::damageDirection)
      .field("levelFade", &PlayerController::levelFade)
      .field("oneShotSource", &PlayerController::oneShotSource)
      .field("sectorClear", &PlayerController::sectorClear)
      .field("alertSource", &PlayerController::alertSource)
      .field("weaponObject", &PlayerController::weaponObject)
      .field("Instruction", &PlayerController::Instruction)
      .field("painSound", &PlayerController::painSound)
      .field("deathSound", &PlayerController::deathSound)
      .field("rayMask", &PlayerController::rayMask)
      .field("aimRange", &PlayerController::aimRange)
      .field("painFlashTime", &PlayerController::painFlashTime)
      .field("slowMotionScale", &PlayerController::slowMotionScale)
      .static_field("instance", &PlayerController::instance)
      .op("ApplyDamage", &PlayerController::apply_damage_op)
      .op("SlowMotion", &PlayerController::SlowMotion)
      .op("StopSlowMotion", &PlayerController::StopSlowMotion)
      .op("showControl", &PlayerController::showControl)
      .op("hideControl", &PlayerController::hideControl)
      .op("StopMovement", &PlayerController::StopMovement)
      .op("RestartMap", &PlayerController::RestartMap)
      .op("SetInstruction", &PlayerController::SetInstruction)
      .op("WinGame", &PlayerController::WinGame)
      .op("Die", &PlayerController::Die)
      .op("LoseGame", &PlayerController::lose_game_op)
      .routine("LoseGame", &PlayerController::LoseGame)
      .field("health", &PlayerController::health)
      .field("WinPanel", &PlayerController::WinPanel)
      .field("LosePanel", &PlayerController::LosePanel)
      .field("Label", &PlayerController::Label)
      .field("headshotText", &PlayerController::headshotText)
      .field("EnemyText", &PlayerController::EnemyText)
      .field("coinsText", &PlayerController::coinsText)
      .field("TotalCoins", &PlayerController::TotalCoins)
      .field("coinsCount", &PlayerController::coinsCount)
      .field("headshotCoins", &PlayerController::headshotCoins)
      .field("CompanionOne", &PlayerController::CompanionOne)
      .field("CompanionTwo", &PlayerController::CompanionTwo)
      .field("stopControls", &PlayerController::stopControls);
}
MF_REGISTER(PlayerController)

void PlayerController::awake() {
  // Set here and again in start, so other components can reach the player from the awake phase on.
  instance = self<PlayerController>();
  show(painOverlay, false);
  set_alpha(hitMarker, 0);
  set_alpha(damageDirection, 0);
  set_alpha(killMarker, 0);
  show(reloadIndicator, false);
}

void PlayerController::start() {
  instance = self<PlayerController>();
  // Emptied first so that a second start does not append a second set; the position in the list
  // must equal the heading index used by update_direction_hint.
  hint_arcs_.clear();
  for (int i = 0; i < Sprite::kHeadings; ++i) hint_arcs_.push_back(assets::get<Sprite>(str("hit_arc_", i)));
  show(painOverlay, false);
  set_alpha(hitMarker, 0);
  set_alpha(damageDirection, 0);
  set_alpha(killMarker, 0);
  // The resting size, from which kill_marker_routine works out each frame's size. It is taken
  // here, before a pop has changed it.
  if (killMarker)
    if (auto r = killMarker->object().get_component<UiRect>()) kill_marker_size_ = r->sizeDelta;
  // The hurt vignette sits beside the pain image, over the same HUD.
  if (painOverlay)
    if (auto hud = painOverlay->parent()) HurtVignette::add_to(hud);
}

void PlayerController::update() {
  kit::player_hooks().frame_step(*this);
  // The maximum goes in before the value, so the bar measures the hit points against the current
  // limit. The value is set without notifying, since this is display and not a change made by the
  // user.
  if (health) {
    health->maxValue = maxHitPoints;
    health->set_value_without_notify(hitPoints);
  }
  update_aim();
  update_ammo_text();
  update_weapon_aids();
  update_direction_hint();
  // Melee attackers lower the hit points directly; the death is noticed here.
  if (!dead_ && hitPoints < 1) Die();
}

void PlayerController::update_aim() {
  // Cleared before the camera is looked for, so a frame without a camera does not keep the hit of
  // an earlier one.
  aim_has_hit_ = false;
  auto rig = CameraRig::find();
  Camera* cam = rig && rig->viewCamera ? rig->viewCamera.get() : Camera::main().get();
  if (!cam) return;
  const Transform& t = cam->transform();
  // The ray leaves from the camera and not from the weapon, so it meets what lies under the middle
  // of the view. Trigger volumes are passed through, and nothing beyond aimRange counts.
  aim_has_hit_ = physics::raycast(t.position(), t.forward(), &aim_, aimRange, uint32_t(rayMask),
                                  physics::Triggers::Ignore);
  if (aim_has_hit_) kit::player_hooks().aim_hit(*this, aim_);
}

void PlayerController::update_ammo_text() {
  if (!ammoText || !WeaponInventory::instance) return;
  auto gun = WeaponInventory::instance->current_firearm();
  // With no gun in hand both numbers read -1.
  const int bullets = gun ? gun->bulletsLeft : -1;
  const int reserve = gun ? gun->ammo : -1;
  // The string is rebuilt only when one of the two numbers has changed; this runs every frame and
  // most frames change nothing.
  if (bullets == last_bullets_ && reserve == last_ammo_) return;
  last_bullets_ = bullets;
  last_ammo_ = reserve;
  ammo_buffer_.clear();
  // A melee weapon, or no weapon, leaves the buffer empty and so blanks the text. A gun with 12
  // loaded and 90 in reserve gives "12 / 90".
  if (gun && !gun->melee) {
    ammo_buffer_ += std::to_string(bullets);
    ammo_buffer_ += " / ";
    ammo_buffer_ += std::to_string(reserve);
  }
  ammoText->text = ammo_buffer_;
}

void PlayerController::update_weapon_aids() {
  // A plain pointer for this call's reads. It may stay null, with no inventory or an empty hand,
  // and both aids below then switch off.
  const FirearmComponent* gun = nullptr;
  if (auto inv = WeaponInventory::instance)
    if (auto g = inv->current_firearm()) gun = g.get();
  if (reloadIndicator) {
    // stopControls also hides the ring, so a reload in progress when the player loses does not
    // leave it on the screen.
    const bool on = gun && gun->reloading() && !stopControls;
    if (reloadIndicator->object().active_self() != on) reloadIndicator->object().set_active(on);
    if (on) reloadIndicator->fillAmount = gun->reload_progress();
  }
  if (weaponIcon && gun != shown_gun_) {
    // Kept only to be compared with the next frame's gun, never followed, so the icon is touched
    // only when the weapon changes.
    shown_gun_ = gun;
    const bool has = gun && gun->icon;
    if (has) weaponIcon->sprite = gun->icon;
    if (weaponIcon->object().active_self() != has) weaponIcon->object().set_active(has);
  }
}

void PlayerController::update_direction_hint() {
  // The time is tested before it is lowered, so the step that takes it to zero or below still runs
  // and writes an alpha of 0. After that the hint costs nothing.
  if (!damageDirection || direction_hint_time_ <= 0) return;
  direction_hint_time_ -= time::unscaled_delta();
  // Fades in step with the time left: 0.6 of the 1.2 seconds gives an alpha of 0.5. Unscaled time
  // keeps the fade at its pace in slow motion.
  const float a = glm::clamp(direction_hint_time_ / kHintTime, 0.0f, 1.0f);
  damageDirection->color.a = a;
  // The attacker's side as seen from above, clockwise from straight ahead.
  const Transform& me = transform();
  // Worked out afresh each frame from the stored position, so the hint swings round as the player
  // turns.
  const vec3 to = last_attack_pos_ - me.position();
  // The rightward part comes first, which makes the angle clockwise: an attacker straight to the
  // right gives 90 degrees, one straight ahead gives 0.
  const float angle = std::atan2(glm::dot(to, me.right()), glm::dot(to, me.forward()));
  const int heading = Sprite::heading_index(angle);
  if (heading < static_cast<int>(hint_arcs_.size()) && hint_arcs_[static_cast<size_t>(heading)]) {
    // An arc of a ring round the crosshair, on the attacker's side.
    damageDirection->sprite = hint_arcs_[static_cast<size_t>(heading)];
    return;
  }
  // Without an arc sprite for this heading the image itself is moved round the crosshair. An
  // attacker on the right puts it at (230, 0), one ahead at (0, 230).
  if (auto r = damageDirection->object().get_component<UiRect>())
    r->anchoredPosition = vec2(std::sin(angle), std::cos(angle)) * kHintRadius;
}

void PlayerController::ApplyDamage(float amount, const Ref<GameObject>& attacker, bool melee) {
  // Written as a negated test so that NaN is refused together with zero and negative amounts; a
  // NaN would otherwise stick in hitPoints and make every later comparison false.
  if (dead_ || !(amount > 0) || kit::fighter_hooks().ceasefire()) return;
  hitPoints -= amount;
  // A second hit during the flash starts its time again, so the first routine cannot hide the
  // overlay early.
  stop_routine("pain");
  start_routine("pain", pain_routine());
  // A melee hit, or one with no known attacker, leaves an earlier hint running as it was. The
  // position is copied, so the hint still works after the attacker has gone.
  if (!melee && attacker) {
    last_attack_pos_ = attacker->transform().position();
    direction_hint_time_ = kHintTime;
  }
  // A source that is still playing gets no new cry, so rapid hits do not pile up the same sound.
  if (painSound && oneShotSource && !oneShotSource->isPlaying())
    oneShotSource->PlayOneShot(painSound, kit::sound_fx_volume());
  // The view kick obeys the screen shake option; the rumble after it is sent without asking that
  // option.
  if (auto rig = CameraRig::find(); rig && options::look().screen_shake) rig->Kick(melee ? 4.0f : 1.5f, 0);
  input::rumble(melee ? 0.9f : 0.6f, 0.2f);
  // Anything below 1 is death, so 0.4 points left does not keep the player alive. Dying here sets
  // dead_, and the check in update then passes over it.
  if (hitPoints < 1) Die();
}

void PlayerController::ReceiveDamage(const DamageInfo& hit) {
  ApplyDamage(hit.amount, hit.attacker, hit.melee);
}

// Shows the pain overlay for painFlashTime. ApplyDamage stops a running copy before it starts
// another.
Routine PlayerController::pain_routine() {
  // Reduced flashes: the red arc still says where the hit came from.
  if (options::show().reduced_flashes) co_return;
  show(painOverlay, true);
  co_await seconds(painFlashTime);
  show(painOverlay, false);
}

void PlayerController::ShowHitMarker(bool head) {
  // One marker and one sound a frame (a shotgun's pellets), the head's winning: its zone reports
  // the hit before the shot does.
  const uint64_t frame = time::frame_count();
  // Body then head in one frame lets the head replace the body's marker. Head then body, or a
  // repeat of either kind, is dropped.
  if (frame == hit_marker_frame_ && (head_marker_ || !head)) return;
  hit_marker_frame_ = frame;
  head_marker_ = head;
  const Ref<AudioClip>& clip = head ? headHitSound : hitSound;
  if (clip && oneShotSource) oneShotSource->PlayOneShot(clip, kit::sound_fx_volume());
  if (!hitMarker) return;
  auto rect = hitMarker->object().get_component<UiRect>();
  // Captured again only if another image is assigned. Reading the look on each hit would pick up
  // the red and the larger size of an earlier head hit.
  if (marker_base_of_ != hitMarker.get()) {
    // The marker's own look, taken once: the head's is drawn from it.
    marker_base_of_ = hitMarker.get();
    hit_marker_color_ = hitMarker->color;
    hit_marker_size_ = rect ? rect->sizeDelta : vec2(0);
  }
  // The whole colour is written each time, so a body hit after a head hit goes back to the
  // marker's own tint; the alpha is then driven by the routine.
  hitMarker->color = head ? Color(1.0f, 0.22f, 0.16f, hit_marker_color_.a) : hit_marker_color_;
  if (rect && hit_marker_size_.x > 0) rect->sizeDelta = hit_marker_size_ * (head ? 1.4f : 1.0f);
  // The old fade is stopped first; two running at once would both write the alpha.
  stop_routine("hitmarker");
  start_routine("hitmarker", hit_marker_routine());
}

void PlayerController::ShowKillMarker() {
  if (killSound && oneShotSource) oneShotSource->PlayOneShot(killSound, kit::sound_fx_volume());
  if (!killMarker) return;
  // Stopping may cut a pop off while it is enlarged. That does no harm, as the new one scales from
  // kill_marker_size_ and not from the present size.
  stop_routine("killmarker");
  start_routine("killmarker", kill_marker_routine());
}

// Pops in larger and settles while it fades, on real time so slow motion does not drag it out.
Routine PlayerController::kill_marker_routine() {
  auto rect = killMarker->object().get_component<UiRect>();
  const double begin = time::realtime();
  while (true) {
    // Runs from 0 to 1 over 0.6 seconds.
    const float t = float(time::realtime() - begin) / 0.6f;
    // The factor 1.5 holds full alpha for the first third: at t = 0.2 it gives 1.2, clamped to 1,
    // and at t = 0.8 it gives 0.3.
    set_alpha(killMarker, glm::clamp(1.5f * (1 - t), 0.0f, 1.0f));
    // Starts at one and a half times the size and is back to normal at t = 0.25, which is 0.15
    // seconds in.
    if (rect) rect->sizeDelta = kill_marker_size_ * (1 + 0.5f * glm::clamp(1 - 4 * t, 0.0f, 1.0f));
    // Tested after the writes, so the last pass leaves the alpha at exactly 0.
    if (t >= 1) break;
    co_await next_frame();
  }
  if (rect) rect->sizeDelta = kill_marker_size_;
}

Routine PlayerController::hit_marker_routine() {
  const double begin = time::realtime();
  while (true) {
    // A quarter of a second in real time, falling evenly from the first frame.
    const float t = float(time::realtime() - begin) / 0.25f;
    set_alpha(hitMarker, glm::clamp(1 - t, 0.0f, 1.0f));
    if (t >= 1) break;
    co_await next_frame();
  }
}

// A call while slow motion is running replaces the old wait, so the new length counts from now.
void PlayerController::SlowMotion(float secs) {
  stop_routine("SlowMotion");
  slow_active_ = true;
  // The scale is remembered apart from slowMotionScale, which may be changed while the effect
  // runs; the routine must recognise the value that was really set.
  slow_scale_set_ = slowMotionScale;
  time::set_scale(slowMotionScale);
  start_routine("SlowMotion", slow_motion_routine(secs));
}

Routine PlayerController::slow_motion_routine(float secs) {
  co_await seconds(secs);
  // A screen that set its own time scale meanwhile (a freeze) keeps it.
  if (time::scale() == slow_scale_set_) time::set_scale(1);
  slow_active_ = false;
}

void PlayerController::StopSlowMotion() {
  stop_routine("SlowMotion");
  // Needs both tests: slow motion must be running and the scale must still be its own, or a freeze
  // set by a screen would be undone.
  if (slow_active_ && time::scale() == slow_scale_set_) time::set_scale(1);
  slow_active_ = false;
}

// The reload ring is left out, since update_weapon_aids turns it on by itself when a reload is
// under way.
void PlayerController::showControl() {
  show(killMarker, true);
  show(crosshair, true);
  show(hitMarker, true);
  show(ammoDisplay, true);
}

void PlayerController::hideControl() {
  show(killMarker, false);
  show(reloadIndicator, false);
  show(crosshair, false);
  show(hitMarker, false);
  show(ammoDisplay, false);
}

void PlayerController::StopMovement() {
  // Clears the walker's pending input and stops the gun, so a held key or trigger does not carry
  // on by itself. Either may be absent.
  if (auto w = PlayerWalker::instance) w->ZeroInput();
  if (auto inv = WeaponInventory::instance)
    if (auto gun = inv->current_firearm()) gun->StopFiring();
}

void PlayerController::DeathEffects() {
  // Set before anything else, so damage arriving from here on is refused by ApplyDamage.
  dead_ = true;
  // Played at the player's position but with a spatial blend of 0, so distance does not weaken it.
  if (deathSound) kit::play_one_shot(deathSound, transform().position(), kit::sound_fx_volume(), 0);
  StopMovement();
  // Disabled after StopMovement, so the walker's input has already been cleared when it stops
  // running.
  if (auto w = PlayerWalker::instance) w->set_enabled(false);
}

void PlayerController::RestartMap() {
  // The lose panel leaves the time scale at 0. It is put back first, as the scale is global and is
  // not tied to this scene.
  time::set_scale(1);
  // These counters are static and outlive the scene's objects, so a reload alone would carry the
  // old numbers into the new round.
  EnemyHealth::enemyCount = 0;
  EnemyHealth::playerKills = 0;
  kit::player_hooks().reset_counts();
  StopMovement();
  if (levelFade) {
    // Ends a fade that is still running, which would otherwise compete with the one into the
    // reload.
    levelFade->stop_all_routines();
    levelFade->FadeAndReload(Color{0, 0, 0, 1}, kRestartFade);
  } else {
    log::warn(str("PlayerController on ", object().path(), ": no levelFade, reloading at once"));
    scene::reload();
  }
}

void PlayerController::SetInstruction(const std::string& text) {
  if (!Instruction) return;
  Instruction->text = text;
  // An empty text hides the label, so callers clear an instruction by passing "".
  Instruction->object().set_active(!text.empty());
}

void PlayerController::WinGame() { kit::player_hooks().win(*this); }

// Does not test dead_ itself; update and ApplyDamage do so before they call it.
void PlayerController::Die() {
  if (levelFade) levelFade->stop_all_routines();
  // Slow motion from before the death ends here, so LoseGame starts its own from normal speed.
  StopSlowMotion();
  DeathEffects();
  // A death after the last kill is part of a won mission.
  if (kit::player_hooks().won()) return;
  start_routine("LoseGame", LoseGame());
}

namespace {

// Accepts a companion that was never assigned and an object that has no brain.
void halt_brains(const Ref<GameObject>& f) {
  if (!f) return;
  if (auto brain = f->get_component<NpcBrain>()) brain->StopBrainRoutines();
}

}  // namespace

// The hooks are asked at each step: the game that installed them may leave during the wait.
Routine PlayerController::LoseGame() {
  // Raised before the first wait, so the controls are already marked as stopped while the label is
  // on screen.
  stopControls = true;
  halt_brains(CompanionOne);
  halt_brains(CompanionTwo);
  SlowMotion(0.9f);
  kit::player_hooks().lose_started(*this);
  show(Label, true);
  co_await seconds(1);

  show(Label, false);
  kit::player_hooks().lose_waited(*this);
  SlowMotion(0.9f);
  show(LosePanel, true);
  // Must follow SlowMotion, which writes the scale too. The slow-motion routine later finds a
  // scale other than its own and leaves the freeze alone.
  time::set_scale(0);
  kit::player_hooks().lose_panel_shown(*this);
  show(crosshair, false);
  show(hitMarker, false);
  show(ammoDisplay, false);
  show(painOverlay, false);
  kit::player_hooks().lose_finished(*this);
}

}  // namespace mf
