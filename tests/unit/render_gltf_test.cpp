// Model files: what the loader reads from the pipeline's fixtures, what it refuses (and says why),
// the axes it turns them into, poses from clips, and the Animator and BoneAttachment over them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "core_support.h"
#include "engine/core/world.h"
#include "engine/render/gltf.h"
#include "engine/render/mesh.h"
#include "physics_fixture.h"
#include "platform/animation.h"
#include "platform/object.h"
#include "scene_test_support.h"

namespace {

using namespace mf;
using render::GltfAsset;
using render::Model;

const std::string kFixtures = std::string(MF_TEST_FIXTURES_DIR) + "/models";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t u32(const std::string& b, std::size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A .glb of a JSON chunk and a binary chunk.
std::string glb_of(std::string text, std::string bin) {
  text.append((4 - text.size() % 4) % 4, ' ');
  bin.append((4 - bin.size() % 4) % 4, '\0');
  const uint32_t head[5] = {0x46546C67u, 2u, uint32_t(28 + text.size() + bin.size()), uint32_t(text.size()),
                            0x4E4F534Au};
  const uint32_t bin_head[2] = {uint32_t(bin.size()), 0x004E4942u};
  std::string out(20, '\0'), b(8, '\0');
  std::memcpy(out.data(), head, sizeof head);
  std::memcpy(b.data(), bin_head, sizeof bin_head);
  return out + text + b + bin;
}

// A fixture with its JSON chunk changed by `edit`, the binary chunk kept.
std::string patched(const std::string& fixture, const std::function<void(nlohmann::json&)>& edit) {
  const std::string glb = slurp(kFixtures + "/" + fixture);
  const uint32_t json_len = u32(glb, 12);
  auto doc = nlohmann::json::parse(glb.substr(20, json_len));
  edit(doc);
  std::string text = doc.dump();
  text.append((4 - text.size() % 4) % 4, ' ');
  const std::string rest = glb.substr(20 + json_len);
  std::string out(20, '\0');
  const uint32_t head[5] = {0x46546C67u, 2u, uint32_t(20 + text.size() + rest.size()), uint32_t(text.size()),
                            0x4E4F534Au};
  std::memcpy(out.data(), head, sizeof head);
  return out + text + rest;
}

// One triangle whose material takes its base colour from image 0, which is `image` (placed in the
// buffer after the triangle) unless the buffer view is edited by `view`.
std::string textured_triangle(const std::string& image,
                              const std::function<void(nlohmann::json&)>& view = {}) {
  const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::string bin(sizeof pos, '\0');
  std::memcpy(bin.data(), pos, sizeof pos);
  bin += image;
  nlohmann::json image_view = {{"buffer", 0}, {"byteOffset", sizeof pos}, {"byteLength", image.size()}};
  if (view) view(image_view);
  const nlohmann::json doc = {
      {"asset", {{"version", "2.0"}}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0}}}}},
      {"nodes", {{{"name", "Tri"}, {"mesh", 0}}}},
      {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}, {"material", 0}}}}}}},
      {"materials",
       {{{"name", "Paint"},
         {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}},
         {"normalTexture", {{"index", 0}}}}}},
      {"textures", {{{"source", 0}}}},
      {"images", {{{"bufferView", 1}, {"mimeType", "image/png"}}}},
      {"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}}},
      {"bufferViews", {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", sizeof pos}}, image_view}},
      {"buffers", {{{"byteLength", (bin.size() + 3) / 4 * 4}}}},
  };
  return glb_of(doc.dump(), bin);
}

// The PNG inside a fixture.
std::string fixture_png(const std::string& fixture) {
  const std::string glb = slurp(kFixtures + "/" + fixture);
  const std::size_t at = glb.find("\x89PNG");
  const std::size_t end = glb.find("IEND", at);
  return at == std::string::npos || end == std::string::npos ? std::string() : glb.substr(at, end + 8 - at);
}

// The textured cube with its PNG claiming to be 65536 texels wide.
std::string vast_image() {
  std::string glb = slurp(kFixtures + "/animated_cube.glb");
  const std::size_t at = glb.find("IHDR");
  const unsigned char wide[4] = {0, 1, 0, 0};
  if (at != std::string::npos) std::memcpy(glb.data() + at + 4, wide, 4);
  return glb;
}

class GltfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::World::reset();
    render::set_model_dir(kFixtures);
  }
  void TearDown() override {
    engine::World::reset();
    render::set_model_dir(std::string(MF_DATA_DIR) + "/models");
  }
};

