/*
 * Builds the primitive meshes, keeps the table of models by name, and reads model and material
 * descriptions from JSON. The table starts with one model per primitive; load_models adds the JSON
 * ones, and find_model adds .glb files when they are first asked for. Parsers report through a
 * bool and an error text, and the loaders log that text and carry on with the next file. Model
 * parts look up their materials while being parsed, so materials have to be registered before
 * models load.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/render/gltf.h"
#include "platform/log.h"
#include "platform/terrain.h"

namespace mf::render {

namespace {

constexpr float kPi = 3.14159265358979f;

// Corners go round the outline and n must agree with cross(b - a, c - a). The quad gets four
// vertices of its own, so neighbouring faces keep separate normals. On a mesh that already has 4
// vertices the indices added are 4 5 6 and 4 6 7.
void add_quad(MeshData& m, vec3 a, vec3 b, vec3 c, vec3 d, vec3 n) {
  auto base = static_cast<uint32_t>(m.vertices.size());
  for (vec3 p : {a, b, c, d}) m.vertices.push_back({p, n});
  for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

MeshData make_box() {
  MeshData m;
  const float h = 0.5f;
  // Each face: corners in the order that keeps cross(b - a, c - a) along the normal.
  for (int axis = 0; axis < 3; ++axis) {
    for (float s : {1.0f, -1.0f}) {
      vec3 n(0), u(0), v(0);
      n[axis] = s;
      u[(axis + 1) % 3] = 1;
      v[(axis + 2) % 3] = 1;
      // With the axes taken in cyclic order cross(u, v) is the positive axis; swapping them turns
      // the winding round for the negative face.
      if (s < 0) std::swap(u, v);
      vec3 c = n * h;
      add_quad(m, c - u * h - v * h, c + u * h - v * h, c + u * h + v * h, c - u * h + v * h, n);
    }
  }
  m.radius = std::sqrt(3.0f) * h;
  return m;
}

// Rings of latitude; `stretch` moves the upper half up and the lower half down (capsule).
MeshData make_round(float radius, float stretch, int segments, int rings) {
  MeshData m;
  for (int r = 0; r <= rings; ++r) {
    float phi = kPi * float(r) / float(rings);  // 0 at the top
    float y = std::cos(phi), ring = std::sin(phi);
    // The equator row exists only for an even ring count and is left unmoved here, to be split
    // below. With 8 rings, rows 0 to 3 go up, 5 to 8 go down and row 4 stays.
    float lift = r * 2 < rings ? stretch : (r * 2 > rings ? -stretch : 0);
    // The last column repeats the position of the first, so the index loop can use s + 1 without
    // wrapping.
    for (int s = 0; s <= segments; ++s) {
      float theta = 2 * kPi * float(s) / float(segments);
      vec3 n(ring * std::cos(theta), y, ring * std::sin(theta));
      m.vertices.push_back({n * radius + vec3(0, lift, 0), n});
    }
  }
  if (stretch > 0 && rings % 2 == 0) {
    // Duplicate the equator ring so the straight middle part has its own two rings.
    std::vector<Vertex> v;
    int row = segments + 1;
    for (int r = 0; r <= rings; ++r) {
      const Vertex* ring = &m.vertices[r * row];
      if (r * 2 == rings) {
        for (int s = 0; s < row; ++s) v.push_back({ring[s].pos + vec3(0, stretch, 0), ring[s].normal});
        for (int s = 0; s < row; ++s) v.push_back({ring[s].pos - vec3(0, stretch, 0), ring[s].normal});
      } else {
        v.insert(v.end(), ring, ring + row);
      }
    }
    m.vertices = std::move(v);
    // The split added a row, and the index loop must cover the new band: the capsule goes from 8
    // bands to 9, over 10 rows of 13 vertices.
    ++rings;
  }
  int row = segments + 1;
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      // a and b lie on the upper ring, c and d below them. At the poles one ring shrinks to about
      // a point, so one triangle of each pair there has practically no area.
      uint32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
      for (uint32_t i : {a, b, d, a, d, c}) m.indices.push_back(i);
    }
  }
  m.radius = radius + stretch;
  return m;
}

MeshData make_cylinder(int segments) {
  MeshData m;
  const float r = 0.5f, h = 1.0f;
  for (int s = 0; s < segments; ++s) {
    float t0 = 2 * kPi * float(s) / float(segments), t1 = 2 * kPi * float(s + 1) / float(segments);
    vec3 d0(std::cos(t0), 0, std::sin(t0)), d1(std::cos(t1), 0, std::sin(t1));
    auto base = static_cast<uint32_t>(m.vertices.size());
    m.vertices.push_back({d0 * r + vec3(0, -h, 0), d0});
    m.vertices.push_back({d0 * r + vec3(0, h, 0), d0});
    m.vertices.push_back({d1 * r + vec3(0, h, 0), d1});
    m.vertices.push_back({d1 * r + vec3(0, -h, 0), d1});
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
  }
  // The caps get their own rim vertices, since the side's carry outward normals and sharing them
  // would round off the edge.
  for (float side : {1.0f, -1.0f}) {
    vec3 n(0, side, 0);
    auto centre = static_cast<uint32_t>(m.vertices.size());
    m.vertices.push_back({n * h, n});
    for (int s = 0; s <= segments; ++s) {
      float t = 2 * kPi * float(s) / float(segments);
      m.vertices.push_back({vec3(std::cos(t) * r, side * h, std::sin(t) * r), n});
    }
    for (int s = 0; s < segments; ++s) {
      uint32_t a = centre + 1 + s, b = a + 1;
      // The angle runs from +x to +z, and cross(x, z) points down, so the top cap takes its rim
      // vertices in reverse order to face up.
      if (side > 0) {
        for (uint32_t i : {centre, b, a}) m.indices.push_back(i);
      } else {
        for (uint32_t i : {centre, a, b}) m.indices.push_back(i);
      }
    }
  }
  m.radius = std::sqrt(r * r + h * h);
  return m;
}

MeshData make_plane(int cells) {
  MeshData m;
  const float size = 10, step = size / float(cells);
  const vec3 up(0, 1, 0);
  for (int z = 0; z < cells; ++z) {
    for (int x = 0; x < cells; ++x) {
      float x0 = -size / 2 + float(x) * step, z0 = -size / 2 + float(z) * step;
      add_quad(m, vec3(x0, 0, z0), vec3(x0, 0, z0 + step), vec3(x0 + step, 0, z0 + step),
               vec3(x0 + step, 0, z0), up);
    }
  }
  m.radius = std::sqrt(2.0f) * size / 2;
  return m;
}

// Indexed by mesh id, so the order must match the Primitive enum and the list in primitive_mesh.
const char* const kPrimitiveNames[kPrimitiveCount] = {"box", "sphere", "capsule", "cylinder", "plane"};

// Map nodes do not move when others are added, so the pointers find_model gives out stay valid
// until their entry is erased. The transparent comparison lets a string_view be looked up without
// making a string.
std::map<std::string, Model, std::less<>>& models() {
  static std::map<std::string, Model, std::less<>> table = [] {
    std::map<std::string, Model, std::less<>> t;
    for (uint16_t i = 0; i < kPrimitiveCount; ++i) {
      Model m;
      m.name = kPrimitiveNames[i];
      m.parts.push_back({i, glm::mat4(1), {}});
      m.radius = primitive_mesh(i).radius;
      t.emplace(m.name, std::move(m));
    }
    return t;
  }();
  return table;
}

std::string shown(const nlohmann::json& v) {
  // The replace handler keeps dump from throwing on text that is not valid UTF-8 while an error
  // message is being built.
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A number a float holds; 1e300 would turn into infinity (or worse) on the way.
bool as_float(const nlohmann::json& v, float& out) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::abs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

bool read_vec3(const nlohmann::json& j, const char* key, vec3& out, std::string& error) {
  // A missing key is no error and leaves out as the caller set it, which is how defaults work
  // here. On a bad value out is untouched too.
  if (!j.contains(key)) return true;
  const auto& v = j[key];
  float c[3] = {0, 0, 0};
  bool ok = v.is_array() && v.size() == 3;
  for (std::size_t i = 0; ok && i < 3; ++i) ok = as_float(v[i], c[i]);
  if (!ok) {
    error = str(key, " must be an array of three numbers, got ", shown(v));
    return false;
  }
  out = vec3(c[0], c[1], c[2]);
  return true;
}

bool read_color(const nlohmann::json& j, const char* key, Color& out, std::string& error) {
  if (!j.contains(key)) return true;
  const auto& v = j[key];
  // Three numbers leave alpha at 1: [0.2, 0.4, 0.6] becomes (0.2, 0.4, 0.6, 1).
  float c[4] = {1, 1, 1, 1};
  bool ok = v.is_array() && (v.size() == 3 || v.size() == 4);
  for (std::size_t i = 0; ok && i < v.size(); ++i) ok = as_float(v[i], c[i]);
  if (!ok) {
    error = str(key, " must be an array of three or four numbers, got ", shown(v));
    return false;
  }
  out = Color{c[0], c[1], c[2], c[3]};
  return true;
}

// A file that cannot be opened gives an empty string, which the parsers then reject as bad JSON.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

template <class F>
int for_each_json(const std::string& dir, F&& f) {
  std::error_code ec;
  // A missing folder counts as one with no files.
  if (!std::filesystem::is_directory(dir, ec)) return 0;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().extension() == ".json") files.push_back(e.path());
  }
  // Directory order is unspecified; sorting makes load order and log lines repeatable.
  std::sort(files.begin(), files.end());
  int n = 0;
  for (const auto& p : files) n += f(p) ? 1 : 0;
  return n;
}

}  // namespace

const MeshData& primitive_mesh(uint16_t id) {
  static const MeshData meshes[kPrimitiveCount] = {make_box(), make_round(0.5f, 0, 12, 8),
                                                   make_round(0.5f, 0.5f, 12, 8), make_cylinder(12),
                                                   make_plane(10)};
  // An id outside the primitives, such as one of a glTF mesh, gives the box.
  return meshes[id < kPrimitiveCount ? id : uint16_t(kBox)];
}

bool primitive_id(std::string_view name, uint16_t& out) {
  for (uint16_t i = 0; i < kPrimitiveCount; ++i) {
    if (name == kPrimitiveNames[i]) {
      out = i;
      return true;
    }
  }
  return false;
}

namespace {
std::string& model_dir() {
  static std::string d = std::string(MF_DATA_DIR) + "/models";
  return d;
}

bool is_glb(std::string_view name) { return name.size() > 4 && name.substr(name.size() - 4) == ".glb"; }

// A file under the models folder: no absolute paths, no way up and out of it.
bool safe_model_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
  std::size_t at = 0;
  // The bound includes the end itself, so a trailing slash yields one last empty part and is
  // refused. For "props/crate.glb" the parts are [0, 5) and [6, 15), and then at is 16 and the
  // loop stops.
  while (at <= name.size()) {
    const std::size_t end = std::min(name.find('/', at), name.size());
    const std::string_view part = name.substr(at, end - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = end + 1;
  }
  return true;
}
}  // namespace

// Models already in the table stay under their names; the new folder matters only for names not
// yet read.
void set_model_dir(std::string dir) { model_dir() = std::move(dir); }

void forget_model_files() {
  auto& t = models();
  // Placeholders stored for failed .glb names go as well, so those files are tried again at the
  // next find_model. Primitives and JSON models stay.
  for (auto it = t.begin(); it != t.end();) it = is_glb(it->first) ? t.erase(it) : std::next(it);
  forget_gltf_assets();
}

// A .glb name is checked on disk without loading it, so true does not promise that the file can be
// read as a model.
bool model_exists(std::string_view name) {
  if (!is_glb(name)) return models().count(name) > 0;
  if (!safe_model_name(name)) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(model_dir() + "/" + std::string(name), ec);
}

const Model* find_model(std::string_view name) {
  auto& t = models();
  auto it = t.find(name);
  // This also finds placeholders stored after a failure, so a bad file is neither read nor logged
  // again.
  if (it != t.end()) return &it->second;
  if (!is_glb(name)) return nullptr;
  Model m;
  std::string error;
  const std::string path = model_dir() + "/" + std::string(name);
  // The name is checked before the path touches the disk.
  if (!safe_model_name(name)) {
    error = "the name must be a file under the models folder";
  } else if (std::error_code ec; !std::filesystem::is_regular_file(path, ec)) {
    error = "there is no such file";
  } else if (load_gltf(path, name, m, error)) {
    return &t.emplace(std::string(name), std::move(m)).first->second;
  }
  log::error(str(path, ": ", error, "; drawing a magenta placeholder"));
  // The shared placeholder is copied because the table entry carries the requested name.
  Model p = placeholder_model();
  p.name = std::string(name);
  return &t.emplace(std::string(name), std::move(p)).first->second;
}

const Model& placeholder_model() {
  static const Model m = [] {
    Model p;
    p.name = "placeholder";
    p.parts.push_back({kBox, glm::mat4(1), Material::placeholder()});
    p.radius = primitive_mesh(kBox).radius;
    p.placeholder = true;
    return p;
  }();
  return m;
}

bool parse_model(std::string_view name, std::string_view json, Model& out, std::string& error) {
  auto j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded()) {
    error = "not valid JSON";
    return false;
  }
  if (!j.is_object() || !j.contains("parts") || !j["parts"].is_array() || j["parts"].empty()) {
    error = "/parts: a model needs a non-empty array of parts";
    return false;
  }
  // From here on a failure leaves out holding the parts read so far, so it is to be used only when
  // the result is true.
  out = Model{};
  out.name = std::string(name);
  const auto& parts = j["parts"];
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto& p = parts[i];
    std::string where = str("/parts/", i);
    if (!p.is_object() || !p.contains("mesh") || !p["mesh"].is_string()) {
      error =
          where + "/mesh: " +
          (p.is_object() && p.contains("mesh") ? "expected a string, got " + shown(p["mesh"]) : "missing");
      return false;
    }
    ModelPart part;
    std::string mesh = p["mesh"].get<std::string>();
    if (!primitive_id(mesh, part.mesh)) {
      error = where + "/mesh: \"" + mesh + "\" is not box, sphere, capsule, cylinder or plane";
      return false;
    }
    vec3 offset(0), rotation(0), scale(1);
    std::string e;
    if (!read_vec3(p, "offset", offset, e) || !read_vec3(p, "rotation", rotation, e) ||
        !read_vec3(p, "scale", scale, e)) {
      error = where + "/" + e;
      return false;
    }
    if (p.contains("material")) {
      if (!p["material"].is_string()) {
        error = where + "/material: expected a string, got " + shown(p["material"]);
        return false;
      }
      std::string mat = p["material"].get<std::string>();
      part.material = assets::get<Material>(mat);
      if (!part.material) {
        error = where + "/material: no material named \"" + mat + "\"";
        return false;
      }
    }
    // Applied right to left: scale, then rotation, then offset, so the offset is not scaled or
    // turned.
    part.local = glm::translate(glm::mat4(1), offset) * glm::mat4_cast(euler_to_quat(rotation)) *
                 glm::scale(glm::mat4(1), scale);
    float s = std::max({std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)});
    // The part's sphere is scaled by the largest axis and pushed out by the offset, which bounds
    // it under any rotation. A box at (0, 2, 0) with scale (1, 3, 1) gives 2 + 3 * 0.866, about
    // 4.6.
    out.radius = std::max(out.radius, glm::length(offset) + s * primitive_mesh(part.mesh).radius);
    out.parts.push_back(std::move(part));
  }
  return true;
}

void add_model(Model model) {
  auto& t = models();
  // The name is copied out first because the model is moved in the same call. Replacing assigns
  // into the existing entry, so pointers to it remain valid and show the new model.
  std::string name = model.name;
  t.insert_or_assign(std::move(name), std::move(model));
}

int load_models(const std::string& dir) {
  return for_each_json(dir, [](const std::filesystem::path& p) {
    Model m;
    std::string error;
    if (!parse_model(p.stem().string(), read_file(p), m, error)) {
      log::error(str(p.string(), ": ", error, "; model skipped"));
      return false;
    }
    add_model(std::move(m));
    return true;
  });
}

bool parse_materials(std::string_view file, std::string_view json, std::vector<Ref<Material>>& out,
                     std::string& error) {
  auto j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = str(file, ": not a JSON object of materials");
    return false;
  }
  // False means at least one entry was bad, yet out still has a material for each entry. Only a
  // file that is not a JSON object adds nothing.
  bool ok = true;
  for (const auto& [name, v] : j.items()) {
    std::string e;
    auto m = std::make_shared<Material>();
    m->set_name(name);
    if (!v.is_object()) {
      e = "not an object";
    } else if (read_color(v, "color", m->color, e) && read_color(v, "emissionColor", m->emission_color, e)) {
      const auto emission = v.find("emission");
      const auto shading_at = v.find("shading");
      std::string shading = "lit";
      // Both types are checked before either value is read, since get would throw on a wrong type.
      // A missing shading means lit.
      if (emission != v.end() && !emission->is_boolean()) {
        e = "emission must be true or false, got " + shown(*emission);
      } else if (shading_at != v.end() && !shading_at->is_string()) {
        e = "shading must be \"lit\", \"unlit\" or \"additive\", got " + shown(*shading_at);
      } else {
        if (emission != v.end()) m->emission = emission->get<bool>();
        if (shading_at != v.end()) shading = shading_at->get<std::string>();
      }
      if (!e.empty()) {
        // reported below
      } else if (shading == "lit") {
        m->shading = Material::Shading::Lit;
      } else if (shading == "unlit") {
        m->shading = Material::Shading::Unlit;
      } else if (shading == "additive") {
        m->shading = Material::Shading::Additive;
      } else {
        e = "shading \"" + shading + "\" is not lit, unlit or additive";
      }
    }
    if (!e.empty()) {
      // One bad entry should not cost the others; it draws magenta so it is seen.
      error += str(error.empty() ? "" : "; ", file, ": /", name, ": ", e);
      // The clone takes the entry's name, so models that refer to it still resolve.
      auto p = Material::placeholder()->clone(name);
      out.push_back(Ref<Material>(p.shared()));
      ok = false;
      continue;
    }
    out.push_back(Ref<Material>(std::move(m)));
  }
  return ok;
}

int load_materials(const std::string& dir) {
  return for_each_json(dir, [](const std::filesystem::path& p) {
    std::vector<Ref<Material>> mats;
    std::string error;
    bool ok = parse_materials(p.string(), read_file(p), mats, error);
    if (!ok) log::error(error);
    for (auto& m : mats) assets::add(Material::kAssetKind, Ref<Asset>(m.shared()));
    return ok;
  });
}

void load_assets(const std::string& data_dir) {
  set_model_dir(data_dir + "/models");
  mf::terrain::set_data_dir(data_dir);
  // parse_model rejects a model with an unknown material name, so loading models first would skip
  // those that name one.
  load_materials(data_dir + "/materials");
  load_models(data_dir + "/models");
}

}  // namespace mf::render
