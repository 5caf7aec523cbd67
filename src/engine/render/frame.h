#pragma once
// One camera's view of the live scene, as flat arrays the GPU side uploads: instanced batches per
// (mesh, material), particle quads, tracer ribbons and the lights. GL-free so it is unit-tested;
// the arrays keep their capacity, so a steady frame allocates nothing.
#include <cstdint>
#include <vector>

#include "platform/render.h"

namespace mf::engine::render {

struct CameraView {
  glm::mat4 view{1}, proj{1}, view_proj{1};
  vec3 position{0}, forward{0, 0, 1};
  vec4 viewport{0, 0, 1, 1};  // pixels, y from the bottom
  int clear = Camera::Skybox;
  Color background;
  int32_t mask = kAllLayers;
  vec4 planes[6];  // frustum planes, inside where dot(plane.xyz, p) + plane.w >= 0
};

struct Instance {
  float model[16];  // column major
  float normal[9];  // inverse transpose of the model's upper 3x3
};

struct Batch {
  uint64_t key = 0;
  uint16_t mesh = 0;
  const Material* material = nullptr;
  uint32_t first = 0, count = 0;  // range in FrameData::instances
  uint8_t lod = 0;                // the distance level of the mesh drawn
  // The point lights (bit i: FrameData::point[i]) that reach some instance of the batch, and of
  // those the ones lit per pixel; the others light it per vertex. Lights out of reach are left out.
  uint8_t lights = 0;
  uint8_t pixel_lights = 0;
};

struct ParticleQuad {
  vec3 pos;
  float size;
  Color color;
};

struct LineVertex {
  vec3 pos;
  Color color;
};

// One effect sprite: centre and size, colour, and the axis it stretches along (zero: round).
// look_seed: the EffectLayer::Look in its whole part, the shape's seed in its fraction.
struct FxSprite {
  vec3 pos;
  float size;
  Color color;
  vec3 axis;
  float look_seed;
};

// One decal square: centre, the two half-sides (in the surface, scaled), colour with the fade in
// its alpha. mark_seed as look_seed above, of EffectLayer::Mark.
struct FxDecal {
  vec3 pos;
  float mark_seed;
  vec3 u;
  float pad0;
  vec3 v;
  float pad1;
  Color color;
};

struct LightData {
  vec3 dir_or_pos;
  Color color;  // premultiplied by intensity
  float range;
};

// One skinned part of one object: drawn on its own with its joints.
struct SkinnedDraw {
  uint16_t mesh = 0;
  uint8_t lod = 0;     // as Batch
  uint8_t lights = 0;  // as Batch
  uint8_t pixel_lights = 0;
  const Material* material = nullptr;
  Instance instance;
  uint32_t instance_index = 0;                // the same, in FrameData::instances after the batches'
  uint32_t joint_first = 0, joint_count = 0;  // in FrameData::joint_rows, three rows per joint
  float depth = 0;
};

struct FrameData {
  std::vector<Batch> batches;  // opaque nearest first, then transparent by material then mesh
  std::vector<Instance> instances;
  std::vector<SkinnedDraw> skinned;  // opaque nearest first, then transparent far to near
  std::vector<vec4> joint_rows;      // the top three rows of each joint's model-space matrix
  std::vector<ParticleQuad> particles;
  std::vector<LineVertex> lines;  // triangles, two per tracer quad
  std::vector<LightData> directional, point;
  // Effect layers: sprites blended over the scene, sprites adding light, and decals.
  std::vector<FxSprite> fx_blend, fx_add;
  std::vector<FxDecal> decals;
  uint8_t pixel_mask = 0;  // the point lights lit per pixel where they reach (the first few)
  std::size_t culled = 0;  // renderers skipped by mask or frustum (for tests and the bench)

