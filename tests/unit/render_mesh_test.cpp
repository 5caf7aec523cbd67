// Meshes, models, materials from data, batching and culling: the GL-free half of the renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "engine/core/input_state.h"
#include "engine/core/world.h"
#include "engine/input/bindings.h"
#include "engine/render/frame.h"
#include "engine/render/mesh.h"
#include "engine/render/render_state.h"
#include "platform/fx.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/quality.h"
#include "scene_test_support.h"

using namespace mf;
using namespace mf::render;

namespace {

TEST(RenderMesh, EveryPrimitiveIsClosedOutwardAndBounded) {
  for (uint16_t id = 0; id < kPrimitiveCount; ++id) {
    SCOPED_TRACE(id);
    const MeshData& m = primitive_mesh(id);
    ASSERT_FALSE(m.indices.empty());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (std::size_t i = 0; i < m.indices.size(); i += 3) {
      ASSERT_LT(m.indices[i + 2], m.vertices.size());
      const Vertex &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]],
                   &c = m.vertices[m.indices[i + 2]];
      vec3 face = glm::cross(b.pos - a.pos, c.pos - a.pos);
      if (glm::length(face) < 1e-7f) continue;  // pole slivers
      // The winding the renderer culls by must agree with the normals the lighting uses.
      ASSERT_GT(glm::dot(face, a.normal + b.normal + c.normal), 0) << "triangle " << i / 3;
    }
    for (const Vertex& v : m.vertices) {
      ASSERT_NEAR(glm::length(v.normal), 1, 1e-4f);
      ASSERT_LE(glm::length(v.pos), m.radius + 1e-4f);
    }
  }
}

TEST(RenderMesh, PrimitiveSizes) {
  struct Case {
    const char* name;
    vec3 lo, hi;
  } cases[] = {{"box", vec3(-0.5f), vec3(0.5f)},
               {"sphere", vec3(-0.5f), vec3(0.5f)},
               {"capsule", vec3(-0.5f, -1, -0.5f), vec3(0.5f, 1, 0.5f)},
               {"cylinder", vec3(-0.5f, -1, -0.5f), vec3(0.5f, 1, 0.5f)},
               {"plane", vec3(-5, 0, -5), vec3(5, 0, 5)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint16_t id = 0;
    ASSERT_TRUE(primitive_id(c.name, id));
    vec3 lo(1e9f), hi(-1e9f);
    for (const Vertex& v : primitive_mesh(id).vertices) {
      lo = glm::min(lo, v.pos);
      hi = glm::max(hi, v.pos);
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(lo[k], c.lo[k], 1e-3f);
      EXPECT_NEAR(hi[k], c.hi[k], 1e-3f);
    }
  }
  uint16_t id = 0;
  EXPECT_FALSE(primitive_id("cube", id));
}

class RenderModels : public ::testing::Test {
 protected:
  void SetUp() override {
    auto m = std::make_shared<Material>();
    m->set_name("Armour");
    assets::add(Material::kAssetKind, Ref<Asset>(m));
  }
};

TEST_F(RenderModels, ModelPartsCarryPlacementAndMaterial) {
  Model m;
  std::string error;
  ASSERT_TRUE(parse_model("walker", R"({"parts": [
      {"mesh": "capsule", "offset": [0, 1, 0], "scale": [1, 0.5, 1], "material": "Armour"},
      {"mesh": "sphere", "offset": [0, 2, 0], "rotation": [0, 90, 0]}]})",
                          m, error))
      << error;
  ASSERT_EQ(m.parts.size(), 2u);
  EXPECT_EQ(m.parts[0].mesh, kCapsule);
  EXPECT_EQ(m.parts[0].material->name(), "Armour");
  EXPECT_FALSE(m.parts[1].material.is_set());
  vec4 top = m.parts[0].local * vec4(0, 1, 0, 1);
  EXPECT_NEAR(top.y, 1.5f, 1e-5f);
  vec4 fwd = m.parts[1].local * vec4(0, 0, 1, 0);  // turned 90 degrees about y: forward becomes +x
  EXPECT_NEAR(fwd.x, 1, 1e-5f);
  EXPECT_GE(m.radius, 2.5f);
  add_model(m);
  ASSERT_NE(find_model("walker"), nullptr);
  EXPECT_EQ(find_model("walker")->parts.size(), 2u);
}