TEST_F(GltfTest, ReadsThePipelinesFixtures) {
  struct Case {
    const char* file;
    std::size_t parts;
    bool skinned;
    std::vector<std::string> clips, nodes;
    bool base_map;
  } cases[] = {
      {"animated_cube.glb", 1, false, {"hop", "spin"}, {"Cube"}, true},
      {"two_bone.glb", 1, true, {"bend"}, {"Rig", "root", "Bar", "tip"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const Model* m = render::find_model(c.file);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->gltf, nullptr);
    EXPECT_FALSE(m->placeholder);
    ASSERT_EQ(m->parts.size(), c.parts);
    EXPECT_EQ(m->parts[0].skinned, c.skinned);
    EXPECT_GE(m->parts[0].mesh, render::kPrimitiveCount);
    EXPECT_EQ(render::gltf_for_mesh(m->parts[0].mesh), m->gltf);
    EXPECT_GT(m->radius, 0.5f);
    for (const auto& clip : c.clips) EXPECT_GE(m->gltf->clip_index(clip), 0) << clip;
    for (const auto& node : c.nodes) EXPECT_GE(m->gltf->node_index(node), 0) << node;
    // Parents come before their children.
    for (std::size_t i = 0; i < m->gltf->nodes.size(); ++i) EXPECT_LT(m->gltf->nodes[i].parent, int(i));
    const Material& mat = *m->parts[0].material.get();
    EXPECT_EQ(mat.maps.base != 0, c.base_map);
    if (c.base_map) {
      const render::TextureData* t = render::texture(mat.maps.base);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->width, 8);
      // Kept as its place in the file until drawn, no copy of its bytes.
      EXPECT_TRUE(t->rgba.empty() && t->png.empty() && !t->file.empty() && t->file_size > 0);
      render::TexturePixels px;
      ASSERT_TRUE(render::texture_pixels(*t, px));
      EXPECT_EQ(px.rgba.size(), 8u * 8u * 4u);
      EXPECT_TRUE(t->srgb && t->nearest && px.nearest);
    }
  }
  const GltfAsset& bar = *render::find_model("two_bone.glb")->gltf;
  ASSERT_EQ(bar.skins.size(), 1u);
  EXPECT_EQ(bar.skins[0].joints.size(), 2u);
  for (const auto& v : bar.vertices) {
    EXPECT_NEAR(v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3], 1.0f, 1e-5f);
    EXPECT_LT(v.joints[0], 2);
  }
  // The base colour factor is turned from linear into display values.
  const Material& skin = *render::find_model("two_bone.glb")->parts[0].material.get();
  EXPECT_NEAR(skin.color.g, 0.854f, 0.01f);
  EXPECT_NEAR(skin.color.r, 0.485f, 0.01f);
}

// The normal-mapped cube brings its normal map and the exporter's tangents; the tangents made at
// load for files without them must agree with those, mirrored face included, or the maps light
// the wrong side of every ridge.
TEST_F(GltfTest, NormalMapAndTangentsMatchTheExporters) {
  const Model* m = render::find_model("normal_cube.glb");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->gltf, nullptr);
  const Material& mat = *m->parts[0].material.get();
  ASSERT_NE(mat.maps.normal, 0u);
  const render::TextureData* t = render::texture(mat.maps.normal);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->srgb);
  // The ridges lean the normal a good way towards +u and -u.
  render::TexturePixels px;
  ASSERT_TRUE(render::texture_pixels(*t, px));
  EXPECT_GT(std::abs(int(px.rgba[0]) - int(px.rgba[4])), 60);
  std::vector<render::SkinVertex> made = m->gltf->vertices;
  for (auto& v : made) v.tangent = vec4(0);
  render::compute_tangents(made.data(), made.size(), m->gltf->indices.data(), m->gltf->indices.size());
  int mirrored = 0;
  for (std::size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(i);
    const vec4 want = m->gltf->vertices[i].tangent;
    EXPECT_GT(glm::dot(vec3(made[i].tangent), vec3(want)), 0.99f);
    EXPECT_EQ(made[i].tangent.w, want.w);
    mirrored += want.w != m->gltf->vertices[0].tangent.w;
  }
  EXPECT_GT(mirrored, 0);  // the flipped face is in the fixture
}

