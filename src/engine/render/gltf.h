#pragma once
// Models from glTF 2.0 binary files (data/models/NAME.glb): meshes of several primitives,
// metallic-roughness materials and their textures, the node tree, skins and animation clips.
// GL-free; the desktop uploads the geometry and textures once. Everything is turned into the
// engine's left-handed axes at load (glTF's X is mirrored), so nothing downstream converts.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render.h"

namespace mf::render {

struct Model;

inline constexpr int kMaxJoints = 64;
// Distance levels of a model's meshes: the full one and coarser copies made at load on the same
// vertices (so skins, UVs and seams stay as they are), each with about this share of the triangles.
inline constexpr int kLodLevels = 3;
inline constexpr float kLodShare[kLodLevels] = {1.0f, 0.4f, 0.15f};
// Meshes with fewer triangles keep one level.
inline constexpr uint32_t kLodMinTriangles = 200;

struct SkinVertex {
  vec3 pos{0};
  vec3 normal{0, 1, 0};
  vec2 uv{0};
  vec4 tangent{1, 0, 0, 1};
  uint8_t joints[4] = {0, 0, 0, 0};
  float weights[4] = {0, 0, 0, 0};  // all 0 on meshes without a skin
};

// A model's texture; `srgb` for colour maps (base, emission). A file's image is decoded only when
// drawn (the renderer keeps the pixels it needs; a quality change decodes again): one in the .glb's
// own binary chunk by its place there, read again then, any other kept as the PNG it came in;
// pixels made here (the placeholder) are held as RGBA8.
struct TextureData {
  std::string name;
  int width = 0, height = 0;  // of the image, from its header
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> png;
  std::string file;  // the .glb holding the PNG at these bytes, when not in png
  std::size_t file_at = 0, file_size = 0;
  bool srgb = false;
  bool nearest = false;         // the file's sampler asks for unfiltered magnification (pixel art)
  mutable bool broken = false;  // its image did not decode (logged once)
};
// A texture by id (1 and up); null for 0 or an unknown id.
const TextureData* texture(uint32_t id);

struct TexturePixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  bool nearest = false;
};
// The texture's RGBA8 pixels. An image that does not decode is logged once by the texture's name;
// a colour map then gives magenta and black squares, any other map false (the renderer's default).
bool texture_pixels(const TextureData& t, TexturePixels& out);
// How many ids are in use (ids run 1..texture_count()).
uint32_t texture_count();

struct GltfNode {
  std::string name;
  int parent = -1;  // nodes are ordered parents first
  vec3 t{0};
  quat r{1, 0, 0, 0};
  vec3 s{1};
};

struct GltfSkin {
  std::vector<int> joints;  // node indices
  std::vector<glm::mat4> inverse_bind;
};

struct GltfChannel {
  enum Path : uint8_t { kTranslation, kRotation, kScale };
  enum Interp : uint8_t { kLinear, kStep, kCubic };
  int node = 0;
  Path path = kTranslation;
  Interp interp = kLinear;
  std::vector<float> times;  // rising, from the clip's start
  std::vector<vec4> values;  // xyz or a quaternion (x, y, z, w); cubic: in-tangent, value, out-tangent
};

struct GltfClip {
  std::string name;
  float length = 0;  // seconds; keys are shifted to start at 0
  std::vector<GltfChannel> channels;
};

// The geometry and the rest of one file. Static parts of the model name their node; skinned ones
// are drawn by the joints of skin 0.
struct GltfAsset {
  std::string name;  // "NAME.glb"
  std::string file;  // the path it was read from
  std::vector<SkinVertex> vertices;
  std::vector<uint32_t> indices;
  struct Range {
    uint32_t first_index = 0, count = 0;
    // The indices of each distance level (level 0 is the range itself); a count of 0: level 0.
    uint32_t lod_first[kLodLevels] = {}, lod_count[kLodLevels] = {};
  };
  std::vector<Range> ranges;  // by mesh id - mesh_base
  uint16_t mesh_base = 0;     // the mesh id of ranges[0]
  std::vector<GltfNode> nodes;
  std::vector<GltfSkin> skins;
  std::vector<GltfClip> clips;
  std::vector<Ref<Material>> materials;

  int node_index(std::string_view name) const;  // -1 when there is none
  int clip_index(std::string_view name) const;
};

// Model files read so far and the time it took (failed ones included).
struct ModelLoadStats {
  int files = 0;
  double seconds = 0;
};
const ModelLoadStats& model_load_stats();

// The file behind a glTF mesh id, or null (a primitive, or an unknown id).
const GltfAsset* gltf_for_mesh(uint16_t mesh);
// Every file loaded so far, in load order (the desktop uploads the new ones).
const std::vector<std::unique_ptr<GltfAsset>>& gltf_assets();
// Drops every loaded file and texture, and the models made of them (mesh.h's table): only while
// nothing draws or holds one, as between fuzz inputs.
void forget_gltf_assets();

// Reads one .glb into `out` (a model with its parts, and the asset behind it added to the table).
// False with `error` naming what is wrong (not a glTF file, a texture, image or joint that is not
// there, too many joints, a bad accessor); nothing is added then. An image that cannot be read
// (outside its buffer, not a PNG, too large) is logged and its colour maps get a placeholder texture.
bool load_gltf(const std::string& path, std::string_view name, Model& out, std::string& error);

// Tangents for `count` vertices from the UVs of the triangles in `indices` (which index `v`), for
// files that bring none: xyz along +u in the surface, w the sign that makes cross(normal, xyz) * w
// run along -v, the frame the normal maps are baked in. A vertex whose triangles have no UV area
// gets some unit vector across its normal.
void compute_tangents(SkinVertex* v, std::size_t count, const uint32_t* indices, std::size_t index_count);

// Per-object pose of a glTF model: local TRS per node, sampled from clips, and what follows from
// them: each node's matrix in model space and the skin's joint matrices.
struct Pose {
  const GltfAsset* asset = nullptr;
  std::vector<vec3> t, s;
  std::vector<quat> r;
  std::vector<glm::mat4> node;       // model space
  std::vector<glm::mat4> joints;     // model space x inverse bind, for skin 0
  std::vector<vec3> from_t, from_s;  // the source pose of a cross-fade
  std::vector<quat> from_r;
  // To the file's rest pose (or empty without an asset).
  void reset(const GltfAsset* a);
  void rest();
  // Blends clip `clip` at local time `time` into the locals with weight w (1 replaces).
  void sample(int clip, float time, float weight);
  // The rest pose under clip `from` at from_time, faded towards the rest pose under clip `to` at
  // to_time by w: what neither clip moves stays at rest, what only one moves fades in or out.
  void cross_fade(int from, float from_time, int to, float to_time, float w);
  // Node and joint matrices from the locals.
  void finish();
};

// Model-space positions of a skinned asset's vertices under `pose` (the tests' CPU reference).
void skin_on_cpu(const GltfAsset& asset, const Pose& pose, std::vector<vec3>& out);

}  // namespace mf::render
