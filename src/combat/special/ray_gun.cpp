/*
 * Fires bolts at the point under the crosshair and deals damage where they land. RayGunTrigger
 * sets the pace and calls DrawRay, which casts a ray first and spawns a bolt if something is in
 * reach, passing on the hit's normal and point. The bolt can then end in two ways: RayProjectile
 * damages the object it collides with, or ShotBehavior reaches its target and explodes. ShotBurst
 * deals area damage as soon as it starts, and swayc moves the gun with the mouse.
 */
#include "combat/special/ray_gun.h"

#include <algorithm>

#include "platform/config_error.h"
#include "platform/kit/damage.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/props.h"
#include "platform/log.h"
#include "platform/render.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace mf {

void RayGun::describe(ClassBuilder<RayGun>& c) {
  c.static_field("instance", &RayGun::instance)
      .field("projectileEffect", &RayGun::projectileEffect)
      .field("speed", &RayGun::speed)
      .field("hitMask", &RayGun::hitMask)
      .op("DrawRay", &RayGun::DrawRay)
      .op("HideRay", &RayGun::HideRay);
}
MF_REGISTER(RayGun)

void RayGunTrigger::describe(ClassBuilder<RayGunTrigger>& c) {
  c.field("fireRate", &RayGunTrigger::fireRate);
}
MF_REGISTER(RayGunTrigger)

void ShotBurst::describe(ClassBuilder<ShotBurst>& c) {
  c.field("radius", &ShotBurst::radius)
      .field("damage", &ShotBurst::damage)
      .field("fromPlayer", &ShotBurst::fromPlayer)
      .field("sound", &ShotBurst::sound);
}
MF_REGISTER(ShotBurst)

void RayProjectile::describe(ClassBuilder<RayProjectile>& c) {
  c.field("impactNormal", &RayProjectile::impactNormal)
      .field("damage", &RayProjectile::damage)
      .field("impactEffect", &RayProjectile::impactEffect);
}
MF_REGISTER(RayProjectile)

void ShotBehavior::describe(ClassBuilder<ShotBehavior>& c) {
  c.field("m_target", &ShotBehavior::m_target)
      .field("collisionExplosion", &ShotBehavior::collisionExplosion)
      .field("speed", &ShotBehavior::speed)
      .op("explode", &ShotBehavior::explode);
}
MF_REGISTER(ShotBehavior)

void swayc::describe(ClassBuilder<swayc>& c) {
  c.field("moveAmount", &swayc::moveAmount)
      .field("moveSpeed", &swayc::moveSpeed)
      .field("gun", &swayc::gun)
      .field("moveOnX", &swayc::moveOnX)
      .field("moveOnY", &swayc::moveOnY)
      .field("defaultPosition", &swayc::defaultPosition)
      .field("newGunPosition", &swayc::newGunPosition);
}
MF_REGISTER(swayc)

// ---- RayGun ----

void RayGun::start() { instance = self<RayGun>(); }

void RayGun::DrawRay() {
  auto cam = Camera::main();
  require(cam.is_set(), str(object().path(), ": RayGun needs a main camera"));
  // The platform gives no pointer position; the aim point is the crosshair at the screen's centre.
  const vec4 r = cam->pixel_rect();
  const Ray ray = cam->screen_point_to_ray(vec2(r.x + r.z * 0.5f, r.w * 0.5f));
  hit = {};
  // With nothing within 100 units there is no target point, so no bolt is spawned.
  if (!physics::raycast(ray.origin, ray.direction, &hit, 100, static_cast<uint32_t>(hitMask),
                        physics::Triggers::Ignore))
    return;
  require(projectileEffect.is_set(), str(object().path(), ": RayGun.projectileEffect is not set"));
  auto shot = instantiate(projectileEffect, transform().position(), transform().rotation());
  if (!shot) return;
  // The prefab may fly by physics, by ShotBehavior or by both; a component it lacks is skipped.
  if (auto body = shot->get_component<Rigidbody>()) body->add_force(shot->transform().forward() * speed);
  if (auto p = shot->get_component<RayProjectile>()) p->impactNormal = hit.normal;
  if (auto g = shot->get_component<ShotBehavior>()) g->setTarget(hit.point);
  // Limits the life of a bolt that meets nothing to 3 s.
  destroy(shot, 3);
}