// Tangents made from UVs: along +u, the sign chosen so cross(normal, tangent) * w runs along -v.
TEST(Tangents, FollowTheUvsOfTheirTriangles) {
  struct Case {
    const char* name;
    vec2 uv[4];  // at the corners (0,0,0) (1,0,0) (1,0,1) (0,0,1) of a quad facing +y
    vec3 tangent;
    float w;
  } cases[] = {
      {"u along x, v along z", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {1, 0, 0}, 1},
      {"v flipped", {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, {1, 0, 0}, -1},
      {"u mirrored", {{1, 0}, {0, 0}, {0, 1}, {1, 1}}, {-1, 0, 0}, -1},
      {"turned a quarter", {{0, 0}, {0, 1}, {-1, 1}, {-1, 0}}, {0, 0, -1}, 1},
      {"stretched", {{0, 0}, {8, 0}, {8, 0.5f}, {0, 0.5f}}, {1, 0, 0}, 1},
      {"no UV area", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}, {0, 0, 0}, 1},
  };
  const vec3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  const uint32_t idx[6] = {0, 2, 1, 0, 3, 2};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    render::SkinVertex v[4];
    for (int i = 0; i < 4; ++i) {
      v[i].pos = corners[i];
      v[i].normal = vec3(0, 1, 0);
      v[i].uv = c.uv[i];
    }
    render::compute_tangents(v, 4, idx, 6);
    for (const auto& x : v) {
      const vec3 t(x.tangent);
      EXPECT_NEAR(glm::length(t), 1.0f, 1e-5f);
      EXPECT_NEAR(glm::dot(t, x.normal), 0.0f, 1e-5f);
      if (glm::length(c.tangent) == 0) continue;  // any vector across the normal will do
      EXPECT_GT(glm::dot(t, c.tangent), 0.999f);
      EXPECT_EQ(x.tangent.w, c.w);
    }
  }
}

TEST_F(GltfTest, RefusesBrokenFilesSayingWhatIsWrongAndDrawsAPlaceholder) {
  test::TempData dir;
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"missing_texture.glb", slurp(kFixtures + "/missing_texture.glb"), "texture 0 names image 4"},
      {"garbage.glb", "not a model at all", "cannot be read as glTF binary"},
      {"truncated.glb", slurp(kFixtures + "/two_bone.glb").substr(0, 900), "cannot be read as glTF binary"},
      {"bad_joint.glb", patched("two_bone.glb", [](auto& j) { j["skins"][0]["joints"][1] = 99; }),
       "names joint node 99"},
      {"many_joints.glb",
       patched("two_bone.glb", [](auto& j) { j["skins"][0]["joints"] = std::vector<int>(65, 1); }),
       "65 joints"},
      {"vertex_joint.glb",
       patched("two_bone.glb", [](auto& j) { j["skins"][0]["joints"] = std::vector<int>{1}; }),
       "a vertex names joint 1, the skin has 1"},
      {"long_accessor.glb", patched("two_bone.glb", [](auto& j) { j["accessors"][0]["count"] = 100000; }),
       "reaches past the end of its buffer"},
      {"no_texture.glb",
       patched("animated_cube.glb",
               [](auto& j) { j["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["index"] = 7; }),
       "base colour texture 7 is not in the file"},
      {"loop.glb", patched("two_bone.glb", [](auto& j) { j["nodes"][0]["children"] = {3}; }),
       "the node tree loops"},
      {"two_parents.glb", patched("two_bone.glb", [](auto& j) { j["nodes"][0]["children"] = {2}; }),
       "node 2 has more than one parent"},
      {"no_file.glb", "", "there is no such file"},
      {"../models/two_bone.glb", "", "must be a file under the models folder"},
  };
  render::set_model_dir(dir.dir());
  const uint32_t textures_before = render::texture_count();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) dir.write(c.name, c.bytes);
    test::LogCapture log;
    const Model* m = render::find_model(c.name);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->placeholder);
    EXPECT_EQ(m->gltf, nullptr);
    EXPECT_EQ(log.count(c.says), 1) << (log.errors().empty() ? "" : log.errors()[0]);
    EXPECT_EQ(log.count(dir.dir()), 1);
    // Asked again: the same placeholder, not logged again.
    EXPECT_EQ(render::find_model(c.name), m);
    EXPECT_EQ(log.errors().size(), 1u);
  }
  EXPECT_EQ(render::texture_count(), textures_before);  // a refused file keeps none of its textures
  EXPECT_FALSE(render::model_exists("no_file.glb"));
  EXPECT_TRUE(render::model_exists("garbage.glb"));  // there; whether it parses is the loader's to say
  EXPECT_FALSE(render::model_exists("../x.glb"));
}

