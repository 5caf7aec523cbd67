#pragma once
// The navigation mesh of the loaded scenes (Recast), its queries and the crowd of agents (Detour).
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/nav.h"

namespace mf::engine::nav {

struct BuildSettings {
  float cell_size = 0.3f;
  float cell_height = 0.2f;
  float agent_height = 2.0f;
  float agent_radius = 0.4f;
  float agent_climb = 0.4f;
  float max_slope = 45;
};

// Triangles in world space, three indices each.
// An upright box's footprint (four corners, x y z each) and height range: the floor inside it is
// not ground, whatever the triangles leave open between its bottom and top faces.
struct Solid {
  float footprint[12];
  float bottom, top;
};

struct Geometry {
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<Solid> solids;
};

// What the static colliders of the loaded scenes give to walk on.
void gather(Geometry& out);
// Builds a Detour mesh from triangles; null (logged) when it cannot be built.
dtNavMesh* build_mesh(const Geometry& geo, const BuildSettings& settings);

struct AgentSlot {
  int index = -1;  // in the crowd; -1 while off the mesh
  vec3 written{0};
  float speed = -1, accel = -1, radius = -1, height = -1;
  bool stopped = false;
  bool arrived = false;
  bool warned = false;  // "not near the mesh" is said once
};

class NavSystem {
 public:
  ~NavSystem();
  static NavSystem& get();

  bool build();
  // Builds once per loaded scene, when agents first need it.
  void ensure();
  // Built, and for the scene loaded now.
  bool ready() const;
  const dtNavMeshQuery* query() const { return query_; }
  const dtQueryFilter& filter() const { return filter_; }
  bool nearest(vec3 p, vec3 extents, dtPolyRef& ref, vec3& out) const;
  bool find_path(vec3 from, vec3 to, std::vector<vec3>& corners);

  void add(NavAgent& a);
  void remove(NavAgent& a);
  // Places an agent in the crowd at its transform; false when it is off the mesh.
  bool place(NavAgent& a);
  // One crowd step per frame, run by the first agent to ask.
  void update_crowd(uint64_t frame, float dt);
  dtCrowd* crowd() { return crowd_.get(); }

 private:
  void clear();
  uint64_t built_for_ = 0;
  uint64_t crowd_frame_ = ~0ull;
  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  struct CrowdDeleter {
    void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
  };
  std::unique_ptr<dtCrowd, CrowdDeleter> crowd_;
  dtQueryFilter filter_;
  std::vector<NavAgent*> agents_;
  std::vector<dtPolyRef> path_;
  std::vector<float> straight_;
};

}  // namespace mf::engine::nav
