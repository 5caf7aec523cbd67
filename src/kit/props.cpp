/*
 * Turns hits into falls, breaks and explosions for scene props, and throws grenades. Each prop
 * takes damage through ReceiveDamage() or ApplyDamage() and answers in its own way. Everything
 * that explodes ends alike: blast_effect() for sound and shake, explode() for pushes and damage,
 * then destroy(). Because explode() delivers its damage through the same ReceiveDamage() calls,
 * one blast can set off further props, and an exploding prop changes its own state flag before the
 * blast so that it does not answer itself. A grenade goes from the trigger through the inventory
 * to GrenadeWeapon::Throw(), then waits out its fuse in a routine.
 */
#include "platform/kit/props.h"

#include "kit/burst.h"
#include "platform/input.h"
#include "platform/kit/camera_rig.h"
#include "platform/kit/combat_fx.h"
#include "platform/kit/one_shot.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/player_walker.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/render.h"
#include "platform/time.h"

namespace mf {

namespace kit {

namespace {
// A blast reaches what it can see from its centre: a static wall between shields.
bool shielded(vec3 center, vec3 target, const GameObject& victim) {
  const vec3 d = target - center;
  const float len = glm::length(d);
  // Targets this close count as exposed. The early return also keeps the division by len below
  // away from zero.
  if (len < 0.3f) return false;
  physics::RaycastHit h;
  // The ray stops 0.2 short of the target point, so a surface right at the target is not taken for
  // a wall in between.
  if (!physics::raycast(center, d / len, &h, len - 0.2f, physics::mask_of(layers::kProps),
                        physics::Triggers::Ignore))
    return false;
  if (!h.collider) return false;
  const GameObject& o = h.collider->object();
  // The victim's own object and its parents cannot shield it, since the ray may strike another
  // collider higher up in the same hierarchy.
  for (const GameObject* p = &victim; p; p = p->parent_ptr())
    if (p == &o) return false;
  return !h.rigidbody;  // loose props do not shield
}
}  // namespace

// Pushes loose bodies and hurts receivers inside the sphere. The result counts the colliders that
// passed on damage, so a second collider leading to the same receiver adds nothing to it.
int explode(const Blast& blast) {
  std::vector<Ref<Collider>> cols;
  physics::overlap_sphere(blast.center, blast.radius, cols, blast.mask, physics::Triggers::Ignore);
  std::vector<const void*> done;
  std::vector<Rigidbody*> pushed;
  std::vector<DamageReceiver*> receivers;
  int hurt = 0;
  for (const auto& c : cols) {
    if (!c) continue;
    GameObject& o = c->object();
    // Distance is measured to the body's position where there is one, so all colliders of one body
    // share the same falloff and direction.
    const vec3 pos =
        c->attached_rigidbody() ? c->attached_rigidbody()->transform().position() : o.transform().position();
    const float dist = glm::distance(blast.center, pos);
    // Full strength at the centre, a quarter at the edge and beyond. With radius 6 and distance 3
    // this is 1 - 0.75 * 0.5 = 0.625.
    const float falloff = 1 - 0.75f * glm::clamp(dist / blast.radius, 0.0f, 1.0f);
    // A target exactly at the centre has no direction to normalise, so it is thrown straight up.
    const vec3 dir = dist > 1e-4f ? (pos - blast.center) / dist : vec3(0, 1, 0);
    // A body with several colliders turns up once for each of them; the pushed list keeps it to a
    // single impulse. A body that is still kinematic at this point is passed over.
    if (auto rb = c->attached_rigidbody();
        rb && !rb->isKinematic && std::find(pushed.begin(), pushed.end(), rb.get()) == pushed.end()) {
      pushed.push_back(rb.get());
      // The added 0.5 upwards lifts things as well as shoving them: direction (1, 0, 0), force 10
      // and falloff 0.625 give an impulse of (6.25, 3.125, 0).
      rb->add_force((dir + vec3(0, 0.5f, 0)) * blast.force * falloff, ForceMode::Impulse);
    }
    find_receivers(o, receivers);
    if (receivers.empty()) continue;
    // One hurt per receiver, however many of its colliders the sphere touched; the lean collider
    // only stands in for the player against shots.
    bool any = false;
    for (auto* r : receivers) {
      if (dynamic_cast<LeanColliderDamage*>(r)) continue;
      if (std::find(done.begin(), done.end(), r) != done.end()) continue;
      done.push_back(r);
      // The sight line runs to a point half a unit above the position, so low ground clutter
      // beside the target's base is less likely to block it.
      if (shielded(blast.center, pos + vec3(0, 0.5f, 0), o)) continue;
      DamageInfo hit;
      hit.amount = blast.damage * falloff;
      hit.direction = dir;
      hit.attacker_position = blast.center;
      hit.attacker = blast.attacker;
      hit.from_player = blast.from_player;
      hit.explosion = true;
      hit.body_part = c->attached_rigidbody();
      hit.push_force = blast.force * falloff;
      r->ReceiveDamage(hit);
      any = true;
    }
    if (any) ++hurt;
  }
  return hurt;
}

// Only the show: sound, visual and camera shake. It hurts and moves nothing, which is why callers
// pair it with explode().
void blast_effect(vec3 center, float radius, const Ref<AudioClip>& sound) {
  if (sound) play_one_shot(sound, center, sound_fx_volume(), 1, 1, 2, 250);
  CombatFx::get().explosion(center, radius);
  if (auto rig = CameraRig::find()) {
    const float d = glm::distance(rig->transform().position(), center);
    // Shake fades linearly to nothing at three times the radius. With radius 6 the limit is 18,
    // and a camera 9 away gets 3 * (1 - 0.5) = 1.5.
    if (d < radius * 3 && options::look().screen_shake) rig->Kick(3 * (1 - d / (radius * 3)), 0);
  }
}

}  // namespace kit

namespace {
void pieces_effect(vec3 at, Color colour) {
  kit::BurstLook look{1.2f, 0.18f, 0.12f, 4, 70, 9, colour, Color{colour.r, colour.g, colour.b, 0}, 40};
  kit::burst_at(at, look, 24);
}
}  // namespace

// ---- DamageableProp ----

void DamageableProp::describe(ClassBuilder<DamageableProp>& c) {
  c.field("pushForce", &DamageableProp::pushForce)
      .field("fallen", &DamageableProp::fallen)
      .op("ApplyDamage", &DamageableProp::ApplyDamage);
}
MF_REGISTER(DamageableProp)

void DamageableProp::ApplyDamage(float) {
  DamageInfo hit;
  ReceiveDamage(hit);
}

// The prop's own pushForce sets the impulse; the amount and push force carried by the hit play no
// part, only its direction does.
void DamageableProp::ReceiveDamage(const DamageInfo& hit) {
  auto rb = get_component<Rigidbody>();
  if (!rb) {
    log::error(str("DamageableProp on ", object().path(), ": no Rigidbody, so it cannot fall; hit ignored"));
    return;
  }
  // A kinematic body ignores forces, so it must be released before the impulse is added.
  if (rb->isKinematic) rb->isKinematic = false;
  fallen = true;
  rb->wake_up();
  // A hit with next to no direction gives a zero push rather than a division by zero. The body is
  // still released and woken, so gravity can act on it.
  const vec3 push = glm::length(hit.direction) > 1e-4f ? glm::normalize(hit.direction) : vec3(0);
  rb->add_force(push * pushForce, ForceMode::Impulse);
}

// ---- BreakableProp ----

void BreakableProp::describe(ClassBuilder<BreakableProp>& c) {
  c.field("hitPoints", &BreakableProp::hitPoints)
      .field("broken", &BreakableProp::broken)
      .field("pieceColor", &BreakableProp::pieceColor)
      .field("breakSound", &BreakableProp::breakSound)
      .op("ApplyDamage", &BreakableProp::ApplyDamage);
}
MF_REGISTER(BreakableProp)

void BreakableProp::ApplyDamage(float amount) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative
  // amounts.
  if (broken || !(amount > 0)) return;
  // Damage adds up over hits: with 30 hit points, a hit of 20 leaves 10 and a following 15 takes
  // it to -5 and breaks the prop.
  hitPoints -= amount;
  if (hitPoints > 0) return;
  broken = true;
  const vec3 at = transform().position() + vec3(0, 0.4f, 0);
  pieces_effect(at, pieceColor);
  if (breakSound) kit::play_one_shot(breakSound, at, kit::sound_fx_volume(), 1, 1, 1, 80);
  // The object is switched off, not destroyed, so its fields, broken among them, can still be read
  // afterwards.
  object().set_active(false);
}