// An image the file cannot give (its buffer view runs past the buffer, or it is no PNG a model may
// carry) is logged with the file and the image, and the model is drawn with a placeholder colour
// map; the normal map it was also meant as is left out.
TEST_F(GltfTest, AnImageThatCannotBeReadGetsAPlaceholderTexture) {
  test::TempData dir;
  const std::string png = fixture_png("animated_cube.glb");
  ASSERT_FALSE(png.empty());
  std::string vast_png = png;
  const unsigned char wide[4] = {0, 1, 0, 0};
  std::memcpy(vast_png.data() + 16, wide, 4);
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"good.glb", textured_triangle(png), nullptr},
      {"overrun.glb", textured_triangle(png, [](auto& v) { v["byteLength"] = 100000; }),
       "image 0 lies at bytes 36 to 100036 of buffer 0, which has "},
      {"far_offset.glb", textured_triangle(png, [](auto& v) { v["byteOffset"] = 9800; }),
       "image 0 lies at bytes 9800 to "},
      {"short.glb", textured_triangle(png.substr(0, 20)), "image 0 is not a PNG"},
      {"cut.glb", textured_triangle(png.substr(0, png.size() - 20)), "image 0 is cut short"},
      {"vast_image.glb", textured_triangle(vast_png), "image 0 is 65536 x 8 texels; at most 4096 a side"},
      {"vast_cube.glb", vast_image(), "image 0 is 65536 x 8 texels; at most 4096 a side"},
  };
  render::set_model_dir(dir.dir());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write(c.name, c.bytes);
    test::LogCapture log;
    const Model* m = render::find_model(c.name);
    ASSERT_TRUE(m && m->gltf && !m->placeholder);
    ASSERT_FALSE(m->parts.empty());
    const Material& mat = *m->parts[0].material.get();
    const render::TextureData* base = render::texture(mat.maps.base);
    ASSERT_NE(base, nullptr);
    if (!c.says) {
      EXPECT_TRUE(log.errors().empty()) << log.errors()[0];
      EXPECT_EQ(base->width, 8);
      EXPECT_NE(mat.maps.normal, 0u);
      continue;
    }
    EXPECT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.count(c.says), 1) << (log.errors().empty() ? "" : log.errors()[0]);
    EXPECT_EQ(log.count(dir.dir() + "/" + c.name), 1);
    EXPECT_NE(base->name.find("placeholder"), std::string::npos);
    EXPECT_EQ(mat.maps.normal, 0u);
  }
}