TEST_F(RenderModels, BadModelsAreRefusedWithTheirPlace) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {"{", "not valid JSON"},
      {R"({"parts": []})", "/parts: a model needs a non-empty array of parts"},
      {R"({"parts": [{"mesh": "cube"}]})", "/parts/0/mesh: \"cube\" is not box"},
      {R"({"parts": [{"mesh": "box"}, {"mesh": "box", "offset": [1, 2]}]})",
       "/parts/1/offset must be an array"},
      {R"({"parts": [{"mesh": "box", "material": "Chrome"}]})",
       "/parts/0/material: no material named \"Chrome\""},
      // Numbers no float holds, wrong types and nesting where a value belongs.
      {R"({"parts": [{"mesh": "box", "offset": [1e300, 0, 0]}]})",
       "/parts/0/offset must be an array of three numbers, got [1e+300,0,0]"},
      {R"({"parts": [{"mesh": "box", "scale": [1, -1e39, 1]}]})", "/parts/0/scale must be an array"},
      {R"({"parts": [{"mesh": "box", "rotation": [0, "90", 0]}]})", "/parts/0/rotation must be an array"},
      {R"({"parts": [{"mesh": "box", "offset": [[1], [2], [3]]}]})", "/parts/0/offset must be an array"},
      {R"({"parts": [{"mesh": "box", "offset": {"x": 1}}]})", "/parts/0/offset must be an array"},
      {R"({"parts": [{"mesh": ["box"]}]})", "/parts/0/mesh: expected a string, got [\"box\"]"},
      {R"({"parts": [{"mesh": "box", "material": 7}]})", "/parts/0/material: expected a string, got 7"},
      {R"({"parts": [{"mesh": "box", "offset": [1e999, 0, 0]}]})", "not valid JSON"},
  };
  for (const auto& c : cases) {
    Model m;
    std::string error;
    EXPECT_NO_THROW(EXPECT_FALSE(parse_model("bad", c.json, m, error)) << c.json);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(RenderModels, BadMaterialValuesAreReportedAndTheRestLoad) {
  struct Case {
    const char* value;
    const char* error;
  } cases[] = {
      {R"({"shading": 3})", "m.json: /Bad: shading must be \"lit\", \"unlit\" or \"additive\", got 3"},
      {R"({"shading": ["lit"]})", "m.json: /Bad: shading must be"},
      {R"({"shading": null})", "m.json: /Bad: shading must be"},
      {R"({"emission": "yes"})", "m.json: /Bad: emission must be true or false, got \"yes\""},
      {R"({"color": [1e300, 0, 0]})", "m.json: /Bad: color must be an array of three or four numbers, got"},
      {R"({"color": [0, 0, 0, -1e39]})", "m.json: /Bad: color must be an array"},
      {R"({"color": "red"})", "m.json: /Bad: color must be an array"},
      {R"({"emissionColor": [[1, 1, 1]]})", "m.json: /Bad: emissionColor must be an array"},
      {R"([1, 2])", "m.json: /Bad: not an object"},
  };
  for (const auto& c : cases) {
    const std::string json = std::string(R"({"Good": {"color": [0, 1, 0]}, "Bad": )") + c.value + "}";
    std::vector<Ref<Material>> out;
    std::string error;
    EXPECT_NO_THROW(EXPECT_FALSE(parse_materials("m.json", json, out, error)) << json);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    ASSERT_EQ(out.size(), 2u) << json;
    // The bad one draws magenta; its neighbour is untouched.
    for (const auto& m : out) {
      EXPECT_EQ(m->color, m->name() == "Bad" ? (Color{1, 0, 1, 1}) : (Color{0, 1, 0, 1})) << json;
    }
  }
}

TEST_F(RenderModels, FilesLoadAndABadFileIsLoggedAndSkipped) {
  test::TempData dir;
  dir.write(
      "materials/mars.json",
      R"({"Rust": {"color": [0.6, 0.3, 0.2]}, "Lamp": {"emission": true, "emissionColor": [2, 2, 1], "shading": "unlit"},
            "Odd": {"shading": "toon"}})");
  dir.write("models/crate.json", R"({"parts": [{"mesh": "box", "material": "Rust"}]})");
  dir.write("models/broken.json", R"({"parts": 3})");
  std::vector<std::string> lines;
  int sink = log::add_sink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
  load_assets(dir.dir());
  log::remove_sink(sink);
  auto rust = assets::get<Material>("Rust");
  ASSERT_TRUE(rust);
  EXPECT_FLOAT_EQ(rust->color.g, 0.3f);
  EXPECT_EQ(rust->color.a, 1);
  auto lamp = assets::get<Material>("Lamp");
  ASSERT_TRUE(lamp);
  EXPECT_TRUE(lamp->is_keyword_enabled("_EMISSION"));
  EXPECT_EQ(lamp->shading, Material::Shading::Unlit);
  // An unknown shading draws magenta rather than vanishing.
  auto odd = assets::get<Material>("Odd");
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->color, (Color{1, 0, 1, 1}));
  ASSERT_NE(find_model("crate"), nullptr);
  EXPECT_EQ(find_model("crate")->parts[0].material.get(), rust.get());
  EXPECT_EQ(find_model("broken"), nullptr);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("mars.json: /Odd: shading \"toon\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("broken.json: /parts"), std::string::npos) << lines[1];
}

class RenderFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::World::reset();
    engine::render::set_screen_size(1280, 720, false);
    auto cam_obj = GameObject::create("Cam");
    cam_obj->transform().set_position(vec3(0, 0, -10));
    camera = cam_obj->add_component<Camera>();
  }
  void TearDown() override { engine::World::reset(); }

  Ref<MeshRenderer> thing(vec3 pos, const Ref<Material>& m, const char* mesh = "box", int layer = 0) {
    auto o = GameObject::create("Thing");
    o->transform().set_position(pos);
    o->set_layer(layer);
    auto r = o->add_component<MeshRenderer>();
    r->set_material(m);
    r->set_mesh(mesh);
    return r;
  }
  static Ref<Material> mat(float alpha = 1) {
    auto m = std::make_shared<Material>();
    m->color.a = alpha;
    return Ref<Material>(m);
  }
  engine::render::FrameData build() {
    engine::render::CameraView v;
    engine::render::make_view(*camera, v);
    engine::render::FrameData f;
    engine::render::build_frame(v, f);
    return f;
  }
  Ref<Camera> camera;
};

TEST_F(RenderFrame, BatchesGrowWithMaterialsAndMeshesNotObjects) {
  auto red = mat(), blue = mat(), glass = mat(0.5f);
  for (int i = 0; i < 50; ++i) thing(vec3(float(i % 10) - 5, float(i / 10) - 2, 0), i % 2 ? red : blue);
  for (int i = 0; i < 5; ++i) thing(vec3(float(i), 0, 2), red, "sphere");
  thing(vec3(0, 0, -5), glass);
  auto f = build();
  ASSERT_EQ(f.batches.size(), 4u);
  EXPECT_EQ(f.instances.size(), 56u);
  uint32_t total = 0;
  for (std::size_t i = 0; i < f.batches.size(); ++i) {
    EXPECT_EQ(f.batches[i].first, total);  // ranges are contiguous
    total += f.batches[i].count;
  }
  EXPECT_EQ(total, 56u);
  EXPECT_EQ(f.batches.back().material, glass.get());  // transparent last
  EXPECT_EQ(f.batches.back().count, 1u);
}

