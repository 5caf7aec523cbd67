/*
 * Shows the brief sights of combat: sparks, dust, blood, flashes, casings, blasts, marks on
 * surfaces and passing point lights. Each event method combines shared helpers: optional() thins
 * particle counts by the quality setting, sprite_burst() and decal() fill records in the
 * EffectLayer, and light() takes a lamp from a fixed ring that update() fades out.
 * static_surface() finds the ground or wall an effect should land on. awake() makes the layer and
 * the lamps, so it has to run before any effect; get() sees to that by creating the component when
 * none is alive.
 */
#include "platform/kit/combat_fx.h"

#include <algorithm>
#include <cmath>

#include "platform/kit/damage.h"
#include "platform/kit/player_controller.h"
#include "platform/quality.h"
#include "platform/time.h"

namespace mf {

namespace {

// The instance in use: awake() sets it, and on_destroy() clears it.
Ref<CombatFx> g_fx;

using Look = EffectLayer::Look;
using Mark = EffectLayer::Mark;

constexpr Color kDustColor{0.66f, 0.45f, 0.31f, 0.55f};
// Paler than the sand it rises from, so it reads against it.
constexpr Color kFootDust{0.86f, 0.66f, 0.5f, 0.32f};
constexpr Color kSpark{1, 0.86f, 0.52f, 1};
constexpr Color kSparkEnd{1, 0.32f, 0.06f, 0};
constexpr Color kFire{1, 0.55f, 0.18f, 0.85f};
constexpr Color kFireEnd{0.55f, 0.12f, 0.04f, 0};
constexpr Color kSmoke{0.22f, 0.2f, 0.19f, 0.8f};
constexpr Color kSmokeEnd{0.34f, 0.32f, 0.3f, 0};
constexpr Color kBrass{0.86f, 0.64f, 0.27f, 1};

Color with_alpha(Color c, float a) { return Color{c.r, c.g, c.b, a}; }
// Leaves alpha alone, so shading a colour does not change how solid it looks.
Color scaled(Color c, float k) { return Color{c.r * k, c.g * k, c.b * k, c.a}; }

// A unit vector across n.
vec3 across(vec3 n) {
  // The cross product vanishes when both vectors are parallel, so a nearly vertical n is crossed
  // with x instead of up: n = (0, 1, 0) gives (0, 0, 1). Expects n to be a unit vector.
  const vec3 a = std::fabs(n.y) < 0.9f ? vec3(0, 1, 0) : vec3(1, 0, 0);
  return glm::normalize(glm::cross(a, n));
}

// A vector too short to have a direction gives the fallback rather than a division by zero.
vec3 unit_or(vec3 v, vec3 fallback) {
  const float l = glm::length(v);
  return l > 1e-5f ? v / l : fallback;
}

}  // namespace

void CombatFx::describe(ClassBuilder<CombatFx>& c) { c.field("lightCount", &CombatFx::lightCount); }
MF_REGISTER(CombatFx)

CombatFx* CombatFx::find() { return g_fx.alive() ? g_fx.get() : nullptr; }

CombatFx& CombatFx::get() {
  if (CombatFx* fx = find()) return *fx;
  auto o = GameObject::create("Combat effects");
  // Components wake as they are added: the instance is in place before this returns.
  o->add_component<CombatFx>();
  return *g_fx.get();
}

void CombatFx::awake() {
  g_fx = self<CombatFx>();
  layer_ = object().add_component<EffectLayer>();
  // The lamps are made once, switched off, and reused. A count of 0 is allowed: light() then
  // returns at once.
  flashes_.resize(static_cast<std::size_t>(std::clamp(lightCount, 0, 8)));
  for (std::size_t i = 0; i < flashes_.size(); ++i) {
    auto o = GameObject::create("Effect light", object_ref());
    auto l = o->add_component<Light>();
    l->type = Light::Point;
    l->set_enabled(false);
    flashes_[i].light = l;
  }
  hits_.reserve(16);
}

void CombatFx::on_destroy() {
  // If a newer instance has taken over, destroying the older one must not clear it.
  if (g_fx.get() == this) g_fx = {};
}

int CombatFx::lights_lit() const {
  int n = 0;
  for (const Flash& f : flashes_) n += f.light.alive() && f.light->enabled() ? 1 : 0;
  return n;
}

void CombatFx::update() {
  const float dt = time::delta();
  for (Flash& f : flashes_) {
    if (!f.light.alive() || !f.light->enabled()) continue;
    f.age += dt;
    // Tested before the division below, so a life of 0 just switches the lamp off.
    if (f.age >= f.life) {
      f.light->set_enabled(false);
      continue;
    }
    // Squared, so the light drops fast and then trails off: a peak of 2.4 is down to 0.6 at half
    // its life.
    const float k = 1 - f.age / f.life;
    f.light->intensity = f.peak * k * k;
  }
}

// How many of `base` optional particles to show at the current density. The fraction left over is
// carried to the next call of the same kind, so small counts average out: a base of 1 at density
// 0.5 gives 0, 1, 0, 1. Each kind has its own carry, so sparks do not use up dust's share.
int CombatFx::optional(Kind kind, float base) {
  const float want = base * std::clamp(quality::effect_density(), 0.0f, 1.0f) + carry_[kind];
  const int n = static_cast<int>(std::floor(want));
  carry_[kind] = want - static_cast<float>(n);
  return n;
}

float CombatFx::rand01() {
  // Its own generator: effects must not move the game's one random sequence.
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result stays below 1.
  return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

// Draws points in a cube until one falls inside the unit ball. About half do, so eight misses in a
// row are rare, and the zero vector returned then only means no scatter.
vec3 CombatFx::in_ball() {
  for (int i = 0; i < 8; ++i) {
    const vec3 v(range(-1, 1), range(-1, 1), range(-1, 1));
    if (glm::dot(v, v) <= 1) return v;
  }
  return vec3(0);
}

// The nearest hit that is neither a rigid body, an enemy nor the player. All hits along the ray
// are examined, because the first may be one of those. `out` is written only on success. The hit
// list is a member reused by the next cast, so the result is copied out.
bool CombatFx::static_surface(vec3 from, vec3 dir, float reach, physics::RaycastHit& out) {
  physics::raycast_all(from, dir, hits_, reach, physics::kAllLayers, physics::Triggers::Ignore);
  const physics::RaycastHit* best = nullptr;
  for (const auto& h : hits_) {
    if (!h.collider || h.rigidbody) continue;
    const GameObject& o = h.collider->object();
    if (kit::is_enemy(o) || o.get_component_in_parent<PlayerController>()) continue;
    if (!best || h.distance < best->distance) best = &h;
  }
  if (best) out = *best;
  return best != nullptr;
}

void CombatFx::light(vec3 at, Color color, float intensity, float reach, float life) {
  if (flashes_.empty()) return;
  Flash& f = flashes_[next_flash_];
  // The lamps are taken in turn, so when all are lit a new flash cuts short the one that started
  // first.
  next_flash_ = (next_flash_ + 1) % flashes_.size();
  if (!f.light.alive()) return;
  f.light->transform().set_position(at);
  f.light->color = color;
  f.light->range = reach;
  f.light->intensity = intensity;
  f.peak = intensity;
  f.age = 0;
  f.life = life;
  f.light->set_enabled(true);
}

void CombatFx::decal(Mark mark, vec3 point, vec3 normal, float size, Color color, float life, float fade) {
  // Marks are thinned as well: at density 0.5 every second one is left.
  if (optional(kDecals, 1) < 1) return;
  const vec3 n = unit_or(normal, vec3(0, 1, 0));
  const vec3 a = across(n), b = glm::cross(n, a);
  const float turn = range(0, 6.2831853f);
  EffectLayer::Decal& d = layer_->add_decal();
  d.mark = mark;
  // Lifted off the surface a little (the draw is also pulled forward in depth).
  d.pos = point + n * 0.012f;
  d.normal = n;
  // a and b span the surface, and a random turn between them keeps marks of one kind from looking
  // alike.
  d.tangent = a * std::cos(turn) + b * std::sin(turn);
  d.size = size;
  d.color = color;
  d.life = life;
  d.fade = fade;
  d.seed = rand01();
}

void CombatFx::sprite_burst(int count, Look look, vec3 at, vec3 normal, float speed, float scatter,
                            float size0, float size1, Color c0, Color c1, float life, float gravity,
                            float drag) {
  for (int i = 0; i < count; ++i) {
    EffectLayer::Sprite& s = layer_->add_sprite();
    s.look = look;
    s.pos = at;
    // The length of `normal` counts too: a short one weakens the push against the scatter. With a
    // unit normal, speed 5 and scatter 3.2, a particle gets 2.5 to 5 along the normal plus up to
    // 3.2 in any direction.
    s.vel = normal * (speed * range(0.5f, 1.0f)) + in_ball() * scatter;
    s.size0 = size0 * range(0.7f, 1.2f);
    s.size1 = size1 * range(0.7f, 1.2f);
    s.color0 = c0;
    s.color1 = c1;
    s.life = life * range(0.7f, 1.2f);
    s.gravity = gravity;
    s.drag = drag;
    s.seed = rand01();
    s.stretch = 0.022f;
  }
}

void CombatFx::impact(Surface surface, vec3 point, vec3 normal, bool melee, bool movable, Color tint) {
  const vec3 n = unit_or(normal, vec3(0, 1, 0));
  // A melee hit asks for half the optional particles of a shot.
  const float k = melee ? 0.5f : 1.0f;
  switch (surface) {
    case Surface::Metal: {
      sprite_burst(optional(kSparks, 9 * k), Look::Spark, point + n * 0.02f, n, 5, 3.2f, 0.022f, 0.014f,
                   with_alpha(tint, 1), kSparkEnd, 0.32f, 9, 1.2f);
      // The hit's own flash, a short glow at the point.
      sprite_burst(1, Look::Flash, point + n * 0.04f, n, 0, 0, 0.22f, 0.3f, Color{1, 0.8f, 0.5f, 0.9f},
                   Color{1, 0.5f, 0.2f, 0}, 0.06f, 0, 0);
      sprite_burst(optional(kDust, 2 * k), Look::Soft, point + n * 0.05f, n, 0.7f, 0.3f, 0.08f, 0.45f,
                   Color{0.5f, 0.47f, 0.44f, 0.4f}, Color{0.55f, 0.52f, 0.5f, 0}, 0.8f, -0.3f, 2);
      // A mark is fixed in the world and would hang in the air once a movable object had gone, so
      // only fixed surfaces get holes, and only from shots.
      if (!melee && !movable)
        decal(Mark::Hole, point, n, range(0.055f, 0.075f), Color{0.16f, 0.15f, 0.14f, 0.92f}, 24, 4);
      break;
    }
    case Surface::Wall: {
      // Rock and concrete: a few sparks and a pale puff of grit off the face.
      sprite_burst(optional(kSparks, 4 * k), Look::Spark, point + n * 0.02f, n, 4, 2.5f, 0.02f, 0.012f,
                   Color{1, 0.8f, 0.5f, 1}, kSparkEnd, 0.25f, 9, 1.2f);
      sprite_burst(1, Look::Flash, point + n * 0.04f, n, 0, 0, 0.16f, 0.22f, Color{1, 0.8f, 0.55f, 0.7f},
                   Color{1, 0.5f, 0.2f, 0}, 0.05f, 0, 0);
      // Pulls the surface's colour towards a pale grey: a tint of 0.5 in each channel gives 0.6,
      // 0.57 and 0.55.
      const Color grit{tint.r * 0.6f + 0.3f, tint.g * 0.6f + 0.27f, tint.b * 0.6f + 0.25f, 0.6f};
      sprite_burst(optional(kDust, 5 * k), Look::Soft, point + n * 0.08f, n, 1.4f, 0.45f, 0.1f, 0.6f, grit,
                   with_alpha(grit, 0), 1.0f, 1.2f, 2.6f);
      if (!melee && !movable)
        decal(Mark::Hole, point, n, range(0.07f, 0.09f), Color{0.2f, 0.14f, 0.11f, 0.9f}, 24, 4);
      break;
    }
    case Surface::Ground: {
      // The puff is paler than the ground it comes from, so it reads against it.
      const Color pale{tint.r * 0.75f + 0.25f, tint.g * 0.75f + 0.22f, tint.b * 0.75f + 0.2f, 0.7f};
      sprite_burst(optional(kDust, 7 * k), Look::Soft, point + n * 0.08f, n, 1.8f, 0.6f, 0.14f, 0.85f, pale,
                   with_alpha(pale, 0), 1.2f, 0.6f, 2.4f);
      // Grains thrown up that fall back.
      sprite_burst(optional(kDust, 6 * k), Look::Soft, point + n * 0.03f, n, 3.4f, 1.3f, 0.04f, 0.03f,
                   with_alpha(scaled(tint, 0.55f), 0.95f), with_alpha(scaled(tint, 0.55f), 0), 0.6f, 9, 0.4f);
      if (!melee && !movable)
        decal(Mark::Hole, point, n, range(0.08f, 0.1f), Color{0.2f, 0.11f, 0.07f, 0.85f}, 20, 4);
      break;
    }
    case Surface::Alien: {
      // Blood is the hit's feedback: a few drops always, more at a higher density.
      const Color blood = with_alpha(tint, 1);
      const Color dark = Color{tint.r * 0.55f, tint.g * 0.55f, tint.b * 0.5f, 0};
      // Four drops at density 0; at full density 12 for a shot and 8 for a melee hit.
      sprite_burst(4 + optional(kSparks, 8 * k), Look::Soft, point + n * 0.03f, n, 2.6f, 1.4f, 0.06f, 0.12f,
                   blood, dark, 0.6f, 9, 0.8f);
      sprite_burst(2, Look::Soft, point + n * 0.05f, n, 0.6f, 0.3f, 0.14f, 0.5f, with_alpha(tint, 0.45f),
                   with_alpha(tint, 0), 0.35f, 0, 3);
      // The splash lands on whatever is behind the alien, or on the ground under it.
      physics::RaycastHit where;
      const Color splat{tint.r * 0.45f, tint.g * 0.62f, tint.b * 0.35f, 0.9f};
      // The second cast runs only if the first finds nothing; if both fail there is no splash and
      // `where` is not read.
      if (static_surface(point, -n, 2.5f, where) || static_surface(point, vec3(0, -1, 0), 3.0f, where))
        decal(Mark::Splat, where.point, where.normal, range(0.22f, 0.38f), splat, 30, 5);
      break;
    }
  }
}

void CombatFx::muzzle_flash(vec3 at, vec3 dir, bool player, bool own_flash) {
  const vec3 d = unit_or(dir, vec3(0, 0, 1));
  light(at + d * 0.15f, Color{1, 0.72f, 0.38f, 1}, player ? 2.4f : 1.8f, player ? 7.0f : 6.0f, 0.07f);
  // A weapon that draws its own flash still gets the light above.
  if (own_flash) return;
  sprite_burst(1, Look::Flash, at + d * 0.08f, d, 0, 0, 0.55f, 0.7f, Color{1, 0.78f, 0.42f, 1},
               Color{1, 0.5f, 0.2f, 0}, 0.06f, 0, 0);
}

void CombatFx::casing(vec3 at, vec3 right, vec3 up, vec3 forward) {
  if (optional(kCasings, 1) < 1) return;
  physics::RaycastHit ground;
  const bool found = static_surface(at, vec3(0, -1, 0), 4, ground);
  EffectLayer::Sprite& s = layer_->add_sprite();
  s.look = Look::Casing;
  s.pos = at;
  s.vel = right * range(1.0f, 1.6f) + up * range(1.5f, 2.3f) + forward * range(-0.1f, 0.3f);
  s.axis = unit_or(forward, vec3(0, 0, 1)) * 0.022f;
  s.size0 = s.size1 = 0.009f;
  s.color0 = kBrass;
  s.color1 = kBrass;
  s.gravity = 9.8f;
  s.spin = range(5, 9);
  // The landing height is found once, at launch. With no ground within 4 units, the casing comes
  // to rest 1.6 below where it left the gun.
  s.floor = found ? ground.point.y + 0.005f : at.y - 1.6f;
  s.life = 3.5f;
  s.seed = rand01();
}

// `radius` is the blast's full reach, used for the light and the ground search. The sprites and
// the scorch are sized by the shorter r: a radius of 4 gives 1.6, and from 5.5 upwards it stays at
// 2.2.
void CombatFx::explosion(vec3 center, float radius) {
  ++explosions_;
  // What is seen grows with the blast but far less than its reach.
  const float r = std::clamp(radius * 0.4f, 0.8f, 2.2f);
  light(center + vec3(0, 0.5f, 0), Color{1, 0.62f, 0.3f, 1}, 4.5f, std::max(radius, 2.0f) * 2.5f, 0.55f);
  sprite_burst(1, Look::Flash, center + vec3(0, 0.3f, 0), vec3(0, 1, 0), 0, 0, r * 2.2f, r * 2.6f,
               Color{1, 0.8f, 0.55f, 0.8f}, Color{1, 0.5f, 0.2f, 0}, 0.1f, 0, 0);
  // The fireball: hot puffs thrown out that slow, rise and cool.
  for (int i = 0; i < 12; ++i) {
    // These twelve puffs do not go through optional(), so a blast keeps its fireball at the lowest
    // quality.
    EffectLayer::Sprite& s = layer_->add_sprite();
    s.look = Look::Fire;
    const vec3 out = in_ball();
    // Held off the ground: half of each puff would be lost below it.
    s.pos = center + out * (r * 0.3f) + vec3(0, r * 0.5f, 0);
    s.vel = out * (r * 2.4f) + vec3(0, r * range(0.6f, 1.2f), 0);
    s.drag = 3.2f;
    s.gravity = -1.5f;
    s.size0 = r * range(0.7f, 0.9f);
    s.size1 = r * range(1.3f, 1.6f);
    s.color0 = kFire;
    s.color1 = kFireEnd;
    s.life = range(0.45f, 0.8f);
    s.seed = rand01();
  }
  // Smoke comes up through the fire and hangs, rising and spreading as it thins.
  const int smoke = 5 + optional(kDust, 8);
  // Five puffs at density 0, up to 13 at full density.
  for (int i = 0; i < smoke; ++i) {
    EffectLayer::Sprite& s = layer_->add_sprite();
    s.look = Look::Smoke;
    const vec3 out = in_ball();
    s.age = -range(0.05f, 0.3f);  // starts a moment later
    s.pos = center + out * (r * 0.4f) + vec3(0, r * 0.4f, 0);
    s.vel = out * (r * 0.7f) + vec3(0, range(1.0f, 2.2f), 0);
    s.drag = 0.6f;
    s.gravity = -0.6f;  // warm, so it keeps rising
    s.size0 = r * range(0.6f, 0.9f);
    s.size1 = r * range(1.8f, 2.4f);
    // One shade for both ends, so a puff keeps its tone while it thins.
    const float shade = range(0.8f, 1.15f);
    s.color0 = scaled(kSmoke, shade);
    s.color1 = scaled(kSmokeEnd, shade);
    s.life = range(3.0f, 4.5f);
    s.seed = rand01();
  }
  sprite_burst(optional(kSparks, 16), Look::Spark, center + vec3(0, 0.3f, 0), vec3(0, 1, 0), r * 3, r * 4,
               0.035f, 0.02f, kSpark, kSparkEnd, 0.8f, 9, 0.6f);
  physics::RaycastHit ground;
  // Cast from 0.6 above the centre, so that a blast right at ground level still finds the surface.
  // One too high above it leaves neither dust nor scorch.
  if (static_surface(center + vec3(0, 0.6f, 0), vec3(0, -1, 0), radius + 1.5f, ground)) {
    // The weak upward push against the strong scatter makes the dust spread outwards more than
    // rise.
    sprite_burst(optional(kDust, 8), Look::Soft, ground.point + vec3(0, 0.15f, 0), vec3(0, 0.3f, 0), 1,
                 r * 2.5f, r * 0.3f, r * 1.2f, kDustColor, with_alpha(kDustColor, 0), 1.6f, 0.4f, 1.8f);
    decal(Mark::Scorch, ground.point, ground.normal, r * range(0.8f, 1.0f),
          Color{0.06f, 0.05f, 0.045f, 0.85f}, 40, 6);
  }
}

void CombatFx::footstep(vec3 feet, float strength) {
  physics::RaycastHit ground;
  // Starting 0.4 above the feet, the ray reaches 2.2 below them; beyond that there is no dust.
  if (!static_surface(feet + vec3(0, 0.4f, 0), vec3(0, -1, 0), 2.6f, ground)) return;
  // Only sand and rock give dust; floors and plates do not.
  const GameObject& o = ground.collider->object();
  if (o.layer() != 0) return;
  const float k = std::clamp(strength, 0.5f, 3.0f);
  // The count grows with the strength but the final size only with its root: at strength 3, three
  // times the puffs, each about 1.7 times as large.
  sprite_burst(optional(kDust, 2.5f * k), Look::Soft, ground.point + vec3(0, 0.06f, 0), vec3(0, 0.4f, 0),
               0.5f, 0.55f * k, 0.1f, 0.32f * std::sqrt(k), kFootDust, with_alpha(kFootDust, 0), 0.9f, 0.25f,
               2.5f);
}

}  // namespace mf
