// NavAgent: a crowd agent on the navigation mesh that moves its object along its path.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/guard.h"
#include "engine/nav/navmesh.h"
#include "engine/physics/convert.h"
#include "platform/log.h"
#include "platform/time.h"

namespace mf {

using engine::nav::AgentSlot;
using engine::nav::NavSystem;

void NavAgent::describe(ClassBuilder<NavAgent>& c) {
  c.field("speed", &NavAgent::speed)
      .field("angularSpeed", &NavAgent::angularSpeed)
      .field("acceleration", &NavAgent::acceleration)
      .field("stoppingDistance", &NavAgent::stoppingDistance)
      .field("radius", &NavAgent::radius)
      .field("height", &NavAgent::height)
      .field("isStopped", &NavAgent::isStopped)
      .field("destination", &NavAgent::destination)
      .op("Stop", &NavAgent::Stop)
      .op("Resume", &NavAgent::Resume);
}
MF_REGISTER(NavAgent)

void NavAgent::start() {
  // The zero vector stands for no destination set, so an agent left at it waits for
  // SetDestination.
  if (destination != vec3(0)) SetDestination(destination);
}

void NavAgent::on_enable() { NavSystem::get().add(*this); }
void NavAgent::on_disable() { NavSystem::get().remove(*this); }
// Removing twice is harmless: the second call finds no list entry and a null slot.
void NavAgent::on_destroy() { NavSystem::get().remove(*this); }

// Snaps the target to the mesh and stores the snapped point, so `destination` may differ from what
// was passed. When nothing is near, it returns false and the previous destination stays in force.
// An agent not yet in the crowd only remembers the goal; NavSystem::place() requests it later.
bool NavAgent::SetDestination(vec3 target) {
  auto& nav = NavSystem::get();
  nav.ensure();
  dtPolyRef ref;
  vec3 on_mesh;
  if (!nav.nearest(target, vec3(2, 4, 2), ref, on_mesh)) return false;
  destination = on_mesh;
  has_destination_ = true;
  if (slot_) slot_->arrived = false;
  if (slot_ && slot_->index >= 0) nav.crowd()->requestMoveTarget(slot_->index, ref, &on_mesh.x);
  return true;
}

bool NavAgent::has_path() const { return has_destination_ && slot_ && slot_->index >= 0 && !slot_->arrived; }

float NavAgent::remaining_distance() const {
  if (!has_destination_) return 0;
  auto& nav = NavSystem::get();
  // Infinity rather than 0, so an agent that is off the mesh is not mistaken for one that has
  // arrived.
  if (!slot_ || slot_->index < 0 || !nav.ready()) return std::numeric_limits<float>::infinity();
  const dtCrowdAgent* ag = nav.crowd()->getAgent(slot_->index);
  vec3 at(ag->npos[0], ag->npos[1], ag->npos[2]);
  if (slot_->arrived || ag->ncorners == 0) return glm::length(destination - at);
  float d = 0;
  for (int i = 0; i < ag->ncorners; ++i) {
    const vec3 c(ag->cornerVerts[i * 3], ag->cornerVerts[i * 3 + 1], ag->cornerVerts[i * 3 + 2]);
    d += glm::length(c - at);
    at = c;
  }
  // The crowd holds only the next few corners. If the last of them is not the path's end, the rest
  // is counted as a straight line, so the result can be shorter than the real walk.
  if (!(ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) d += glm::length(destination - at);
  return d;
}

vec3 NavAgent::velocity() const {
  auto& nav = NavSystem::get();
  if (!slot_ || slot_->index < 0 || !nav.ready()) return vec3(0);
  const float* v = nav.crowd()->getAgent(slot_->index)->vel;
  return vec3(v[0], v[1], v[2]);
}

bool NavAgent::on_mesh() const { return slot_ && slot_->index >= 0; }

// The transform moves before placement is tried, so on a false return from place() the object is
// already at the new position but outside the crowd.
bool NavAgent::warp(vec3 position) {
  if (!engine::physics::finite(position)) {
    log::error(str(engine::describe(*this), ": warp: the position is not finite; ignored"));
    return false;
  }
  transform().set_position(position);
  return NavSystem::get().place(*this);
}

void NavAgent::update() {
  auto& nav = NavSystem::get();
  nav.ensure();
  // The first agent to update in a frame steps the whole crowd; for the others this call returns
  // at once.
  nav.update_crowd(time::frame_count(), time::delta());
  if (!slot_ || slot_->index < 0 || !nav.ready()) return;
  const dtCrowdAgent* ag = nav.crowd()->getAgent(slot_->index);
  const vec3 pos(ag->npos[0], ag->npos[1], ag->npos[2]);
  transform().set_position(pos);
  // Read back from the transform, because update_crowd() compares this with the transform's
  // position to notice moves made by game code.
  slot_->written = transform().position();
  vec3 v(ag->vel[0], 0, ag->vel[2]);
  if (glm::length(v) > 0.1f && angularSpeed > 0) {
    const quat want = look_rotation(v);
    const quat have = transform().rotation();
    // The absolute value treats q and -q as the same rotation and so gives the shorter turn; the
    // min keeps rounding above 1 from making acos return NaN.
    const float angle = glm::degrees(2 * std::acos(std::min(1.0f, std::abs(glm::dot(want, have)))));
    const float step = angularSpeed * time::delta();
    // With angularSpeed 120 and a 0.05 s frame the step is 6 degrees, so a 90 degree turn slerps
    // by 6/90 this frame.
    transform().set_rotation(angle <= step ? want : glm::slerp(have, want, step / angle));
  }
}

namespace engine::nav {

void NavSystem::add(NavAgent& a) {
  if (!a.slot_) a.slot_ = new AgentSlot();
  if (std::find(agents_.begin(), agents_.end(), &a) == agents_.end()) agents_.push_back(&a);
  if (ready()) place(a);
}

void NavSystem::remove(NavAgent& a) {
  agents_.erase(std::remove(agents_.begin(), agents_.end(), &a), agents_.end());
  if (!a.slot_) return;
  if (a.slot_->index >= 0 && crowd_) crowd_->removeAgent(a.slot_->index);
  delete a.slot_;
  a.slot_ = nullptr;
}

// Takes the agent out of the crowd and adds it again at the mesh point nearest its transform, so
// its index may change and it restarts from rest. On failure the index stays -1, which makes
// update_crowd() try again next frame.
bool NavSystem::place(NavAgent& a) {
  if (!a.slot_ || !ready()) return false;
  AgentSlot& s = *a.slot_;
  if (s.index >= 0) {
    crowd_->removeAgent(s.index);
    s.index = -1;
  }
  dtPolyRef ref;
  vec3 at;
  if (!nearest(a.transform().position(), vec3(2, 4, 2), ref, at)) {
    // Logged once per stretch off the mesh, since placement is retried every frame.
    if (!s.warned) {
      log::error(str("navigation: NavAgent on ", a.object().path(),
                     " is not near the navigation mesh; it stays put"));
      s.warned = true;
    }
    return false;
  }
  s.warned = false;
  dtCrowdAgentParams p;
  std::memset(&p, 0, sizeof(p));
  p.radius = s.radius = std::max(a.radius, 0.05f);
  p.height = s.height = std::max(a.height, 0.1f);
  p.maxAcceleration = s.accel = std::max(a.acceleration, 0.1f);
  s.speed = a.speed;
  s.stopped = a.isStopped;
  p.maxSpeed = s.stopped ? 0.0f : std::max(a.speed, 0.0f);
  p.collisionQueryRange = p.radius * 12;
  p.pathOptimizationRange = p.radius * 30;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                  DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
  p.obstacleAvoidanceType = 3;
  p.separationWeight = 2;
  s.index = crowd_->addAgent(&at.x, &p);
  if (s.index < 0) {
    log::error(str("navigation: NavAgent on ", a.object().path(), ": the crowd is full; it stays put"));
    return false;
  }
  a.transform().set_position(at);
  s.written = a.transform().position();
  // A newly added crowd agent has no target, so an unfinished journey has to be requested again.
  if (a.has_destination_ && !s.arrived) {
    dtPolyRef goal;
    vec3 g;
    if (nearest(a.destination, vec3(2, 4, 2), goal, g)) crowd_->requestMoveTarget(s.index, goal, &g.x);
  }
  return true;
}

void NavSystem::update_crowd(uint64_t frame, float dt) {
  // The frame is recorded only once the mesh is ready, so a later call in the same frame can still
  // do the step.
  if (frame == crowd_frame_ || !ready()) return;
  crowd_frame_ = frame;
  for (NavAgent* a : agents_) {
    if (!a->is_active_and_enabled() || !a->slot_) continue;
    AgentSlot& s = *a->slot_;
    if (s.index < 0 || glm::length(a->transform().position() - s.written) > 0.05f) {
      // New, or moved by game code: put it where its transform is.
      place(*a);
      if (s.index < 0) continue;
    }
    // The slot keeps the last values seen, so parameters are pushed to the crowd only when a field
    // changes.
    if (a->speed != s.speed || a->acceleration != s.accel || a->isStopped != s.stopped ||
        a->radius != s.radius || a->height != s.height) {
      dtCrowdAgentParams p = crowd_->getAgent(s.index)->params;
      s.speed = a->speed;
      s.accel = a->acceleration;
      s.stopped = a->isStopped;
      s.radius = a->radius;
      s.height = a->height;
      p.maxSpeed = s.stopped ? 0.0f : std::max(a->speed, 0.0f);
      p.maxAcceleration = std::max(a->acceleration, 0.1f);
      p.radius = std::max(a->radius, 0.05f);
      p.height = std::max(a->height, 0.1f);
      crowd_->updateAgentParameters(s.index, &p);
    }
    // Braking starts early enough to stop at the stopping distance.
    const float* v = crowd_->getAgent(s.index)->vel;
    const float speed2 = v[0] * v[0] + v[2] * v[2];
    // Braking distance is v²/2a: at speed 4 and acceleration 8 it is 16/16 = 1, so with a
    // stoppingDistance of 2 the target is dropped 3 units out.
    const float brake = a->stoppingDistance > 0 ? speed2 / (2 * std::max(a->acceleration, 0.1f)) : 0.0f;
    // The 0.05 floor lets an agent with no stopping distance still count as arrived.
    if (a->has_destination_ && !s.arrived &&
        a->remaining_distance() <= std::max(a->stoppingDistance + brake, 0.05f)) {
      s.arrived = true;
      crowd_->resetMoveTarget(s.index);
    }
  }
  // Runs after the loop so that placements, changed parameters and dropped targets take effect in
  // this frame's step.
  if (dt > 0) crowd_->update(dt, nullptr);
}

}  // namespace engine::nav

}  // namespace mf