// An image whose header passes but whose data does not decode is found when it is first drawn:
// logged once by name, a colour map shows the placeholder's squares and any other map is left to
// the renderer's default.
TEST_F(GltfTest, AnImageThatDoesNotDecodeIsLoggedOnceWhenDrawn) {
  const std::string png = fixture_png("animated_cube.glb");
  std::string bad = png;
  const std::size_t idat = bad.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  bad[idat + 4] = bad[idat + 5] = 0;  // not a zlib stream
  struct Case {
    const char* name;
    const std::string* image;
    bool srgb, gives;
    int width, logged;
  } cases[] = {{"good", &png, true, true, 8, 0},
               {"bad colour map", &bad, true, true, 2, 1},
               {"bad normal map", &bad, false, false, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    render::TextureData t;
    t.name = "cube.glb/skin";
    t.width = t.height = 8;
    t.png.assign(c.image->begin(), c.image->end());
    t.srgb = c.srgb;
    test::LogCapture log;
    for (int i = 0; i < 2; ++i) {
      render::TexturePixels px;
      EXPECT_EQ(render::texture_pixels(t, px), c.gives);
      EXPECT_EQ(px.width, c.width);
      EXPECT_EQ(px.rgba.size(), std::size_t(c.width * c.width * 4));
    }
    EXPECT_EQ(log.count("model texture \"cube.glb/skin\": the image does not decode"), c.logged);
  }
}

// An image is read from its .glb again when drawn: a file changed or gone since it was loaded
// gives the placeholder (colour maps) or nothing, logged once, never another image's bytes.
TEST_F(GltfTest, AnImageWhoseFileChangedAfterLoadIsLoggedWhenDrawn) {
  const std::string glb = slurp(kFixtures + "/animated_cube.glb");
  struct Case {
    const char* name;
    const char* file;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"gone", "cube_gone.glb", [](const std::string& path) { std::filesystem::remove(path); }},
      {"cut short", "cube_cut.glb",
       [&](const std::string& path) { std::ofstream(path, std::ios::binary) << glb.substr(0, 200); }},
      {"other bytes", "cube_other.glb",
       [&](const std::string& path) {
         std::string other = glb;
         for (std::size_t i = 20 + u32(glb, 12) + 8; i < other.size(); ++i) other[i] = char(0x5a);
         std::ofstream(path, std::ios::binary) << other;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempData dir;
    dir.write(c.file, glb);
    render::set_model_dir(dir.dir());
    const Model* m = render::find_model(c.file);
    ASSERT_TRUE(m && m->gltf);
    const render::TextureData* t = render::texture(m->parts[0].material.get()->maps.base);
    ASSERT_NE(t, nullptr);
    c.change(dir.dir() + "/" + c.file);
    test::LogCapture log;
    for (int i = 0; i < 2; ++i) {
      render::TexturePixels px;
      EXPECT_TRUE(render::texture_pixels(*t, px));
      EXPECT_EQ(px.width, 2);  // the placeholder's squares
    }
    EXPECT_EQ(log.count("its image is no longer in"), 1);
  }
}

TEST_F(GltfTest, AMeshPlacedTwiceIsStoredOnce) {
  test::TempData dir;
  dir.write("two_cubes.glb", patched("animated_cube.glb", [](auto& j) {
              j["nodes"].push_back({{"name", "Copy"}, {"mesh", 0}, {"translation", {2, 0, 0}}});
              j["scenes"][0]["nodes"].push_back(1);
            }));
  render::set_model_dir(dir.dir());
  const Model* m = render::find_model("two_cubes.glb");
  ASSERT_TRUE(m && m->gltf);
  ASSERT_EQ(m->parts.size(), 2u);
  EXPECT_EQ(m->parts[0].mesh, m->parts[1].mesh);
  EXPECT_EQ(m->gltf->ranges.size(), 1u);
  EXPECT_EQ(m->gltf->vertices.size(), render::find_model("animated_cube.glb")->gltf->vertices.size());
  EXPECT_NEAR(m->parts[1].local[3].x, -2, 1e-6f);  // glTF's +X is the engine's -X
}

TEST_F(GltfTest, ClipsPoseNodesInTheEnginesAxes) {
  const GltfAsset& cube = *render::find_model("animated_cube.glb")->gltf;
  render::Pose pose;
  pose.reset(&cube);
  const int hop = cube.clip_index("hop"), spin = cube.clip_index("spin");
  // Step keys at 0, 0.5 and 1 s (Blender's frame 1 is the clip's start); Blender's up is +Y.
  struct Step {
    float t, y;
  } steps[] = {{0, 0}, {0.25f, 0}, {0.49f, 0}, {0.5f, 1}, {0.9f, 1}, {1.0f, 0}, {5, 0}};
  EXPECT_NEAR(cube.clips[std::size_t(hop)].length, 1.0f, 1e-4f);
  for (const auto& s : steps) {
    pose.rest();
    pose.sample(hop, s.t, 1);
    pose.finish();
    EXPECT_NEAR(pose.node[0][3].y, s.y, 1e-5f) << "hop at " << s.t;
  }
  // A quarter turn about up, linear: glTF's +X (the engine's -X) ends on -Z; half way is 45 degrees.
  pose.rest();
  pose.sample(spin, 1.0f, 1);
  pose.finish();
  const vec3 end = vec3(pose.node[0] * vec4(-1, 0, 0, 0));
  EXPECT_NEAR(end.x, 0, 1e-4f);
  EXPECT_NEAR(end.z, -1, 1e-4f);
  pose.rest();
  pose.sample(spin, 0.5f, 1);
  pose.finish();
  const vec3 half = vec3(pose.node[0] * vec4(-1, 0, 0, 0));
  EXPECT_NEAR(half.x, -std::sqrt(0.5f), 1e-3f);
  EXPECT_NEAR(half.z, -std::sqrt(0.5f), 1e-3f);
  // Blending half of the end pose into the rest pose gives the half-way turn.
  pose.rest();
  pose.sample(spin, 1.0f, 0.5f);
  pose.finish();
  EXPECT_NEAR(vec3(pose.node[0] * vec4(-1, 0, 0, 0)).z, -std::sqrt(0.5f), 1e-3f);

  // The bar bends a quarter turn at its joint, 1 m up: its top ends 1 m out at the joint's height.
  const GltfAsset& bar = *render::find_model("two_bone.glb")->gltf;
  pose.reset(&bar);
  std::vector<vec3> at_rest, bent;
  render::skin_on_cpu(bar, pose, at_rest);
  for (std::size_t i = 0; i < bar.vertices.size(); ++i)
    EXPECT_NEAR(glm::length(at_rest[i] - bar.vertices[i].pos), 0, 1e-4f);  // the bind pose is the rest
  pose.sample(bar.clip_index("bend"), 10, 1);
  pose.finish();
  render::skin_on_cpu(bar, pose, bent);
  int tops = 0;
  for (std::size_t i = 0; i < bar.vertices.size(); ++i) {
    if (bar.vertices[i].pos.y < 1.99f) continue;
    ++tops;
    EXPECT_NEAR(bent[i].y, 1, 0.11f);
    EXPECT_NEAR(std::abs(bent[i].z), 1, 0.11f);
  }
  EXPECT_GT(tops, 0);
}

// An object with the cube and an Animator over its clips, built as the loader would.
struct Rig {
  Ref<GameObject> root;
  Ref<Animator> animator;
  Ref<MeshRenderer> renderer;
};

Rig make_rig(std::vector<AnimTransition> transitions) {
  Rig r;
  r.root = GameObject::create("npc");
  auto body = GameObject::create("Body", r.root);
  r.root->set_active(false);
  r.renderer = body->add_component<MeshRenderer>();
  r.renderer->mesh = "animated_cube.glb";
  r.animator = r.root->add_component<Animator>();
  r.animator->parameters = {{"Hop", "bool", 0}, {"Die", "trigger", 0}, {"Speed", "float", 0}};
  AnimClip spin, hop, gone;
  spin.name = "spin";
  spin.loop = true;
  hop.name = "hop";
  gone.name = "no_such_clip";
  AnimStateDef walk{"Walk", spin, 1};
  walk.speedParameter = "Speed";
  walk.strideSpeed = 2;
  r.animator->states = {walk, {"Hop", hop, 1}, {"Gone", gone, 1}};
  r.animator->groundSpeedParameter = "Speed";
  r.animator->transitions = std::move(transitions);
  r.root->set_active(true);
  return r;
}

TEST_F(GltfTest, AnimatorStatesDriveTheModelsClipsWithCrossFades) {
  test::LogCapture log;
  Rig r = make_rig({{"Walk", "Hop", {{"Hop", "If", 0}}, 0.2f, -1},
                    {"Hop", "Walk", {{"Hop", "IfNot", 0}}, 0.1f, -1},
                    {"Any", "Gone", {{"Die", "If", 0}}, 0.25f, -1}});
  EXPECT_EQ(log.count("has no clip named \"no_such_clip\""), 0);  // not before it has looked
  auto frames = [](int n) {
    for (int i = 0; i < n; ++i) engine::World::get().frame(0.05f);
  };
  // Each row: what the game sets, frames of 0.05 s, then the state, whether a fade runs and how
  // far (to 0.01), and the cube's height (the hop clip).
  struct Row {
    const char* what;
    std::function<void(Animator&)> set;
    int frames;
    const char* state;
    bool fading;
    float progress, y;
  } rows[] = {
      {"starts in the first state", [](Animator&) {}, 1, "Walk", false, 1, 0},
      {"a bool starts the 0.2 s fade", [](Animator& a) { a.SetBool("Hop", true); }, 1, "Hop", true, 0.25f, 0},
      {"half way through it", [](Animator&) {}, 1, "Hop", true, 0.5f, 0},
      {"the fade ends after 0.2 s", [](Animator&) {}, 2, "Hop", false, 1, 0},
      {"the hop's step key at 0.5 s", [](Animator&) {}, 7, "Hop", false, 1, 1},
      {"back with the shorter fade", [](Animator& a) { a.SetBool("Hop", false); }, 1, "Walk", true, 0.5f,
       0.5f},
      {"which is over after 0.1 s", [](Animator&) {}, 1, "Walk", false, 1, 0},
      {"a trigger from any state", [](Animator& a) { a.SetTrigger("Die"); }, 1, "Gone", true, 0.2f, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    row.set(*r.animator);
    frames(row.frames);
    EXPECT_EQ(r.animator->current_state(), row.state);
    EXPECT_EQ(r.animator->in_transition(), row.fading);
    EXPECT_NEAR(r.animator->transition_progress(), row.progress, 0.01f);
    ASSERT_NE(r.renderer->pose(), nullptr);
    EXPECT_NEAR(r.renderer->pose()->node[0][3].y, row.y, 0.01f);
  }
  EXPECT_EQ(log.count("has no clip named \"no_such_clip\""), 1);
  frames(10);
  EXPECT_EQ(log.count("has no clip named \"no_such_clip\""), 1);  // once
}

TEST_F(GltfTest, WalkPlaysAtTheRateOfTheGroundSpeed) {
  Rig r = make_rig({});
  // Walking 3 m/s along x, then standing: the walk (2 m/s at rate 1) plays at 1.5, then stops.
  for (int i = 0; i < 30; ++i) {
    r.root->transform().translate(vec3(0.15f, 0, 0), Space::World);
    engine::World::get().frame(0.05f);
  }
  EXPECT_NEAR(r.animator->GetFloat("Speed"), 3, 0.05f);
  EXPECT_NEAR(r.animator->state_rate(), 1.5f, 0.03f);
  // Climbing does not count as ground speed.
  for (int i = 0; i < 30; ++i) {
    r.root->transform().translate(vec3(0, 0.2f, 0), Space::World);
    engine::World::get().frame(0.05f);
  }
  EXPECT_NEAR(r.animator->GetFloat("Speed"), 0, 0.05f);
  EXPECT_NEAR(r.animator->state_rate(), 0, 0.03f);
  // A teleport is held to four times the clip's rate.
  r.root->transform().translate(vec3(100, 0, 0), Space::World);
  engine::World::get().frame(0.05f);
  EXPECT_FLOAT_EQ(r.animator->state_rate(), 4);
}

TEST_F(GltfTest, BoneAttachmentFollowsItsBone) {
  auto root = GameObject::create("fighter");
  root->transform().set_position(vec3(5, 0, 0));
  auto body = GameObject::create("Body", root);
  auto renderer = body->add_component<MeshRenderer>();
  renderer->set_mesh("two_bone.glb");
  auto hand = GameObject::create("Hand", root);
  auto attach = hand->add_component<BoneAttachment>();
  attach->bone = "tip";
  attach->position = vec3(0, 1, 0);  // the end of the tip bone, along it
  engine::World::get().frame(0.05f);
  EXPECT_NEAR(glm::length(hand->transform().position() - vec3(5, 2, 0)), 0, 1e-4f);
  render::Pose& pose = *renderer->pose();
  pose.sample(renderer->model().gltf->clip_index("bend"), 10, 1);
  pose.finish();
  engine::World::get().frame(0.05f);
  const vec3 p = hand->transform().position();
  EXPECT_NEAR(p.y, 1, 1e-3f);
  EXPECT_NEAR(std::abs(p.z), 1, 1e-3f);
  EXPECT_NEAR(p.x, 5, 1e-3f);

  test::LogCapture log;
  auto stray = GameObject::create("Stray", root);
  stray->add_component<BoneAttachment>()->bone = "tail";
  engine::World::get().frame(0.05f);
  engine::World::get().frame(0.05f);
  EXPECT_EQ(log.count("no model file with a bone named \"tail\""), 1);
}

TEST(ShippedData, EveryModelFileTheScenesNameIsThere) {
  const std::regex glb("\"(mesh|model)\"\\s*:\\s*\"([^\"]+\\.glb)\"");
  render::set_model_dir(std::string(MF_DATA_DIR) + "/models");
  for (const char* folder : {"scenes", "templates"}) {
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(std::string(MF_DATA_DIR) + "/" + folder)) {
      if (e.path().extension() != ".json") continue;
      const std::string text = slurp(e.path().string());
      for (std::sregex_iterator it(text.begin(), text.end(), glb), end; it != end; ++it)
        EXPECT_TRUE(render::model_exists((*it)[2].str())) << e.path() << " names " << (*it)[2].str();
    }
  }
}

// The kit's weapons: each model file has the clips its Animator names and the muzzle its flash
// rides, and fires no slower than the gun (a fire clip longer than the time between shots would
// hold automatic fire in its first kick).
TEST(ShippedData, EveryKitWeaponModelHasItsClipsAndMuzzle) {
  render::set_model_dir(std::string(MF_DATA_DIR) + "/models");
  const auto kit = nlohmann::json::parse(slurp(std::string(MF_DATA_DIR) + "/templates/Kit/Player.json"));
  int weapons = 0;
  std::function<void(const nlohmann::json&, const GltfAsset*, double)> walk =
      [&](const nlohmann::json& o, const GltfAsset* held, double fire_rate) {
        const std::string name = o.value("name", "");
        for (const auto& c : o.value("components", nlohmann::json::array())) {
          if (c["type"] == "FirearmComponent") fire_rate = c.value("fireRate", 0.0);
          if (c["type"] == "MeshRenderer" && c["mesh"].get<std::string>().ends_with(".glb")) {
            const Model* m = render::find_model(c["mesh"].get<std::string>());
            ASSERT_TRUE(m && m->gltf) << name;
            held = m->gltf;
          }
        }
        for (const auto& c : o.value("components", nlohmann::json::array())) {
          if (c["type"] == "Animator") {
            ASSERT_NE(held, nullptr) << name;
            ++weapons;
            for (const auto& st : c["states"]) {
              const int at = held->clip_index(st["clip"]["name"].get<std::string>());
              EXPECT_GE(at, 0) << name << ": " << held->file << " lacks clip " << st["clip"]["name"];
              if (at >= 0 && st["name"] == "Fire" && fire_rate > 0) {
                EXPECT_LE(held->clips[static_cast<std::size_t>(at)].length, fire_rate + 1e-3) << name;
              }
            }
          }
          if (c["type"] == "BoneAttachment" && held) {
            EXPECT_GE(held->node_index(c["bone"].get<std::string>()), 0) << name << " in " << held->file;
          }
        }
        for (const auto& child : o.value("children", nlohmann::json::array())) walk(child, held, fire_rate);
      };
  for (const auto& o : kit["objects"]) walk(o, nullptr, 0);
  EXPECT_GE(weapons, 15);
}

}  // namespace

namespace {

class GltfHitZoneTest : public mf::test::PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    render::set_model_dir(kFixtures);
  }
};