TEST_F(RenderFrame, ModelPartsBatchWithTheirOwnMaterials) {
  auto armour = mat(), body = mat();
  Model m;
  m.name = "trooper";
  m.parts.push_back({kCapsule, glm::mat4(1), {}});
  m.parts.push_back({kSphere, glm::translate(glm::mat4(1), vec3(0, 1.2f, 0)), armour});
  m.radius = 2;
  add_model(m);
  for (int i = 0; i < 3; ++i) thing(vec3(float(i) * 2, 0, 0), body, "trooper");
  auto f = build();
  ASSERT_EQ(f.batches.size(), 2u);
  for (const auto& b : f.batches) {
    EXPECT_EQ(b.count, 3u);
    EXPECT_EQ(b.material, b.mesh == kSphere ? armour.get() : body.get());
  }
  // The head instance sits 1.2 above its object.
  const auto& head = f.batches[0].mesh == kSphere ? f.batches[0] : f.batches[1];
  EXPECT_NEAR(f.instances[head.first].model[13], 1.2f, 1e-5f);
}

TEST_F(RenderFrame, MaskAndFrustumCullRenderers) {
  auto m = mat();
  thing(vec3(0, 0, 0), m);            // in view
  thing(vec3(0, 0, -20), m);          // behind the camera
  thing(vec3(200, 0, 0), m);          // far to the side
  thing(vec3(0, 0, 2000), m);         // past the far plane
  thing(vec3(1, 0, 0), m, "box", 5);  // in view but on a layer the camera leaves out
  camera->cullingMask = ~layer_bit(5);
  auto f = build();
  EXPECT_EQ(f.instances.size(), 1u);
  EXPECT_EQ(f.culled, 4u);
  camera->cullingMask = layer_bit(5);
  f = build();
  EXPECT_EQ(f.instances.size(), 1u);
  EXPECT_NEAR(f.instances[0].model[12], 1, 1e-5f);
  camera->cullingMask = 0;
  EXPECT_TRUE(build().instances.empty());
}

TEST_F(RenderFrame, SphereTestAgreesWithTheEdgeOfTheView) {
  engine::render::CameraView v;
  engine::render::make_view(*camera, v);
  // 60 degrees vertical: at 10 units ahead the top edge is tan(30) * 10 = 5.77 up.
  EXPECT_TRUE(engine::render::sphere_visible(v, vec3(0, 5.6f, 0), 0.1f));
  EXPECT_FALSE(engine::render::sphere_visible(v, vec3(0, 6.2f, 0), 0.1f));
  EXPECT_TRUE(engine::render::sphere_visible(v, vec3(0, 6.2f, 0), 1.0f));
}

TEST_F(RenderFrame, LightsParticlesAndTracersReachTheFrame) {
  auto sun = GameObject::create("Sun")->add_component<Light>();
  sun->intensity = 2;
  sun->color = Color{1, 0.5f, 0.25f, 1};
  for (int i = 0; i < 10; ++i) {
    auto p = GameObject::create("Lamp")->add_component<Light>();
    p->type = Light::Point;
  }
  auto ps = GameObject::create("Smoke")->add_component<ParticleSystem>();
  ps->Stop();
  ps->Emit(7);
  auto tracer = GameObject::create("Tracer")->add_component<LineTracer>();
  tracer->Fire(vec3(-1, 0, 0), vec3(1, 0, 5));
  auto f = build();
  ASSERT_EQ(f.directional.size(), 1u);
  EXPECT_FLOAT_EQ(f.directional[0].color.g, 1.0f);  // premultiplied by the intensity
  EXPECT_EQ(f.point.size(), 8u);
  EXPECT_EQ(f.particles.size(), 7u);
  EXPECT_EQ(f.lines.size(), 6u);
  tracer->set_enabled(false);
  EXPECT_TRUE(build().lines.empty());
}

