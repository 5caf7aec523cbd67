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

// Moves its object along the mesh towards its destination, writing the transform each update.
// Moving the transform by hand places the agent anew; an agent far from the mesh stays put (logged).
// Field changes apply from the next update.
class NavAgent : public Component {
  MF_CLASS(NavAgent)
 public:
  float speed = 3.5f;        // top speed, units per second
  float angularSpeed = 120;  // degrees per second
  float acceleration = 8;    // units per second squared
  // Arrives (and brakes in time to stop) this far from the destination.
  float stoppingDistance = 0;
  // The agent's size, for keeping clear of the other agents.
  float radius = 0.5f;
  float height = 2;
  // Holds the agent where it is while true (Stop / Resume); the path is kept.
  bool isStopped = false;
  // The goal, moved onto the mesh by SetDestination; (0, 0, 0) in scene data means none.
  vec3 destination{0};

  // Plans a path to the nearest reachable point of the mesh; false when there is no mesh near it.
  bool SetDestination(vec3 target);
  void Stop() { isStopped = true; }
  void Resume() { isStopped = false; }
  // Path length left to the destination; infinity when unknown.
  // 0 without a destination.
  float remaining_distance() const;
  // On the mesh, with a destination it has not yet arrived at.
  bool has_path() const;
  // Always false: paths are planned at once.
  bool path_pending() const { return false; }
  // Velocity on the mesh, units per second; zero off the mesh.
  vec3 velocity() const;
  // Places the agent on the mesh at once.
  // False when no mesh is near the position (the object still moves there).
  bool warp(vec3 position);
  // Whether the agent was placed on the mesh.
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
// Whether a mesh built for the current scene exists (built now if it is due).
bool ready();
// The nearest point on the mesh within max_distance.
bool sample_position(vec3 point, float max_distance, vec3& out);
// The corner points of the shortest path from `from` to `to`; clears and fills corners.
// False when either end is off the mesh or no path exists.
bool find_path(vec3 from, vec3 to, std::vector<vec3>& corners);

}  // namespace nav

}  // namespace mf
