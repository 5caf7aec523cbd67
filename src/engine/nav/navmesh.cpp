/*
 * Turns the colliders of the loaded scenes into a Detour navigation mesh and answers position and
 * path queries on it. gather() flattens boxes, meshes and terrain into world-space triangles,
 * build_mesh() takes them through Recast's voxel stages into a single Detour tile, and NavSystem
 * holds the resulting mesh, query and crowd. The scene serial ties them together: ensure()
 * compares it with the serial of the last build and rebuilds when the two differ, so the lookups
 * in mf::nav call it first. A failed build is logged and leaves no mesh, after which lookups
 * return false.
 */
#include "engine/nav/navmesh.h"

#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/world.h"
#include "engine/physics/convert.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/terrain.h"

namespace mf::engine::nav {

namespace {

constexpr int kMaxAgents = 256;
// A route through more polygons than this is cut short by Detour, so its last polygon is not the
// goal and find_path() reports no way.
constexpr int kMaxPathPolys = 512;
constexpr int kMaxCorners = 128;
// Half sizes of the box searched around a path's ends: a point may lie up to 2 units sideways and
// 4 units up or down from the mesh.
const vec3 kExtents(2, 4, 2);

void add_triangle(Geometry& g, vec3 a, vec3 b, vec3 c) {
  // Triangles share no vertices, so the new indices follow from the count alone: after two
  // triangles there are 18 floats, and base is 6.
  const int base = static_cast<int>(g.verts.size() / 3);
  for (vec3 v : {a, b, c}) {
    g.verts.push_back(v.x);
    g.verts.push_back(v.y);
    g.verts.push_back(v.z);
  }
  g.tris.push_back(base);
  g.tris.push_back(base + 1);
  g.tris.push_back(base + 2);
}

// Recast walks triangles whose winding faces up; flip those that face the other way from `out`.
void add_facing(Geometry& g, vec3 a, vec3 b, vec3 c, vec3 out) {
  // For a=(0,0,0), b=(1,0,0), c=(0,0,1) the cross product is (0,-1,0). With `out` pointing up the
  // dot product is -1, so b and c trade places and the normal becomes +y.
  if (glm::dot(glm::cross(b - a, c - a), out) < 0) std::swap(b, c);
  add_triangle(g, a, b, c);
}

void add_box(Geometry& g, const BoxCollider& box) {
  const glm::mat4 m = box.transform().world_matrix();
  const vec3 half = box.size * 0.5f;
  vec3 corner[8];
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i pick the sign on x, y and z: corner 5 (binary 101) is +x, -y, +z. The
    // face and ring tables below depend on this numbering.
    const vec3 local =
        box.center + vec3(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z);
    corner[i] = vec3(m * vec4(local, 1));
  }
  const vec3 mid = vec3(m * vec4(box.center, 1));
  // Each face by its four corners (bit patterns of the axis held fixed).
  static const int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                  {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  const vec3 up = glm::normalize(vec3(m * vec4(0, 1, 0, 0)));
  // A solid is described by a flat footprint and a height range, which fits a box that stands
  // upright. Turning about y does not matter; a tilt of more than about 8 degrees (cosine 0.99)
  // leaves the box with its triangles alone.
  if (up.y > 0.99f) {
    Solid solid{};
    // Corners 0 and 2 differ in local y alone, so they give the two ends of the height range; min
    // and max keep the order right for a negative size too.
    solid.bottom = std::min(corner[0].y, corner[2].y);
    solid.top = std::max(corner[0].y, corner[2].y);
    const int ring[4] = {0, 1, 5, 4};  // the corners of one horizontal face, in order around it
    for (int i = 0; i < 4; ++i) {
      solid.footprint[i * 3] = corner[ring[i]].x;
      solid.footprint[i * 3 + 1] = solid.bottom;
      solid.footprint[i * 3 + 2] = corner[ring[i]].z;
    }
    g.solids.push_back(solid);
  }
  for (const auto& f : faces) {
    const vec3 centre = (corner[f[0]] + corner[f[1]] + corner[f[2]] + corner[f[3]]) * 0.25f;
    // From the box's middle to the face's middle is outward however the box is turned or mirrored,
    // so the tables need no consistent winding.
    const vec3 out = centre - mid;
    add_facing(g, corner[f[0]], corner[f[1]], corner[f[2]], out);
    add_facing(g, corner[f[0]], corner[f[2]], corner[f[3]], out);
  }
}

void add_mesh(Geometry& g, const MeshCollider& mesh) {
  std::vector<vec3> verts;
  std::vector<int> idx;
  mesh.triangles(verts, idx);
  const glm::mat4 m = mesh.transform().world_matrix();
  const int n = static_cast<int>(verts.size());
  for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
    // Checked before the vertices are read, since a bad index would read outside the array.
    if (idx[i] < 0 || idx[i] >= n || idx[i + 1] < 0 || idx[i + 1] >= n || idx[i + 2] < 0 || idx[i + 2] >= n)
      return;
    // The centre is added before the matrix is applied, so it turns and scales with the object.
    const vec3 a = vec3(m * vec4(verts[idx[i]] + mesh.center, 1));
    const vec3 b = vec3(m * vec4(verts[idx[i + 1]] + mesh.center, 1));
    const vec3 c = vec3(m * vec4(verts[idx[i + 2]] + mesh.center, 1));
    // Meshes count as two-sided ground.
    add_facing(g, a, b, c, vec3(0, 1, 0));
  }
}

// The terrain's cells inside its navigation extent, split as the collision splits them.
void add_terrain(Geometry& g, const Terrain& t) {
  const auto& d = t.data();
  if (!d) return;
  const vec3 at = t.transform().position();
  const auto cell_of = [&](float world, float origin, float offset, int n) {
    // Maps a world coordinate to a sample index and keeps it on the grid. With cell 2, origin -50
    // and a point 7 units from the terrain's position, (7 + 50) / 2 = 28.5 gives 28.
    return std::clamp(static_cast<int>(std::floor((world - offset - origin) / d->cell)), 0, n - 1);
  };
  const int ix0 = cell_of(at.x - t.navExtent.x, d->x0, at.x, d->nx),
            ix1 = cell_of(at.x + t.navExtent.x, d->x0, at.x, d->nx);
  const int iz0 = cell_of(at.z - t.navExtent.y, d->z0, at.z, d->nz),
            iz1 = cell_of(at.z + t.navExtent.y, d->z0, at.z, d->nz);
  const auto p = [&](int ix, int iz) {
    // Only the terrain's position is applied, not its rotation or scale, matching how the physics
    // places its heightfield.
    return vec3(d->x0 + float(ix) * d->cell, d->height(ix, iz), d->z0 + float(iz) * d->cell) + at;
  };
  const vec3 up(0, 1, 0);
  // The upper index is excluded: iz0 = 3 and iz1 = 5 give rows 3 and 4. The second test keeps iz +
  // 1, which p() reads, inside the samples.
  for (int iz = iz0; iz < iz1 && iz + 1 < d->nz; ++iz) {
    for (int ix = ix0; ix < ix1 && ix + 1 < d->nx; ++ix) {
      // Both triangles share the diagonal from (x+1, z) to (x, z+1). Splitting the other way would
      // put the mesh above or below the collision surface on uneven cells.
      add_facing(g, p(ix, iz), p(ix, iz + 1), p(ix + 1, iz), up);
      add_facing(g, p(ix + 1, iz), p(ix, iz + 1), p(ix + 1, iz + 1), up);
    }
  }
}

}  // namespace

