// The effect pools' simulation: the same with or without a window.
#include <algorithm>
#include <cmath>

#include "platform/fx.h"
#include "platform/time.h"

namespace mf {

void EffectLayer::describe(ClassBuilder<EffectLayer>& c) {
  c.inherit<Renderer>()
      .field("spriteCapacity", &EffectLayer::spriteCapacity)
      .field("decalCapacity", &EffectLayer::decalCapacity);
}
MF_REGISTER(EffectLayer)

void EffectLayer::awake() {
  sprites_.assign(static_cast<std::size_t>(std::clamp(spriteCapacity, 0, 65536)), Sprite{});
  decals_.assign(static_cast<std::size_t>(std::clamp(decalCapacity, 0, 4096)), Decal{});
  next_sprite_ = next_decal_ = 0;
}

EffectLayer::Sprite& EffectLayer::add_sprite() {
  ++sprites_added_;
  if (sprites_.empty()) return spare_sprite_ = Sprite{};
  // The ring's next slot is the one added longest ago: free, or the oldest.
  Sprite& s = sprites_[next_sprite_];
  next_sprite_ = (next_sprite_ + 1) % sprites_.size();
  return s = Sprite{};
}

EffectLayer::Decal& EffectLayer::add_decal() {
  ++decals_added_;
  if (decals_.empty()) return spare_decal_ = Decal{};
  Decal& d = decals_[next_decal_];
  next_decal_ = (next_decal_ + 1) % decals_.size();
  d = Decal{};
  return d;
}

void EffectLayer::Clear() {
  for (Sprite& s : sprites_) s.life = 0;
  for (Decal& d : decals_) d.life = 0;
  live_sprites_ = live_decals_ = 0;
}

float EffectLayer::opacity(const Decal& d) {
  if (d.age >= d.life) return 0;
  const float left = d.life - d.age;
  return d.fade > 0 && left < d.fade ? left / d.fade : 1.0f;
}

vec3 EffectLayer::casing_axis(const Sprite& s) {
  // Tumbles end over end about the horizontal line across its axis while it flies; lies flat after.
  if (s.bounces >= 2) return s.axis;
  const float a = s.age * s.spin * 6.2831853f;
  return s.axis * std::cos(a) + vec3(0, glm::length(s.axis), 0) * std::sin(a);
}

void EffectLayer::update() {
  const float dt = time::delta();
  int live = 0;
  for (Sprite& s : sprites_) {
    if (s.age >= s.life) continue;
    s.age += dt;
    if (s.age >= s.life) continue;
    ++live;
    if (s.age < 0) continue;       // not begun yet
    if (s.bounces >= 2) continue;  // resting
    s.vel.y -= s.gravity * dt;
    if (s.drag > 0) s.vel *= std::max(0.0f, 1 - s.drag * dt);
    s.pos += s.vel * dt;
    if (s.pos.y < s.floor) {
      s.pos.y = s.floor;
      if (s.bounces == 0 && s.vel.y < -0.5f) {
        // One bounce, most of the speed lost, then it settles where it lands.
        s.vel = vec3(s.vel.x * 0.45f, -s.vel.y * 0.3f, s.vel.z * 0.45f);
        s.bounces = 1;
      } else {
        s.vel = vec3(0);
        s.bounces = 2;
        s.axis = glm::length(s.axis) * glm::normalize(vec3(s.axis.x, 0, s.axis.z) + vec3(1e-4f, 0, 0));
      }
    }
  }
  live_sprites_ = live;
  int marks = 0;
  for (Decal& d : decals_) {
    if (d.age >= d.life) continue;
    d.age += dt;
    if (d.age < d.life) ++marks;
  }
  live_decals_ = marks;
}

}  // namespace mf
