/*
 * Flies drones by writing their transforms: each fixed step turns four inputs, from the player or
 * from a patrol autopilot, into a smoothed velocity and a lean. The propellers read the same
 * throttle and yaw to set their spin, stepped from the drone's own update. The camera component
 * hands player control to one drone of its list at a time and follows it. SetupDroneSelection
 * fills in the list, the camera and the key ids that the picking and zoom steps use.
 */
#include "platform/kit/drone_rig.h"
#include "kit/live_list.h"

#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/kit/enemy_health.h"
#include "platform/time.h"

namespace mf {

namespace {
// Raw pointers to the enabled drones, entered in on_enable and taken out in on_disable; the list
// owns none of them.
std::vector<DroneRig*> g_drones;
float clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }
}  // namespace

// ---------------------------------------------------------------- the drone

void DroneRig::describe(ClassBuilder<DroneRig>& c) {
  c.field("hoverHeight", &DroneRig::hoverHeight)
      .field("patrolRadius", &DroneRig::patrolRadius)
      .field("patrolSpeed", &DroneRig::patrolSpeed)
      .field("maxSpeed", &DroneRig::maxSpeed)
      .field("climbRate", &DroneRig::climbRate)
      .field("turnRate", &DroneRig::turnRate)
      .field("tilt", &DroneRig::tilt)
      .field("playerControlled", &DroneRig::playerControlled)
      .field("driveParts", &DroneRig::driveParts)
      .field("throttleInput", &DroneRig::throttleInput)
      .field("yawInput", &DroneRig::yawInput)
      .field("pitchInput", &DroneRig::pitchInput)
      .field("rollInput", &DroneRig::rollInput)
      .field("downed", &DroneRig::downed);
}
MF_REGISTER(DroneRig)

const std::vector<DroneRig*>& DroneRig::all() { return g_drones; }

void DroneRig::awake() {
  health_ = get_component<EnemyHealth>();
  // This place is the centre of the patrol circle and the level that hoverHeight is added to. The
  // yaw is read as well, since fixed_update writes the rotation from yaw_ and the drone would
  // otherwise snap away from its placed heading.
  home_ = transform().position();
  yaw_ = transform().euler().y;
}

void DroneRig::start() {
  props_ = object().get_component_in_children<DroneRigPropellers>(true);
  if (driveParts && props_) props_->SetupPropellers();
}

// The propellers point back at the drone: the pair must not keep each other alive.
void DroneRig::on_destroy() {
  props_.reset();
  health_.reset();
}

void DroneRig::on_enable() { kit::join(g_drones, this, slot_); }

void DroneRig::on_disable() {
  kit::leave<DroneRig>(g_drones, this, slot_, [](DroneRig* m) -> int32_t& { return m->slot_; });
}

void DroneRig::read_player_input() {
  static const input::Id h = input::id("Horizontal"), v = input::id("Vertical"), mx = input::id("Mouse X");
  // E and Q may be missing from the input setup: their ids then stay 0 and are not queried, and
  // that direction gives no throttle. Holding both keys cancels out to 0.
  static const bool has_up = input::known("E"), has_down = input::known("Q");
  static const input::Id up = has_up ? input::id("E") : 0, down = has_down ? input::id("Q") : 0;
  rollInput = input::axis(h);
  pitchInput = input::axis(v);
  yawInput = clamp1(input::axis(mx) * 0.1f);
  throttleInput = (has_up && input::held(up) ? 1.0f : 0.0f) - (has_down && input::held(down) ? 1.0f : 0.0f);
}

// Circles home at hover height: forward at patrol speed, turning so that the circle closes.
void DroneRig::autopilot() {
  const vec3 p = transform().position();
  // The target height bobs by 0.3 either way, about once in 4.8 seconds. Being 0.5 too low gives a
  // throttle of 0.4, and from 1.25 off the throttle is full.
  const float want_y = home_.y + hoverHeight + 0.3f * std::sin(static_cast<float>(time::now()) * 1.3f);
  throttleInput = clamp1((want_y - p.y) * 0.8f);
  // Without a radius the drone hovers on the spot; leaving here also keeps the division by
  // patrolRadius below from meeting zero.
  if (patrolRadius <= 0) {
    pitchInput = rollInput = yawInput = 0;
    return;
  }
  // Speed over radius is the angular speed: 4 along a circle of radius 8 moves the goal by 0.5
  // radians a second. The goal moves on whether or not the drone keeps up.
  angle_ += patrolSpeed / patrolRadius * time::fixed_delta;
  const vec3 goal = home_ + vec3(std::cos(angle_) * patrolRadius, 0, std::sin(angle_) * patrolRadius);
  vec3 way = goal - p;
  way.y = 0;
  const float d = glm::length(way);
  // At the goal itself the heading means nothing, so the yaw and pitch inputs of the last step
  // stand.
  if (d < 1e-3f) return;
  const float want_yaw = glm::degrees(std::atan2(way.x, way.z));
  float diff = std::fmod(want_yaw - yaw_ + 540.0f, 360.0f) - 180.0f;
  // Full turning from 45 degrees off, less below that: 9 degrees gives 0.2, which lets the heading
  // settle.
  yawInput = clamp1(diff / 45.0f);
  // Pitch is a share of maxSpeed, so the cap holds the drone to patrolSpeed: with 4 and 10 it is
  // 0.4, reached from 1.2 away, and nearer than that the drone slows down.
  pitchInput = std::clamp(d / 3.0f, 0.0f, patrolSpeed / std::max(maxSpeed, 0.1f));
  rollInput = 0;
}