// ---- RayGunTrigger ----

void RayGunTrigger::awake() { fire_ = input::id("Fire1"); }

void RayGunTrigger::update() {
  // The button is tested as held, not pressed, so the gun repeats while it is down. A time scale
  // of 0 means the game is paused.
  if (time::scale() <= 0 || !input::held(fire_) || time::now() < next_) return;
  if (auto pc = PlayerController::instance; pc && (pc->dead() || pc->stopControls)) return;
  auto gun = get_component<RayGun>();
  if (!gun || !gun->enabled()) return;
  // Set before the shot, so a ray that finds nothing uses up the interval too. A shot at 10.0 s
  // with fireRate 0.5 allows the next at 10.5 s.
  next_ = time::now() + fireRate;
  gun->DrawRay();
}

// ---- ShotBurst ----

void ShotBurst::start() {
  kit::Blast b;
  b.center = transform().position();
  b.radius = radius;
  b.damage = damage;
  b.from_player = fromPlayer;
  // The attacker keeps its default when the burst is not the player's or no controller exists.
  if (fromPlayer && PlayerController::instance) b.attacker = PlayerController::instance->object_ref();
  kit::explode(b);
  kit::blast_effect(b.center, radius, sound);
}

// ---- RayProjectile ----

void RayProjectile::on_collision_enter(const Contact& other) {
  if (spent_ || !other.object) return;
  // A bolt can touch several colliders before its removal takes effect, and this flag lets just
  // the first deal damage.
  spent_ = true;
  DamageInfo info;
  info.amount = damage;
  info.direction = transform().forward();
  info.attacker_position = transform().position();
  info.from_player = true;
  kit::deliver(*other.object, info);
  if (impactEffect) {
    // The effect is turned along the normal found when the shot was aimed, not one taken from this
    // contact.
    auto fx = instantiate(impactEffect, other.point, look_rotation(impactNormal));
    if (fx) destroy(fx, 1);
  }
  destroy(object_ref());
}

// ---- ShotBehavior ----

void ShotBehavior::update() {
  Transform& t = transform();
  const vec3 to = m_target - t.position();
  // The engine's vector tolerance: positions closer than 1e-5 units are equal.
  if (glm::dot(to, to) < 1e-10f) {
    explode();
    return;
  }
  const float dist = glm::length(to);
  const float step = speed * time::delta();
  // The last step lands exactly on the target instead of passing it, so the next update finds no
  // distance left and explodes. At speed 100 and 0.02 s a step is 2 units: from 5 away the
  // distance goes 3, 1, 0.
  t.set_position(dist <= step ? m_target : t.position() + to / dist * step);
}

void ShotBehavior::explode() {
  // With no effect set the bolt is not removed here; the time limit given in DrawRay ends it.
  if (!collisionExplosion) return;
  auto fx = instantiate(collisionExplosion, transform().position(), transform().rotation());
  destroy(object_ref());
  if (fx) destroy(fx, 1);
}

// ---- swayc ----

void swayc::awake() {
  mouse_x_ = input::id("Mouse X");
  mouse_y_ = input::id("Mouse Y");
}

void swayc::update() {
  // A gun that is not out neither sways nor asks for a reload.
  if (!gun.alive() || !gun->active_in_hierarchy()) return;
  const float dt = time::delta();
  // The offset is measured from the rest position, not from where the gun is now, so the gun
  // drifts back once the mouse is still.
  moveOnX = input::axis(mouse_x_) * dt * moveAmount;
  moveOnY = input::axis(mouse_y_) * dt * moveAmount;
  newGunPosition = vec3(defaultPosition.x + moveOnX, defaultPosition.y + moveOnY, defaultPosition.z);
  if (gun.alive()) {
    Transform& g = gun->transform();
    // Capped at 1 so that a long frame cannot carry the gun past its goal. With moveSpeed 3 and
    // 0.02 s it covers 0.06 of the remaining gap.
    const float t = std::clamp(moveSpeed * dt, 0.0f, 1.0f);
    g.set_local_position(g.local_position() + (newGunPosition - g.local_position()) * t);
  }
  ui::label({10, 10, 150, 30}, "Press 'R' to reload");
}

}  // namespace mf
