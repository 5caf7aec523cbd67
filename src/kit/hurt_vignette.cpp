/*
 * Reddens the screen edge to edge when the player is hurt. add_to builds the stretched image with
 * this component on it; each update turns drops in hit points into a fading flash and low hit
 * points into a pulsing glow, and shows the stronger.
 */
#include "platform/kit/hurt_vignette.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/player_controller.h"
#include "platform/time.h"

namespace mf {

void HurtVignette::describe(ClassBuilder<HurtVignette>& c) {
  c.field("lowHealth", &HurtVignette::lowHealth).field("flashFade", &HurtVignette::flashFade);
}
MF_REGISTER(HurtVignette)

Ref<HurtVignette> HurtVignette::add_to(const Ref<GameObject>& hud) {
  auto o = GameObject::create("Hurt Vignette", hud);
  auto rect = o->add_component<UiRect>();
  rect->anchorMin = vec2(0, 0);
  rect->anchorMax = vec2(1, 1);
  rect->sizeDelta = vec2(0, 0);
  auto image = o->add_component<Image>();
  image->sprite = assets::get<Sprite>("vignette");
  image->raycastTarget = false;
  image->color = Color{0.7f, 0.02f, 0.02f, 0};
  image->set_enabled(false);
  return o->add_component<HurtVignette>();
}

void HurtVignette::awake() { image_ = get_component<Image>(); }

void HurtVignette::update() {
  auto pc = PlayerController::instance;
  if (!image_ || !pc) return;
  // The floor of 1 guards the divisions. Losing 20 of 100 adds 0.35 + 0.5 to the flash.
  const float hp = pc->hitPoints, full = std::max(pc->maxHitPoints, 1.0f);
  // Hits are seen as a drop in hit points, whoever lowered them.
  if (last_hp_ >= 0 && hp < last_hp_) flash_ = std::min(1.0f, flash_ + 0.35f + (last_hp_ - hp) / full * 2.5f);
  last_hp_ = hp;
  // Unscaled, so the effect keeps its pace in slow motion.
  const float dt = time::unscaled_delta();
  flash_ = std::max(0.0f, flash_ - flashFade * dt);
  const float share = std::clamp(hp / full, 0.0f, 1.0f);
  // With lowHealth at 0.4, a share of 0.1 gives 0.75; at zero hit points the glow fades out.
  const float want_low = hp > 0 && share < lowHealth ? 1 - share / lowHealth : 0;
  low_ += (want_low - low_) * std::min(1.0f, dt * 3);
  // A heartbeat: a quick double pulse, faster as the hit points fall.
  beat_ += dt * (1.1f + 1.1f * low_);
  beat_ -= std::floor(beat_);
  // Peaks at 0.1 and 0.32 of the beat, each gone 0.11 to either side.
  const float p1 = std::max(0.0f, 1 - std::fabs(beat_ - 0.1f) * 9),
              p2 = std::max(0.0f, 1 - std::fabs(beat_ - 0.32f) * 9);
  const float pulse = 0.6f + 0.4f * std::max(p1, p2 * 0.7f);
  const float low_alpha = low_ * (0.35f + 0.45f * pulse);
  const float flash_alpha = flash_ * 0.85f;
  const float a = std::max(low_alpha, flash_alpha);
  // The flash's part of the total, which brightens the red.
  const float hot = a > 0 ? flash_alpha / (flash_alpha + low_alpha + 1e-4f) : 0;
  image_->color = Color{0.42f + 0.38f * hot, 0.02f, 0.02f, a};
  // A clear image over the whole screen would still be filled in every frame.
  const bool shown = a > 0.004f;
  if (image_->enabled() != shown) image_->set_enabled(shown);
}

}  // namespace mf
