#pragma once
// Pooled world effects, each pool drawn in one batch: camera-facing sprites (dust, smoke, fire,
// sparks, casings) and marks lying on surfaces (bullet holes, scorch, splatter). The pools have a
// fixed size, read at awake, and hand out their oldest entry when full, so a fight allocates
// nothing. Headless runs simulate them the same way.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/render.h"

namespace mf {

class EffectLayer : public Renderer {
  MF_CLASS(EffectLayer)
 public:
  // How a sprite is drawn. Soft, Smoke and Casing blend over what is behind and take the scene's
  // light; Fire, Spark and Flash add light. Spark and Casing are drawn along their axis.
  enum class Look : uint8_t { Soft, Smoke, Casing, Fire, Spark, Flash };
  // A decal's picture.
  enum class Mark : uint8_t { Hole, Scorch, Splat };

  struct Sprite {
    vec3 pos{0}, vel{0};
    vec3 axis{1, 0, 0};       // Casing: its length and the way it lies; Spark: set from the velocity
    float age = 0, life = 0;  // dead once age >= life; an age below 0 delays its start
    float size0 = 0.1f, size1 = 0.1f;
    Color color0{1, 1, 1, 1}, color1{1, 1, 1, 0};
    float gravity = 0;     // m/s^2 downwards; below 0 rises
    float drag = 0;        // share of the velocity lost per second
    float floor = -1e30f;  // world height it bounces off once, then rests on (casings)
    float stretch = 0;     // Spark: seconds of flight its streak shows
    float spin = 0;        // Casing: turns per second while flying
    float seed = 0;        // 0..1, varies the shape
    Look look = Look::Soft;
    uint8_t bounces = 0;
  };

  struct Decal {
    vec3 pos{0}, normal{0, 1, 0}, tangent{1, 0, 0};
    float size = 0.1f;  // half the side of its square
    Color color{0, 0, 0, 1};
    float age = 0, life = 0;  // gone once age >= life
    float fade = 1;           // seconds over which it fades out at the end of its life
    float seed = 0;
    Mark mark = Mark::Hole;
  };

  int spriteCapacity = 768;
  int decalCapacity = 96;

  // A slot for a new sprite or decal, reset to the defaults: a free one, else the oldest. Its life
  // is 0 until the caller sets it. With a pool of size 0 the slot is a spare that is never drawn.
  Sprite& add_sprite();
  Decal& add_decal();
  // Drops everything at once.
  void Clear();

  const std::vector<Sprite>& sprites() const { return sprites_; }
  const std::vector<Decal>& decals() const { return decals_; }
  // Live ones, counted at the last update; and all ever added.
  int live_sprites() const { return live_sprites_; }
  int live_decals() const { return live_decals_; }
  int decals_added() const { return decals_added_; }
  int sprites_added() const { return sprites_added_; }

  // 0..1 over a sprite's life; a decal's opacity (1 until its fade begins).
  static float progress(const Sprite& s) { return s.life > 0 ? std::min(s.age / s.life, 1.0f) : 1.0f; }
  static float opacity(const Decal& d);
  // The axis a Casing is drawn along now (it turns while it flies).
  static vec3 casing_axis(const Sprite& s);

  Type render_type() const override { return Type::Effects; }
  void awake() override;
  void update() override;

 private:
  std::vector<Sprite> sprites_;
  std::vector<Decal> decals_;
  Sprite spare_sprite_;
  Decal spare_decal_;
  std::size_t next_sprite_ = 0, next_decal_ = 0;
  int live_sprites_ = 0, live_decals_ = 0, decals_added_ = 0, sprites_added_ = 0;
};

}  // namespace mf