void gather(Geometry& out) {
  out.verts.clear();
  out.tris.clear();
  out.solids.clear();
  World::get().walk([&](GameObject& o) {
    if (!o.active_in_hierarchy()) return true;
    for (const auto& comp : o.components()) {
      auto* c = dynamic_cast<Collider*>(comp.get());
      if (!c || !c->is_active_and_enabled() || c->isTrigger) continue;
      // What hangs on a rigid body can move away after the build, so it counts as ground only when
      // marked walkable.
      if (c->attached_rigidbody() && !c->walkable) continue;
      // One infinite or NaN vertex would spoil the bounds that build_mesh() computes over all the
      // triangles.
      if (!physics::finite(o.transform().position())) {
        log::error(
            str("navigation: ", c->class_name(), " on ", o.path(), ": the position is not finite; left out"));
        continue;
      }
      // Spheres, capsules and characters match none of these kinds and add no triangles.
      if (c->shape_kind() == ColliderShape::Box) add_box(out, static_cast<const BoxCollider&>(*c));
      if (c->shape_kind() == ColliderShape::Mesh) add_mesh(out, static_cast<const MeshCollider&>(*c));
      if (c->shape_kind() == ColliderShape::Heightfield) add_terrain(out, static_cast<const Terrain&>(*c));
    }
    return true;
  });
}

