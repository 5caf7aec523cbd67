#pragma once
// Meshes built from primitives, and models: named lists of primitives with their own placement and
// material (data/models/NAME.json), or the meshes of a glTF file (data/models/NAME.glb, see
// gltf.h). GL-free; the desktop uploads them once.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render.h"

namespace mf::render {

struct Vertex {
  vec3 pos;
  vec3 normal;
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;  // triangles; cross(b - a, c - a) points along the outward normal
  float radius = 0;               // bounding sphere about the origin
};

enum Primitive : uint16_t { kBox, kSphere, kCapsule, kCylinder, kPlane, kPrimitiveCount };

// Unit box and sphere (diameter 1), capsule and cylinder 2 high and 1 wide, plane 10 x 10 facing up.
const MeshData& primitive_mesh(uint16_t id);
// Primitive by name; false when it is not one.
bool primitive_id(std::string_view name, uint16_t& out);

struct GltfAsset;

struct ModelPart {
  uint16_t mesh = kBox;  // a primitive, or a glTF file's primitive (kPrimitiveCount and up)
  glm::mat4 local{1};
  Ref<Material> material;  // unset: the renderer's material
  int node = -1;           // glTF: the node it hangs from (its pose moves the part)
  bool skinned = false;    // glTF: drawn by the skin's joints instead of `local`
  uint8_t levels = 1;      // glTF: its distance levels (see kLodLevels), the full mesh included
};

struct Model {
  std::string name;
  std::vector<ModelPart> parts;
  float radius = 0;  // bounding sphere about the model origin
  bool placeholder = false;
  const GltfAsset* gltf = nullptr;  // the file behind a .glb model
};

// A primitive or a loaded model by name; null when there is none. A name ending in ".glb" is read
// from the models folder on first use; a file that cannot be used is logged once (file and what is
// wrong) and gives a magenta placeholder under its name.
const Model* find_model(std::string_view name);
// The models folder .glb names are read from (load_assets sets it to DATA/models).
void set_model_dir(std::string dir);
// Forgets every model file read so far (see forget_gltf_assets: only while nothing draws).
void forget_model_files();
// The magenta box drawn for a name that resolves to nothing.
const Model& placeholder_model();

// Parses one model description; false (with `error` set) when it is malformed. Part materials are
// looked up by name; an unknown one is an error.
bool parse_model(std::string_view name, std::string_view json, Model& out, std::string& error);
// Adds (or replaces) a model under its name.
void add_model(Model model);
// Loads every data/models/*.json; each bad file gives one log line naming it and is skipped.
int load_models(const std::string& dir);
// Loads every data/materials/*.json (an object of name -> {color, emissionColor, emission, shading}).
int load_materials(const std::string& dir);
bool parse_materials(std::string_view file, std::string_view json, std::vector<Ref<Material>>& out,
                     std::string& error);
// Materials first (models name them), then models, from a data directory.
void load_assets(const std::string& data_dir);

}  // namespace mf::render