// A head zone on the tip bone of a kinematic fighter: rays find it where the bone took it.
TEST_F(GltfHitZoneTest, AHitZoneOnABoneIsHitWhereTheBoneIs) {
  auto root = GameObject::create("fighter");
  root->add_component<Rigidbody>()->isKinematic = true;
  auto body = GameObject::create("Body", root);
  auto renderer = body->add_component<MeshRenderer>();
  renderer->set_mesh("two_bone.glb");
  auto head = GameObject::create("Head", root);
  head->set_active(false);
  head->add_component<BoneAttachment>()->bone = "tip";
  head->get_component<BoneAttachment>()->position = vec3(0, 1, 0);
  head->add_component<SphereCollider>()->radius = 0.2f;
  head->set_active(true);
  frames(2);
  physics::RaycastHit hit;
  ASSERT_TRUE(physics::raycast(vec3(-5, 2, 0), vec3(1, 0, 0), &hit));
  EXPECT_EQ(hit.collider->object().name(), "Head");
  // Bent a quarter turn and walked 3 m along x: the zone went with the bone and the body.
  render::Pose& pose = *renderer->pose();
  pose.sample(renderer->model().gltf->clip_index("bend"), 10, 1);
  pose.finish();
  root->transform().set_position(vec3(3, 0, 0));
  frames(2);
  EXPECT_FALSE(physics::raycast(vec3(-5, 2, 0), vec3(1, 0, 0), &hit, 20));
  const float z = head->transform().position().z;
  ASSERT_NEAR(std::abs(z), 1, 1e-3f);
  ASSERT_TRUE(
      physics::raycast(vec3(3, 1, z - 5 * (z > 0 ? 1.0f : -1.0f)), vec3(0, 0, z > 0 ? 1.0f : -1.0f), &hit));
  EXPECT_EQ(hit.collider->object().name(), "Head");
  EXPECT_NEAR(glm::length(hit.point - vec3(3, 1, z)), 0.2f, 0.01f);
}

}  // namespace