// Past the limit the lights whose reach comes nearest the camera are kept, nearest first (those
// are the ones lit per pixel); a light turned down to nothing takes no place.
TEST_F(RenderFrame, TheNearestPointLightsAreKeptNearestFirst) {
  struct Lamp {
    float z, range, intensity;
  } lamps[] = {{90, 5, 1}, {20, 30, 1}, {-9, 1, 0}, {40, 5, 1}, {0, 2, 1},  {70, 5, 1},
               {50, 5, 1}, {60, 5, 1},  {80, 5, 1}, {30, 5, 1}, {100, 5, 1}};
  for (const Lamp& l : lamps) {
    auto o = GameObject::create("Lamp");
    o->transform().set_position(vec3(0, 0, l.z));
    auto p = o->add_component<Light>();
    p->type = Light::Point;
    p->range = l.range;
    p->intensity = l.intensity;
  }
  auto f = build();
  ASSERT_EQ(f.point.size(), 8u);
  const float want[] = {20, 0, 30, 40, 50, 60, 70, 80};  // the one of range 30 reaches nearest
  for (std::size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(f.point[i].dir_or_pos.z, want[i]) << i;
}

TEST(RenderBindings, KeysDriveVirtualButtonsAndAxes) {
  auto& in = engine::input_state();
  in.reset();
  auto id = [&](const char* n) {
    ::mf::input::Id i = 0;
    EXPECT_TRUE(in.lookup(n, i)) << n;
    return i;
  };
  const auto& table = engine::input_bindings::defaults();
  in.set_down(id("Mouse0"), true);
  in.set_down(id("D"), true);
  in.set_down(id("Up"), true);
  engine::input_bindings::apply(table, in);
  EXPECT_TRUE(in.held(id("Fire1")));
  EXPECT_TRUE(in.pressed(id("Fire1")));
  EXPECT_EQ(in.axis(id("Horizontal")), 1);
  EXPECT_EQ(in.axis(id("Vertical")), 1);
  in.end_frame();
  in.set_down(id("Mouse0"), false);
  in.set_down(id("A"), true);  // both ways at once cancel
  engine::input_bindings::apply(table, in);
  EXPECT_FALSE(in.held(id("Fire1")));
  EXPECT_TRUE(in.released(id("Fire1")));
  EXPECT_EQ(in.axis(id("Horizontal")), 0);
  in.reset();
}

}  // namespace

// Per-pixel lights go only to the batches of instances they reach; the rest light per vertex.
TEST_F(RenderFrame, PixelLightsReachOnlyTheBatchesInTheirRange) {
  auto m = mat();
  auto lamp = GameObject::create("Lamp");
  lamp->transform().set_position(vec3(-4, 0, 0));
  auto l = lamp->add_component<Light>();
  l->type = Light::Point;
  l->range = 2;
  auto lamp2 = GameObject::create("Lamp2");
  lamp2->transform().set_position(vec3(4, 0, 0));
  auto l2 = lamp2->add_component<Light>();
  l2->type = Light::Point;
  l2->range = 2;
  thing(vec3(-4.5f, 0, 0), m);  // in the first lamp's range
  thing(vec3(-1.5f, 0, 0), m);  // its box (radius 0.87) just reaches the first lamp's range
  thing(vec3(0, 0, 0), m);      // out of both
  thing(vec3(4, 0, 0), m);      // in the second
  engine::render::CameraView v;
  engine::render::make_view(*camera, v);
  auto masks = [&](int pixel_lights) {
    engine::render::FrameData f;
    engine::render::build_frame(v, f, 8, pixel_lights);
    std::vector<std::pair<uint8_t, uint32_t>> out;  // mask, instance count
    for (const auto& b : f.batches) out.push_back({b.pixel_lights, b.count});
    return out;
  };
  using Want = std::vector<std::pair<uint8_t, uint32_t>>;
  EXPECT_EQ(masks(4), (Want{{0, 1}, {1, 2}, {2, 1}}));
  // The second light, lit per vertex, still keeps its own batch: a light reaches only the
  // batches in its range, per pixel or per vertex, and costs the others nothing.
  EXPECT_EQ(masks(1), (Want{{0, 1}, {1, 2}, {0, 1}})) << "only the first light is lit per pixel";
  EXPECT_EQ(masks(0), (Want{{0, 1}, {0, 2}, {0, 1}}));
  {
    engine::render::FrameData f;
    engine::render::build_frame(v, f, 8, 0);
    std::vector<uint8_t> reach;
    for (const auto& b : f.batches) reach.push_back(b.lights);
    EXPECT_EQ(reach, (std::vector<uint8_t>{0, 1, 2}));
    engine::render::build_frame(v, f, 0, 0);
    EXPECT_EQ(f.batches.size(), 1u) << "with no point lights allowed, nothing splits the batch";
  }
  // An unlit material never takes per-pixel lights.
  m.get()->shading = Material::Shading::Unlit;
  EXPECT_EQ(masks(4), (Want{{0, 4}}));
}