  struct Item {
    uint64_t key;
    float depth;  // along the view, for near-to-far order inside a batch
    float order;  // an opaque batch's nearest depth, the same for all its items
    uint32_t index;
    const Material* material;
  };
  std::vector<Item> scratch_items;
  std::vector<Instance> scratch_instances;
};

// Batch key: transparent materials after opaque ones, then by material, then mesh and its distance
// level, then the per-pixel lights that reach it.
uint64_t batch_key(const Material& m, uint16_t mesh, uint8_t pixel_lights = 0, uint8_t lod = 0);

// The distance level (0 the full mesh, up to mf::render::kLodLevels - 1) of a mesh whose bounding
// sphere spans `size` of the view's half-height, drawn at `previous` the frame before: a level is
// left for a coarser one only once the mesh is well smaller than the size that chose it, so one at
// the edge does not flicker between two.
int choose_lod(float size, int previous);
// That size for a sphere of `radius` at `depth` along the view (at least a near distance, so one
// about the eye counts as large), as on a view of 720 lines of pixels: scaled by the lines the view
// is drawn at (its height times the quality's render scale).
float lod_size(const CameraView& view, float radius, float depth);
void make_view(const Camera& camera, CameraView& out);
// Fills view.planes from view.view_proj (for views that are not a camera's, as the sun's).
void set_frustum_planes(CameraView& view);
// True when a sphere is at least partly inside the frustum.
bool sphere_visible(const CameraView& view, vec3 centre, float radius);
// Fills `out` with what `view` sees of the live renderers and lights. The first `pixel_lights`
// point lights (at most 8) are lit per pixel, each only on the batches of instances it reaches.
// Opaque batches come nearest first, and the instances of each near to far (fewer shaded fragments);
// transparent instances of a batch far to near.
void build_frame(const CameraView& view, FrameData& out, int max_point_lights = 8, int pixel_lights = 0);

// Indices that draw a grid of `columns` x `rows` cells made from gl_VertexID as the sky's vertex
// shader makes them (six vertices a cell, corners (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1)), the
// same triangles in the same order, but each grid point always by one id, so the vertex cache
// shades it once instead of up to six times.
void shared_grid_indices(int columns, int rows, std::vector<uint32_t>& out);

// The sun's shadow casters by whether they keep still, so a cached shadow map can hold those that
// do: each frame every enabled mesh renderer's world matrix, model and material are compared with
// the last frame's. One posed by an Animator (on its object or above) always counts as moving.
struct StillCasters {
  // Frames unmoved before a caster counts as still; one that moves again after it was cached waits
  // four times as long the next time, up to kRestless (so a thing that moves now and then does not
  // make the cached map be drawn again each time).
  static constexpr uint16_t kSettle = 4, kRestless = 1024;
  struct Slot {
    const Renderer* renderer = nullptr;  // compared, never followed: it may be gone
    const void* model = nullptr;
    const void* material = nullptr;
    glm::mat4 world{0};
    uint32_t seen = 0;   // the last frame it was enabled
    uint16_t still = 0;  // frames since it last moved or changed, up to settle
    uint16_t settle = kSettle;
    bool animated = false;
    bool cached = false;  // in the cached map
  };
  std::vector<Slot> slots;
  std::vector<int32_t> free;
  uint32_t frame = 0;
  // Since the cached set was taken: one of it moved, changed or went away (the cached map is
  // wrong), and how many casters became still outside it.
  bool changed = false;
  uint32_t settled = 0;
};
// Once a frame, before the caster frames below.
void track_casters(StillCasters& s);
// Takes as the cached set the still casters `view` (the cached map's box) holds; drop_cached
// empties it (every caster drawn each frame).
void mark_cached(StillCasters& s, const CameraView& view);
void drop_cached(StillCasters& s);
// Fills `out` as build_frame does, with only the mesh renderers of the cached set (`cached`) or
// only the others, and no lights, particles or effects.
void build_caster_frame(const CameraView& view, const StillCasters& s, bool cached, FrameData& out);

}  // namespace mf::engine::render