void BreakableProp::ReceiveDamage(const DamageInfo& hit) { ApplyDamage(hit.amount); }

// ---- ExplosiveProp ----

void ExplosiveProp::describe(ClassBuilder<ExplosiveProp>& c) {
  c.field("hitPoints", &ExplosiveProp::hitPoints)
      .field("radius", &ExplosiveProp::radius)
      .field("damage", &ExplosiveProp::damage)
      .field("force", &ExplosiveProp::force)
      .field("fuse", &ExplosiveProp::fuse)
      .field("detonated", &ExplosiveProp::detonatedFlag)
      .field("explosionSound", &ExplosiveProp::explosionSound)
      .op("ApplyDamage", &ExplosiveProp::ApplyDamage)
      .op("Detonate", &ExplosiveProp::Detonate);
}
MF_REGISTER(ExplosiveProp)

void ExplosiveProp::ApplyDamage(float amount) {
  DamageInfo hit;
  hit.amount = amount;
  ReceiveDamage(hit);
}

// Wears down the hit points and lights the fuse at zero. Once they are used up further hits are
// dropped, so the fuse is lit by damage only once and the credit stays with the hit that lit it.
void ExplosiveProp::ReceiveDamage(const DamageInfo& hit) {
  if (detonatedFlag || !(hit.amount > 0) || hitPoints <= 0) return;
  hitPoints -= hit.amount;
  // The latest accepted hit takes the credit. Detonate() hands it on to the blast, so in a chain
  // of barrels the kills still go to whoever started it.
  from_player_ = hit.from_player;
  attacker_ = hit.attacker;
  if (hitPoints > 0) return;
  // A short fuse: blasts chain from barrel to barrel rather than all at once.
  invoke("Detonate", fuse);
}

