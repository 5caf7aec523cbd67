#pragma once
// Navigation: a walkable mesh built from the static colliders of the loaded scenes, path queries
// on it, and agents that follow paths while keeping clear of each other.
#include <vector>

#include "platform/object.h"

namespace mf {

namespace engine::nav {
struct AgentSlot;
class NavSystem;
}  // namespace engine::nav

class NavAgent : public Component {
  MF_CLASS(NavAgent)
 public:
  float speed = 3.5f;
  float angularSpeed = 120;  // degrees per second
  float acceleration = 8;
  float stoppingDistance = 0;
  float radius = 0.5f;
  float height = 2;
  bool isStopped = false;
  vec3 destination{0};

  // Plans a path to the nearest reachable point of the mesh; false when there is no mesh near it.
  bool SetDestination(vec3 target);
  void Stop() { isStopped = true; }
  void Resume() { isStopped = false; }
  // Path length left to the destination; infinity when unknown.
  float remaining_distance() const;
  bool has_path() const;
  bool path_pending() const { return false; }
  vec3 velocity() const;
  // Places the agent on the mesh at once.
  bool warp(vec3 position);
  bool on_mesh() const;

  // A destination given in scene data is the agent's first goal.
  void start() override;
  void on_enable() override;
  void on_disable() override;
  void on_destroy() override;
  void update() override;

 private:
  friend class engine::nav::NavSystem;
  engine::nav::AgentSlot* slot_ = nullptr;
  bool has_destination_ = false;
};

namespace nav {

// Builds the mesh from the static colliders now; false (logged) when nothing walkable exists.
// Agents build it on their own when a scene has been loaded since the last build.
bool build();
bool ready();
// The nearest point on the mesh within max_distance.
bool sample_position(vec3 point, float max_distance, vec3& out);
// The corner points of the shortest path from `from` to `to`; clears and fills corners.
// False when either end is off the mesh or no path exists.
bool find_path(vec3 from, vec3 to, std::vector<vec3>& corners);

}  // namespace nav

}  // namespace mf