void DroneRig::fixed_update() {
  // Once downed, the transform is no longer written here; doing so would fight the physics body
  // that EnemyHealth may have set falling.
  if (downed) return;
  if (health_ && health_->is_dead()) {
    downed = true;  // the body is the physics' now: it falls
    return;
  }
  if (playerControlled)
    read_player_input();
  else
    autopilot();
  const float dt = time::fixed_delta;
  yaw_ += yawInput * turnRate * dt;
  const quat heading = glm::angleAxis(glm::radians(yaw_), vec3(0, 1, 0));
  // The inputs are turned by the yaw alone, so the lean set below cannot bend level flight up or
  // down.
  const vec3 want =
      heading * vec3(rollInput, 0, pitchInput) * maxSpeed + vec3(0, throttleInput * climbRate, 0);
  // Closes a share of the gap, 5% in a step of 0.02 seconds; the cap at 1 stops a very long step
  // from overshooting.
  velocity_ += (want - velocity_) * std::min(1.0f, 2.5f * dt);
  transform().set_position(transform().position() + velocity_ * dt);
  // Leans into its motion, as a quad does.
  const vec3 local = glm::inverse(heading) * velocity_ / std::max(maxSpeed, 0.1f);
  transform().set_rotation(heading * glm::angleAxis(glm::radians(local.z * tilt), vec3(1, 0, 0)) *
                           glm::angleAxis(glm::radians(-local.x * tilt), vec3(0, 0, 1)));
}

// Runs for a downed drone too, so that its propellers wind down instead of freezing. PropellerStep
// goes first because the rotation uses the spin it has just updated.
void DroneRig::update() {
  if (!driveParts || !props_) return;
  props_->PropellerStep();
  props_->DifferentialRotationStep();
}

// ---------------------------------------------------------------- propellers

void DroneRigPropellers::describe(ClassBuilder<DroneRigPropellers>& c) {
  c.field("propellers", &DroneRigPropellers::propellers)
      .field("drone", &DroneRigPropellers::drone)
      .field("idleSpin", &DroneRigPropellers::idleSpin)
      .field("maxSpin", &DroneRigPropellers::maxSpin)
      .field("spin", &DroneRigPropellers::spin)
      .op("SetupPropellers", &DroneRigPropellers::SetupPropellers);
}
MF_REGISTER(DroneRigPropellers)

void DroneRigPropellers::SetupPropellers() {
  if (!drone) drone = object().get_component_in_parent<DroneRig>();
  if (propellers.empty()) {
    for (const auto& ch : object().children()) {
      if (ch && ch->name().find("Propeller") != std::string::npos) propellers.push_back(ch);
    }
  }
  spin = drone && !drone->downed ? idleSpin : 0;
}

void DroneRigPropellers::PropellerStep() {
  float want = 0;
  // Throttle from -1 to 1 maps onto idleSpin to maxSpin: with 300 and 1500, a throttle of 0 asks
  // for 900. With no drone, or a downed one, the target stays 0.
  if (drone && !drone->downed)
    want = idleSpin + (maxSpin - idleSpin) * std::clamp(0.5f + 0.5f * drone->throttleInput, 0.0f, 1.0f);
  spin += (want - spin) * std::min(1.0f, 3 * time::delta());
}