TEST_F(RenderFrame, OpaqueInstancesNearToFarTransparentFarToNear) {
  auto solid = mat(), glass = mat(0.5f);
  for (float z : {6.0f, 0.0f, 3.0f}) {
    thing(vec3(0, 0, z), solid);
    thing(vec3(1, 0, z), glass);
  }
  auto f = build();
  ASSERT_EQ(f.batches.size(), 2u);
  auto zs = [&](const engine::render::Batch& b) {
    std::vector<float> out;
    for (uint32_t i = 0; i < b.count; ++i) out.push_back(f.instances[b.first + i].model[14]);
    return out;
  };
  EXPECT_EQ(zs(f.batches[0]), (std::vector<float>{0, 3, 6}));
  EXPECT_EQ(zs(f.batches[1]), (std::vector<float>{6, 3, 0}));
}

// Opaque batches come nearest first (by their nearest instance) so hidden fragments fail the depth
// test early; transparent batches stay after them whatever their distance.
TEST_F(RenderFrame, OpaqueBatchesNearestFirstTransparentAfter) {
  auto far_red = mat(), mid_blue = mat(), near_green = mat(), glass = mat(0.5f);
  thing(vec3(0, 0, 20), far_red);
  thing(vec3(1, 0, 8), far_red, "sphere");  // its own batch, nearer than the red boxes
  thing(vec3(0, 0, 10), mid_blue);
  thing(vec3(2, 0, 30), mid_blue);  // the batch's far member does not push it back
  thing(vec3(0, 0, 2), near_green);
  thing(vec3(0, 0, -8), glass);  // nearest of all, still drawn last
  auto f = build();
  ASSERT_EQ(f.batches.size(), 5u);
  std::vector<std::pair<const Material*, uint16_t>> got;
  for (const auto& b : f.batches) got.push_back({b.material, b.mesh});
  using Want = std::vector<std::pair<const Material*, uint16_t>>;
  EXPECT_EQ(got, (Want{{near_green.get(), kBox},
                       {far_red.get(), kSphere},
                       {mid_blue.get(), kBox},
                       {far_red.get(), kBox},
                       {glass.get(), kBox}}));
  uint32_t total = 0;
  for (const auto& b : f.batches) {
    EXPECT_EQ(b.first, total);
    total += b.count;
  }
  EXPECT_EQ(f.instances[f.batches[2].first].model[14], 10.0f) << "nearest first inside the batch";
}