// Can be reached by the fuse or called directly; whichever comes first wins and later calls return
// at once.
void ExplosiveProp::Detonate() {
  if (detonatedFlag) return;
  // Must be set before explode(), whose sphere can contain this prop's own collider and send the
  // damage straight back here.
  detonatedFlag = true;
  hitPoints = 0;
  const vec3 at = transform().position() + vec3(0, 0.5f, 0);
  kit::blast_effect(at, radius, explosionSound);
  kit::explode(kit::Blast{at, radius, damage, force, attacker_, from_player_});
  destroy(object_ref());
}

// ---- Mine ----

void Mine::describe(ClassBuilder<Mine>& c) {
  c.field("radius", &Mine::radius)
      .field("damage", &Mine::damage)
      .field("force", &Mine::force)
      .field("armed", &Mine::armed)
      .field("explosionSound", &Mine::explosionSound)
      .op("ApplyDamage", &Mine::ApplyDamage)
      .op("Detonate", &Mine::Detonate);
}
MF_REGISTER(Mine)

// Whatever the amount: a mine that is hit goes off (next frame, so blasts never nest).
void Mine::ApplyDamage(float) {
  // Several hits in one frame may each schedule a call; the first Detonate() clears armed and the
  // others do nothing.
  if (armed) invoke("Detonate", 0);
}
void Mine::ReceiveDamage(const DamageInfo&) { ApplyDamage(0); }

// Goes off for whatever has a rigidbody or a character controller. Static scenery touching the
// trigger is ignored.
void Mine::on_trigger_enter(const Contact& other) {
  if (!armed || !other.object) return;
  if (other.rigidbody || other.object->get_component<CharacterController>()) Detonate();
}

void Mine::Detonate() {
  if (!armed) return;
  // Disarming comes first so that the mine's own blast, arriving through ReceiveDamage(), does not
  // schedule another detonation.
  armed = false;
  const vec3 at = transform().position() + vec3(0, 0.2f, 0);
  kit::blast_effect(at, radius, explosionSound);
  // A mine has no attacker and is not credited to the player, even when the player's shot set it
  // off.
  kit::explode(kit::Blast{at, radius, damage, force, {}, false});
  destroy(object_ref());
}

// ---- GrenadeWeapon ----

void GrenadeWeapon::describe(ClassBuilder<GrenadeWeapon>& c) {
  c.field("ammo", &GrenadeWeapon::ammo)
      .field("throwSpeed", &GrenadeWeapon::throwSpeed)
      .field("upSpeed", &GrenadeWeapon::upSpeed)
      .field("fuse", &GrenadeWeapon::fuse)
      .field("radius", &GrenadeWeapon::radius)
      .field("damage", &GrenadeWeapon::damage)
      .field("force", &GrenadeWeapon::force)
      .field("cooldown", &GrenadeWeapon::cooldown)
      .field("throwSound", &GrenadeWeapon::throwSound)
      .field("explosionSound", &GrenadeWeapon::explosionSound)
      .op("Throw", &GrenadeWeapon::Fire)
      .op("Fire", &GrenadeWeapon::Fire);
}
MF_REGISTER(GrenadeWeapon)

