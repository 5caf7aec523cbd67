/*
 * Aims a barrel at the player and launches shells at it on a timer. Each frame update() falls
 * through a chain of early returns, and only a frame that passes them all spawns a shell. next_ is
 * the only state kept between frames.
 */
#include "combat/cannon_fire.h"

#include "combat/special/ray_gun.h"
#include "combat/triggers.h"
#include "platform/config_error.h"
#include "platform/kit/player_controller.h"
#include "platform/log.h"
#include "platform/time.h"

namespace mf {

void CannonFire::describe(ClassBuilder<CannonFire>& c) {
  c.field("range", &CannonFire::range)
      .field("muzzle", &CannonFire::muzzle)
      .field("shell", &CannonFire::shell)
      .field("interval", &CannonFire::interval)
      .field("aimHeight", &CannonFire::aimHeight);
}
MF_REGISTER(CannonFire)

void CannonFire::update() {
  if (time::scale() <= 0 || !range || !range->ShootingState) return;
  auto pc = PlayerController::instance;
  if (!pc || pc->dead()) return;
  const vec3 aim = pc->transform().position() + vec3(0, aimHeight, 0);
  if (range->target) range->target->transform().look_at(aim);
  if (time::now() < next_) return;
  // The first shell waits a full interval: stepping into range is a warning, not a hit.
  if (next_ == 0) {
    // With interval 3 and the player first seen at time 10, this sets 13; the first frame at or
    // after 13 fires.
    next_ = time::now() + interval;
    return;
  }
  next_ = time::now() + interval;
  require(muzzle.alive(), str(object().path(), ": CannonFire.muzzle is not set"));
  require(shell.is_set(), str(object().path(), ": CannonFire.shell is not set"));
  const vec3 from = muzzle->transform().position();
  // Normalizing a near-zero vector would give no usable direction, hence the +Z fallback.
  const vec3 way = aim - from;
  auto s =
      instantiate(shell, from, look_rotation(glm::length(way) > 1e-3f ? glm::normalize(way) : vec3(0, 0, 1)));
  if (!s) return;
  if (auto g = s->get_component<ShotBehavior>()) g->setTarget(aim);
  destroy(s, 10);  // a shell that never reaches its spot does not stay
}

}  // namespace mf