TEST_F(RenderFrame, StillCastersAreCachedUntilOneMovesChangesOrGoesAway) {
  auto m = mat();
  auto crate = thing(vec3(-2, 0, 0), m), wall = thing(vec3(0, 0, 0), m), walker = thing(vec3(2, 0, 0), m);
  engine::render::CameraView v;
  engine::render::make_view(*camera, v);
  engine::render::StillCasters s;
  engine::render::FrameData f;
  const auto count = [&](bool cached) {
    engine::render::build_caster_frame(v, s, cached, f);
    return f.instances.size();
  };
  // The walker moves every frame; the others settle and are taken into the cache.
  for (int i = 0; i < engine::render::StillCasters::kSettle; ++i) {
    walker->transform().set_position(vec3(2, 0, float(i) * 0.1f));
    engine::render::track_casters(s);
  }
  EXPECT_EQ(s.settled, 2u);
  engine::render::mark_cached(s, v);
  EXPECT_EQ(count(true), 2u);
  EXPECT_EQ(count(false), 1u);
  EXPECT_FALSE(s.changed);

  // One that stops is still only after it settles, and does not spoil the cache meanwhile.
  engine::render::track_casters(s);
  EXPECT_FALSE(s.changed);

  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"moved", [&] { crate->transform().set_position(vec3(-2, 0.5f, 0)); }},
      {"material", [&] { wall->set_material(mat()); }},
      {"disabled", [&] { crate->set_enabled(false); }},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 2000; ++i) engine::render::track_casters(s);  // everything settles
    engine::render::mark_cached(s, v);
    const std::size_t cached = count(true);
    c.act();
    engine::render::track_casters(s);
    EXPECT_TRUE(s.changed) << c.what;
    EXPECT_EQ(count(true), cached - 1) << c.what;
  }
  // One that moves again after it was cached waits longer before it counts as still again.
  crate->set_enabled(true);
  for (int i = 0; i < 2000; ++i) engine::render::track_casters(s);
  engine::render::mark_cached(s, v);
  walker->transform().set_position(vec3(2, 1, 0));
  engine::render::track_casters(s);
  for (int i = 0; i < engine::render::StillCasters::kSettle; ++i) engine::render::track_casters(s);
  engine::render::mark_cached(s, v);
  EXPECT_EQ(count(false), 1u);
  // A renderer enabled since the last track counts as moving.
  thing(vec3(0, 1, 0), m);
  EXPECT_EQ(count(false), 2u);
  // Without the cached map every caster is drawn each frame.
  engine::render::drop_cached(s);
  EXPECT_EQ(count(true), 0u);
  EXPECT_EQ(count(false), 4u);
}

// Blended smoke from two layers is drawn far to near whatever order it was added in, so a near
// puff covers a far one; added fire keeps its order (adding needs none).
TEST_F(RenderFrame, BlendedEffectsFarToNearAcrossLayers) {
  auto a = GameObject::create("Fx A")->add_component<EffectLayer>();
  auto b = GameObject::create("Fx B")->add_component<EffectLayer>();
  const auto puff = [](EffectLayer& layer, float z, EffectLayer::Look look) {
    EffectLayer::Sprite& s = layer.add_sprite();
    s.pos = vec3(0, 0, z);
    s.life = 5;
    s.age = 1;
    s.look = look;
  };
  puff(*a, 5, EffectLayer::Look::Smoke);
  puff(*a, 30, EffectLayer::Look::Smoke);
  puff(*b, 15, EffectLayer::Look::Soft);
  puff(*b, 2, EffectLayer::Look::Fire);
  puff(*b, 20, EffectLayer::Look::Fire);
  auto f = build();
  ASSERT_EQ(f.fx_blend.size(), 3u);
  EXPECT_FLOAT_EQ(f.fx_blend[0].pos.z, 30);
  EXPECT_FLOAT_EQ(f.fx_blend[1].pos.z, 15);
  EXPECT_FLOAT_EQ(f.fx_blend[2].pos.z, 5);
  ASSERT_EQ(f.fx_add.size(), 2u);
  EXPECT_FLOAT_EQ(f.fx_add[0].pos.z, 2);
}

// A shot at the player ends at the camera: its ribbon thins to nothing there instead of filling
// the view as a beam, and keeps its width far away.
TEST_F(RenderFrame, ATracerThinsToNothingAtTheCamera) {
  auto tracer = GameObject::create("Tracer")->add_component<LineTracer>();
  tracer->width = 0.2f;
  tracer->Fire(vec3(0, 0, 40), vec3(0, 0, -10));  // the camera stands at z = -10
  auto f = build();
  ASSERT_EQ(f.lines.size(), 6u);
  // Corners a, b at the far end, then e (near), a, e, d (near).
  EXPECT_NEAR(glm::distance(f.lines[0].pos, f.lines[1].pos), 0.2f, 1e-4f);
  EXPECT_LT(glm::distance(f.lines[2].pos, f.lines[5].pos), 1e-3f);
}