// Direction goes by place in the list, even one way and odd the other, so the order of propellers
// matters. A full yaw of 1 gives factors of 1.3 and 0.7. An empty entry is skipped but keeps its
// index, which leaves the others' directions alone.
void DroneRigPropellers::DifferentialRotationStep() {
  const float yaw = drone ? drone->yawInput : 0;
  const float dt = time::delta();
  for (size_t i = 0; i < propellers.size(); ++i) {
    if (!propellers[i]) continue;
    const float dir = i % 2 == 0 ? 1.0f : -1.0f;
    // Turning speeds one pair up and slows the other, as the drone's torque needs.
    const float k = 1 + 0.3f * dir * yaw;
    propellers[i]->transform().rotate(vec3(0, dir * spin * k * dt, 0));
  }
}

// ---------------------------------------------------------------- camera

void DroneRigCamera::describe(ClassBuilder<DroneRigCamera>& c) {
  c.field("drones", &DroneRigCamera::drones)
      .field("current", &DroneRigCamera::current)
      .field("firstPerson", &DroneRigCamera::firstPerson)
      .field("followDistance", &DroneRigCamera::followDistance)
      .field("followHeight", &DroneRigCamera::followHeight)
      .field("followSharpness", &DroneRigCamera::followSharpness)
      .field("normalFov", &DroneRigCamera::normalFov)
      .field("zoomFov", &DroneRigCamera::zoomFov)
      .field("zoomSpeed", &DroneRigCamera::zoomSpeed)
      .op("SetupDroneSelection", &DroneRigCamera::SetupDroneSelection)
      .op("PickControlledDrone", &DroneRigCamera::PickControlledDrone);
}
MF_REGISTER(DroneRigCamera)

Ref<DroneRig> DroneRigCamera::controlled() const {
  if (current < 0 || current >= static_cast<int>(drones.size())) return {};
  return drones[static_cast<size_t>(current)];
}

void DroneRigCamera::SetupDroneSelection() {
  camera_ = get_component<Camera>();
  // A list filled beforehand wins; otherwise it is a snapshot of the drones enabled now, and later
  // ones are not added.
  if (drones.empty()) {
    for (DroneRig* d : DroneRig::all()) drones.push_back(d->self<DroneRig>());
  }
  has_zoom_key_ = input::known("Fire2");
  has_next_key_ = input::known("Tab");
  if (has_zoom_key_) zoom_key_ = input::id("Fire2");
  if (has_next_key_) next_key_ = input::id("Tab");
  // The empty case is split off because clamp needs its upper bound to be no less than its lower
  // one, and here that would be -1.
  current = drones.empty() ? 0 : std::clamp(current, 0, static_cast<int>(drones.size()) - 1);
  for (size_t i = 0; i < drones.size(); ++i) {
    if (drones[i]) drones[i]->playerControlled = static_cast<int>(i) == current;
  }
}

void DroneRigCamera::PickControlledDrone() {
  if (drones.empty() || !has_next_key_ || !input::pressed(next_key_)) return;
  // The next drone still flying.
  for (size_t step = 1; step <= drones.size(); ++step) {
    const size_t i = (static_cast<size_t>(current) + step) % drones.size();
    if (drones[i] && !drones[i]->downed) {
      if (auto old = controlled()) old->playerControlled = false;
      current = static_cast<int>(i);
      drones[i]->playerControlled = true;
      return;
    }
  }
}

void DroneRigCamera::CameraFollowStep() {
  auto d = controlled();
  if (!d) return;
  const Transform& t = d->transform();
  // Flattened so that the drone's lean does not sway the camera; a drone pointing straight up or
  // down falls back to world forward.
  const vec3 flat_fwd = glm::length(vec3(t.forward().x, 0, t.forward().z)) > 1e-3f
                            ? glm::normalize(vec3(t.forward().x, 0, t.forward().z))
                            : vec3(0, 0, 1);
  if (firstPerson) {
    transform().set_position(t.position() + flat_fwd * 0.4f);
    transform().set_rotation(look_rotation(flat_fwd));
    return;
  }
  const vec3 want = t.position() - flat_fwd * followDistance + vec3(0, followHeight, 0);
  const float k = std::min(1.0f, followSharpness * time::fixed_delta);
  transform().set_position(glm::mix(transform().position(), want, k));
  // Measured after the move, so the camera looks straight at the drone even while its position
  // lags behind.
  const vec3 look = t.position() - transform().position();
  if (glm::length(look) > 1e-3f) transform().set_rotation(look_rotation(glm::normalize(look)));
}

void DroneRigCamera::ZoomStep() {
  if (!camera_) return;
  const bool zoom = has_zoom_key_ && input::held(zoom_key_);
  const float want = zoom ? zoomFov : normalFov;
  camera_->fieldOfView += (want - camera_->fieldOfView) * std::min(1.0f, zoomSpeed * time::fixed_delta);
}

}  // namespace mf