bool GrenadeWeapon::ready() const { return ammo > 0 && time::now() >= next_throw_; }

// Spends one grenade, starts the cooldown and builds the projectile in code. Returns false, with
// nothing spent, when ready() says no.
bool GrenadeWeapon::Throw() {
  if (!ready()) return false;
  --ammo;
  next_throw_ = time::now() + cooldown;
  auto rig = CameraRig::find();
  // The aim comes from the rig's view camera, else the main camera, else this weapon's own
  // transform.
  Camera* cam = rig && rig->viewCamera ? rig->viewCamera.get() : Camera::main().get();
  const Transform& from = cam ? cam->transform() : transform();
  const vec3 fwd = from.forward();

  auto g = GameObject::create("Grenade");
  // Spawned ahead of the eye and slightly below it, so that it does not appear inside the view.
  g->transform().set_position(from.position() + fwd * 0.7f - vec3(0, 0.15f, 0));
  auto look = GameObject::create("Shell", g);
  // The held grenade's model, a little larger so it reads in flight; loaded once with the kit.
  look->transform().set_local_scale(vec3(1.5f));
  look->add_component<MeshRenderer>()->set_mesh("grenade.glb");
  auto rb = g->add_component<Rigidbody>();
  rb->mass = 0.4f;
  rb->drag = 0.1f;
  rb->angularDrag = 1;
  auto col = g->add_component<SphereCollider>();
  col->radius = 0.09f;
  col->refresh();
  // The grenade starts next to the player's capsule and would otherwise bounce off it.
  if (auto p = PlayerController::instance)
    if (auto body = p->object().get_component<CharacterController>()) physics::ignore_collision(*col, *body);
  vec3 carry = vec3(0);
  if (auto w = PlayerWalker::instance) carry = w->velocity();
  // The walker's velocity is added so a running player does not catch up with the throw. Level
  // aim, throwSpeed 14, upSpeed 3 and a forward run at 5 give 19 ahead and 3 up.
  rb->velocity = fwd * throwSpeed + vec3(0, upSpeed, 0) + carry;
  rb->angularVelocity = vec3(6, 0, 2);
  // The settings are copied into the projectile, so a grenade in flight no longer depends on this
  // weapon.
  auto proj = g->add_component<GrenadeProjectile>();
  proj->fuse = fuse;
  proj->radius = radius;
  proj->damage = damage;
  proj->force = force;
  proj->fromPlayer = true;
  proj->thrower = PlayerController::instance ? PlayerController::instance->object_ref() : Ref<GameObject>{};
  proj->explosionSound = explosionSound;
  if (throwSound) kit::play_one_shot(throwSound, from.position(), kit::sound_fx_volume(), 0);
  return true;
}

void GrenadeWeapon::update() {
  // In hand (inventory slot): the trigger throws, through the inventory so its hooks run.
  static const input::Id fire = input::id("Fire1");
  if (time::scale() <= 0 || !input::pressed(fire)) return;
  auto inv = WeaponInventory::instance;
  auto player = PlayerController::instance;
  // A missing inventory stops the throw, but a missing player does not; only a dead or locked one
  // does.
  if (!inv || (player && (player->dead() || player->stopControls))) return;
  inv->ThrowGrenade();
}

// ---- GrenadeProjectile ----

void GrenadeProjectile::describe(ClassBuilder<GrenadeProjectile>& c) {
  c.field("fuse", &GrenadeProjectile::fuse)
      .field("radius", &GrenadeProjectile::radius)
      .field("damage", &GrenadeProjectile::damage)
      .field("force", &GrenadeProjectile::force)
      .field("fromPlayer", &GrenadeProjectile::fromPlayer)
      .field("thrower", &GrenadeProjectile::thrower)
      .field("explosionSound", &GrenadeProjectile::explosionSound);
}
MF_REGISTER(GrenadeProjectile)

void GrenadeProjectile::start() { start_routine("fuse", fuse_routine()); }

Routine GrenadeProjectile::fuse_routine() {
  co_await seconds(fuse);
  // The position is read after the wait, so the blast happens where the grenade has rolled to, not
  // where it was thrown.
  const vec3 at = transform().position() + vec3(0, 0.1f, 0);
  kit::blast_effect(at, radius, explosionSound);
  kit::explode(kit::Blast{at, radius, damage, force, thrower, fromPlayer});
  destroy(object_ref());
}

}  // namespace mf