// The distance level by the size on screen, with a margin: a mesh that shrinks goes coarser only
// well under the size that chose its level, and one that grows goes finer at that size.
TEST(RenderLod, LevelFollowsTheSizeOnScreenWithAMarginAgainstFlicker) {
  struct Case {
    float size;
    int previous, level;
  } cases[] = {
      {1.0f, 0, 0},   {1.0f, 2, 0},  {0.21f, 1, 0}, {0.19f, 1, 1}, {0.17f, 0, 0},  {0.15f, 0, 1},
      {0.1f, 0, 1},   {0.06f, 1, 1}, {0.05f, 1, 2}, {0.05f, 0, 2}, {0.075f, 2, 1}, {0.069f, 2, 2},
      {0.001f, 0, 2}, {0.0f, 2, 2},  {0.5f, -3, 0}, {0.01f, 9, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " from level " << c.previous);
    EXPECT_EQ(engine::render::choose_lod(c.size, c.previous), c.level);
  }
}

TEST_F(RenderFrame, FarModelsDrawAtCoarserLevelsAndPrimitivesStayWhole) {
  Model m;
  m.name = "boulder";
  m.parts.push_back({kSphere, glm::mat4(1), {}});
  m.parts.back().levels = 3;
  m.radius = 1;
  add_model(m);
  auto stone = mat();
  // The camera stands at z = -10 looking along +z, 60 degrees high.
  const Ref<MeshRenderer> near = thing(vec3(0, 0, -7), stone, "boulder");
  const Ref<MeshRenderer> mid = thing(vec3(0, 0, 5), stone, "boulder");
  const Ref<MeshRenderer> far = thing(vec3(0, 0, 40), stone, "boulder");
  thing(vec3(0, 0, 40), stone, "sphere");
  auto f = build();
  EXPECT_EQ(near->lod, 0);
  EXPECT_EQ(mid->lod, 1);
  EXPECT_EQ(far->lod, 2);
  // The boulders' three levels apart, the far primitive in the batch of level 0 with the near one.
  ASSERT_EQ(f.batches.size(), 3u);
  for (const auto& b : f.batches) EXPECT_EQ(b.count, b.lod == 0 ? 2u : 1u);
  // By the pixels drawn: half the render scale, half the size.
  engine::render::CameraView v;
  engine::render::make_view(*camera, v);
  const float full = engine::render::lod_size(v, 1, 15);
  EXPECT_NEAR(full, 1.0f / 15 / std::tan(glm::radians(30.0f)), 1e-4f);
  quality::set_render_scale(0.5f);
  EXPECT_NEAR(engine::render::lod_size(v, 1, 15), full * 0.5f, 1e-5f);
  quality::set_render_scale(1.0f);
}

// The sky's grid by shared points draws the very triangles the shader makes from the vertex id
// alone: each index, decoded as the shader does, lands on the point the id would have.
TEST(RenderSkyGrid, SharedPointsDrawTheSameTrianglesAsIdsAlone) {
  const auto point = [](uint32_t vertex_id, int columns) {
    const int cell = int(vertex_id) / 6, corner = int(vertex_id) % 6;
    return std::pair{cell % columns + (corner == 1 || corner == 2 || corner == 4 ? 1 : 0),
                     cell / columns + (corner == 2 || corner == 4 || corner == 5 ? 1 : 0)};
  };
  for (const auto& [columns, rows] : {std::pair{32, 32}, {1, 1}, {5, 3}}) {
    SCOPED_TRACE(testing::Message() << columns << " x " << rows);
    std::vector<uint32_t> indices;
    engine::render::shared_grid_indices(columns, rows, indices);
    ASSERT_EQ(indices.size(), std::size_t(columns * rows * 6));
    std::vector<uint32_t> used;
    for (std::size_t i = 0; i < indices.size(); ++i) {
      EXPECT_EQ(point(indices[i], columns), point(uint32_t(i), columns)) << "index " << i;
      EXPECT_LT(indices[i], uint32_t(columns * rows * 6));
      used.push_back(indices[i]);
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    EXPECT_EQ(used.size(), std::size_t((columns + 1) * (rows + 1)));  // one id a point
  }
}