// The coarser distance levels made at load: fewer triangles on the same vertices (skins and UVs
// kept), the silhouette near the full mesh's, and none for a mesh too small to gain from them.
TEST_F(GltfTest, DistanceLevelsAreCoarserCopiesOnTheSameVertices) {
  struct Case {
    const char* file;
    bool levels;
  } cases[] = {{"rock_a.glb", true}, {"alien.glb", true}, {"animated_cube.glb", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    render::set_model_dir(c.levels ? std::string(MF_DATA_DIR) + "/models" : kFixtures);
    const Model* m = render::find_model(c.file);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->gltf, nullptr);
    const GltfAsset& a = *m->gltf;
    bool any = false;
    for (const auto& part : m->parts) {
      const GltfAsset::Range& r = a.ranges[part.mesh - a.mesh_base];
      EXPECT_EQ(r.lod_first[0], r.first_index);
      EXPECT_EQ(r.lod_count[0], r.count);
      // The vertices level 0 uses, and its box.
      uint32_t lo = UINT32_MAX, hi = 0;
      vec3 box_lo(1e30f), box_hi(-1e30f);
      for (uint32_t i = r.first_index; i < r.first_index + r.count; ++i) {
        lo = std::min(lo, a.indices[i]);
        hi = std::max(hi, a.indices[i]);
        box_lo = glm::min(box_lo, a.vertices[a.indices[i]].pos);
        box_hi = glm::max(box_hi, a.vertices[a.indices[i]].pos);
      }
      for (int level = 1; level < render::kLodLevels; ++level) {
        ASSERT_LE(r.lod_first[level] + r.lod_count[level], a.indices.size());
        EXPECT_LE(r.lod_count[level], r.lod_count[level - 1]);
        EXPECT_EQ(r.lod_count[level] % 3, 0u);
        if (r.lod_count[level] == r.lod_count[level - 1]) continue;
        any = true;
        EXPECT_EQ(part.levels, render::kLodLevels) << "a part with a coarser copy draws it";
        vec3 l_lo(1e30f), l_hi(-1e30f);
        for (uint32_t i = r.lod_first[level]; i < r.lod_first[level] + r.lod_count[level]; ++i) {
          EXPECT_GE(a.indices[i], lo);
          EXPECT_LE(a.indices[i], hi);
          l_lo = glm::min(l_lo, a.vertices[a.indices[i]].pos);
          l_hi = glm::max(l_hi, a.vertices[a.indices[i]].pos);
        }
        const float size = glm::length(box_hi - box_lo);
        EXPECT_LT(glm::length(l_lo - box_lo) + glm::length(l_hi - box_hi), size * 0.15f);
      }
    }
    EXPECT_EQ(any, c.levels);
    if (!c.levels) {
      for (const auto& part : m->parts) EXPECT_EQ(part.levels, 1);
    }
  }
}