// Voxelises the triangles, carves out what agents cannot use and polygonises the rest. The caller
// owns the returned mesh and must release it with dtFreeNavMesh.
dtNavMesh* build_mesh(const Geometry& geo, const BuildSettings& s) {
  const int nverts = static_cast<int>(geo.verts.size() / 3);
  const int ntris = static_cast<int>(geo.tris.size() / 3);
  if (ntris == 0) {
    log::error("navigation: the scene has no static ground to walk on; agents stay put");
    return nullptr;
  }
  rcContext ctx(false);
  rcConfig cfg;
  std::memset(&cfg, 0, sizeof(cfg));
  cfg.cs = s.cell_size;
  cfg.ch = s.cell_height;
  cfg.walkableSlopeAngle = s.max_slope;
  // Recast wants whole cells, so each limit is rounded to the strict side: height and radius up,
  // climb down. With the defaults, radius 0.4 / 0.3 = 1.33 becomes 2 cells, which keeps agents 0.6
  // units from walls.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agent_height / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agent_climb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agent_radius / cfg.cs));
  cfg.maxEdgeLen = static_cast<int>(12 / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Region sizes are counted in cells, so these change in world size with cell_size: 8 cells of
  // 0.3 units are 2.4 units a side.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  // Six is the largest polygon Detour accepts.
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = 6 * cfg.cs;
  cfg.detailSampleMaxError = cfg.ch;
  rcCalcBounds(geo.verts.data(), nverts, cfg.bmin, cfg.bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  auto fail = [](const char* step) {
    log::error(str("navigation: the mesh could not be built (", step, "); agents stay put"));
    return nullptr;
  };
  // Owns the intermediate results, so that each early return through fail() frees them too.
  struct Work {
    rcHeightfield* hf = rcAllocHeightfield();
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcContourSet* cset = rcAllocContourSet();
    rcPolyMesh* pmesh = rcAllocPolyMesh();
    rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
    ~Work() {
      rcFreeHeightField(hf);
      rcFreeCompactHeightfield(chf);
      rcFreeContourSet(cset);
      rcFreePolyMesh(pmesh);
      rcFreePolyMeshDetail(dmesh);
    }
  } w;
  // Stops before the grid is allocated. At 0.3 units a cell, 4096 cells cover about 1229 units a
  // side.
  if (cfg.width <= 0 || cfg.height <= 0 || cfg.width > 4096 || cfg.height > 4096)
    return fail("level too large");
  if (!rcCreateHeightfield(&ctx, *w.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
    return fail("heightfield");
  }
  // Zero is Recast's unwalkable area. The next call changes it for triangles gentle enough to walk
  // on; steep ones stay zero but are still rasterised, so they block.
  std::vector<unsigned char> areas(static_cast<std::size_t>(ntris), 0);
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, geo.verts.data(), nverts, geo.tris.data(), ntris,
                          areas.data());
  if (!rcRasterizeTriangles(&ctx, geo.verts.data(), nverts, geo.tris.data(), areas.data(), ntris, *w.hf,
                            cfg.walkableClimb)) {
    return fail("rasterise");
  }
  // This filter can turn low steps walkable again, so it runs before the two that remove ledges
  // and low ceilings; run last, it could bring back spans they took out.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *w.hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *w.hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *w.hf);
  if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *w.hf, *w.chf))
    return fail("compact");
  // Triangles leave a box hollow: the floor under it would be an island inside the walls.
  const float climb = static_cast<float>(cfg.walkableClimb) * cfg.ch;
  for (const Solid& b : geo.solids) {
    if (b.top - b.bottom <= cfg.ch) continue;
    // The range starts one climb below the box, to catch the floor it stands on, and stops a cell
    // short of its top, so that the top stays walkable. A box from 0 to 1 blocks -0.4 to 0.8 with
    // the defaults.
    rcMarkConvexPolyArea(&ctx, b.footprint, 4, b.bottom - climb, b.top - cfg.ch, RC_NULL_AREA, *w.chf);
  }
  // Comes after the solids are marked so that the agent's radius is kept clear around them as
  // well.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *w.chf)) return fail("erode");
  // The region builder floods along these distances, so they must exist first.
  if (!rcBuildDistanceField(&ctx, *w.chf)) return fail("distance field");
  if (!rcBuildRegions(&ctx, *w.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return fail("regions");
  if (!rcBuildContours(&ctx, *w.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *w.cset))
    return fail("contours");
  if (!rcBuildPolyMesh(&ctx, *w.cset, cfg.maxVertsPerPoly, *w.pmesh)) return fail("polygons");
  if (w.pmesh->npolys == 0) return fail("nothing walkable");
  if (!rcBuildPolyMeshDetail(&ctx, *w.pmesh, *w.chf, cfg.detailSampleDist, cfg.detailSampleMaxError,
                             *w.dmesh)) {
    return fail("detail");
  }
  // Detour refers to vertices by 16-bit index, and 0xffff is not usable as one.
  if (w.pmesh->nverts >= 0xffff) return fail("too many vertices");
  for (int i = 0; i < w.pmesh->npolys; ++i) {
    // Area numbers index the query filter's cost table, so ground becomes area 0. The flag must be
    // non-zero because a filter rejects polygons that share no flag with it.
    if (w.pmesh->areas[i] == RC_WALKABLE_AREA) w.pmesh->areas[i] = 0;
    w.pmesh->flags[i] = 1;
  }
  dtNavMeshCreateParams p;
  std::memset(&p, 0, sizeof(p));
  p.verts = w.pmesh->verts;
  p.vertCount = w.pmesh->nverts;
  p.polys = w.pmesh->polys;
  p.polyAreas = w.pmesh->areas;
  p.polyFlags = w.pmesh->flags;
  p.polyCount = w.pmesh->npolys;
  p.nvp = w.pmesh->nvp;
  p.detailMeshes = w.dmesh->meshes;
  p.detailVerts = w.dmesh->verts;
  p.detailVertsCount = w.dmesh->nverts;
  p.detailTris = w.dmesh->tris;
  p.detailTriCount = w.dmesh->ntris;
  // World units here, unlike the cell counts given to Recast above.
  p.walkableHeight = s.agent_height;
  p.walkableRadius = s.agent_radius;
  p.walkableClimb = s.agent_climb;
  rcVcopy(p.bmin, w.pmesh->bmin);
  rcVcopy(p.bmax, w.pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) return fail("detour data");
  dtNavMesh* mesh = dtAllocNavMesh();
  // With DT_TILE_FREE_DATA a successful init hands the data block to the mesh, which frees it with
  // its tile.
  if (!mesh || dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
    dtFree(data);
    dtFreeNavMesh(mesh);
    return fail("detour mesh");
  }
  return mesh;
}

// ---------------------------------------------------------------- the system

NavSystem& NavSystem::get() {
  // Created on first use and not deleted, so no destructor runs for it at program exit.
  static NavSystem* s = new NavSystem();
  return *s;
}

NavSystem::~NavSystem() { clear(); }

void NavSystem::clear() {
  // The crowd and the query both point into the mesh, so the mesh goes last.
  crowd_.reset();
  dtFreeNavMeshQuery(query_);
  query_ = nullptr;
  dtFreeNavMesh(mesh_);
  mesh_ = nullptr;
}

bool NavSystem::build() {
  // Recorded before anything can fail, so ensure() does not repeat a failing build on every call
  // in the same scene.
  built_for_ = World::get().scene_serial();
  crowd_frame_ = ~0ull;
  clear();
  Geometry geo;
  gather(geo);
  mesh_ = build_mesh(geo, BuildSettings{});
  if (!mesh_) return false;
  query_ = dtAllocNavMeshQuery();
  // The node count bounds the search. A search that runs out of nodes yields a partial path, which
  // find_path() turns down.
  if (dtStatusFailed(query_->init(mesh_, 2048))) {
    log::error("navigation: the path query could not be set up; agents stay put");
    clear();
    return false;
  }
  crowd_.reset(dtAllocCrowd());
  if (!crowd_->init(kMaxAgents, 2.0f, mesh_)) {
    log::error("navigation: the crowd could not be set up; agents stay put");
    clear();
    return false;
  }
  // Agents of the old mesh start over on the new one.
  for (NavAgent* a : agents_) {
    // An index kept from the freed crowd could name another agent's place in the new one.
    if (a->slot_) a->slot_->index = -1;
  }
  log::info(str("navigation: mesh built with ",
                mesh_->getTileAt(0, 0, 0) ? mesh_->getTileAt(0, 0, 0)->header->polyCount : 0, " polygons"));
  return true;
}

// Having a query is not enough: after a scene change the old mesh stays in place until the next
// build.
bool NavSystem::ready() const { return query_ && built_for_ == World::get().scene_serial(); }

void NavSystem::ensure() {
  const uint64_t serial = World::get().scene_serial();
  if (built_for_ != serial) build();
}

bool NavSystem::nearest(vec3 p, vec3 extents, dtPolyRef& ref, vec3& out) const {
  if (!ready() || !physics::finite(p)) return false;
  float pt[3];
  // Detour reports success with a zero reference when the search box holds no polygon, so both
  // have to be tested. `out` is written on success only.
  if (dtStatusFailed(query_->findNearestPoly(&p.x, &extents.x, &filter_, &ref, pt)) || !ref) return false;
  out = vec3(pt[0], pt[1], pt[2]);
  return true;
}

// Finds a corridor of polygons, then pulls it taut into corner points. The corners run between the
// two ends as snapped to the mesh, not between the raw inputs. path_ and straight_ are scratch
// buffers shared by all calls, so calls must not overlap.
bool NavSystem::find_path(vec3 from, vec3 to, std::vector<vec3>& corners) {
  corners.clear();
  dtPolyRef a, b;
  vec3 pa, pb;
  if (!nearest(from, kExtents, a, pa) || !nearest(to, kExtents, b, pb)) return false;
  path_.resize(kMaxPathPolys);
  int n = 0;
  if (dtStatusFailed(query_->findPath(a, b, &pa.x, &pb.x, &filter_, path_.data(), &n, kMaxPathPolys)) ||
      n == 0) {
    return false;
  }
  // A partial path ends somewhere else than the goal: not a way there.
  if (path_[static_cast<std::size_t>(n - 1)] != b) return false;
  straight_.resize(kMaxCorners * 3);
  int count = 0;
  if (dtStatusFailed(query_->findStraightPath(&pa.x, &pb.x, path_.data(), n, straight_.data(), nullptr,
                                              nullptr, &count, kMaxCorners))) {
    return false;
  }
  for (int i = 0; i < count; ++i)
    corners.emplace_back(straight_[i * 3], straight_[i * 3 + 1], straight_[i * 3 + 2]);
  return true;
}

}  // namespace mf::engine::nav

namespace mf::nav {

using engine::nav::NavSystem;

bool build() { return NavSystem::get().build(); }

bool ready() {
  // Asking may build the mesh on the spot, so the first call in a scene can be slow.
  NavSystem::get().ensure();
  return NavSystem::get().ready();
}

bool sample_position(vec3 point, float max_distance, vec3& out) {
  auto& nav = NavSystem::get();
  nav.ensure();
  dtPolyRef ref;
  vec3 hit;
  // Gives the search box some size even for a zero or negative distance; the test below still uses
  // the distance as passed.
  const float d = std::max(max_distance, 0.01f);
  // The box reaches farther at its corners than max_distance: with a limit of 1, a hit offset by
  // (0.9, 0, 0.9) is 1.27 away and is refused.
  if (!nav.nearest(point, vec3(d), ref, hit) || glm::length(hit - point) > max_distance) return false;
  out = hit;
  return true;
}

bool find_path(vec3 from, vec3 to, std::vector<vec3>& corners) {
  auto& nav = NavSystem::get();
  nav.ensure();
  return nav.find_path(from, to, corners);
}

}  // namespace mf::nav
