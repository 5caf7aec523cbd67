// Scene files to objects: hierarchy, fields of every kind, references resolved after every object
// exists, includes, template instances and copies, background loads, and the errors bad files give.
#include <gtest/gtest.h>
#include <chrono>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/render/mesh.h"
#include "engine/scene/json_scene_source.h"
#include "engine/scene/value_io.h"
#include "engine/ui/ui_engine.h"
#include "platform/assets.h"
#include "platform/component.h"
#include "platform/render.h"
#include "scene_test_support.h"
#include "scene_test_types.h"

namespace mf {

namespace test {
MF_REGISTER(LoaderTarget)
MF_REGISTER(LoaderProbe)
}  // namespace test

namespace {

using test::LoaderProbe;
using test::LoaderRow;
using test::LoaderSound;
using test::LoaderTarget;

using engine::JsonSceneSource;
using engine::World;
using engine::WorldResolver;

// Poses go through rotations and scales in float, so they are compared within a tolerance instead
// of exactly.
void expect_near(vec3 a, vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Gives each test an empty world and its own temporary data directory. A test writes its files,
// calls source(), then loads; the order matters because files written after source() miss template
// registration.
class SceneLoaderTest : public ::testing::Test {
 protected:
  // The sound is registered by hand so that a scene can name it: "beep" resolves, while other
  // names, such as the "nope" of the bad cases, do not.
  void SetUp() override {
    World::reset();
    auto beep = std::make_shared<LoaderSound>();
    beep->set_name("beep");
    assets::add(LoaderSound::kAssetKind, Ref<Asset>(std::static_pointer_cast<Asset>(beep)));
  }
  // Runs before the fixture's members are destroyed, so the world is cleared while the source it
  // points to still exists.
  void TearDown() override { World::reset(); }

  // Makes the source after the files are written: templates register at construction.
  JsonSceneSource& source() {
    // The fixture owns the source and the world gets a bare pointer, so the source has to live
    // through every load the test makes.
    source_ = std::make_unique<JsonSceneSource>(data_.dir());
    World::get().set_scene_source(source_.get());
    return *source_;
  }
  Ref<GameObject> at(std::string_view path) { return WorldResolver().object(path); }

  // Declared before source_ and therefore destroyed after it: the directory outlives the source
  // that reads from it.
  test::TempData data_;
  std::unique_ptr<JsonSceneSource> source_;
};

// Paths inside a template start at its own root, so "/Crate" here means the copy being made,
// whatever name it ends up with. The 1 in hits lets a test tell the template's value from an
// override.
const char* kCrateTemplate = R"({ "objects": [
  { "name": "Crate", "components": [ { "type": "LoaderTarget", "hits": 1 } ],
    "children": [ { "name": "Lid", "components": [
      { "type": "LoaderProbe", "peer": "/Crate", "target": "/Crate/Lid" } ] } ] } ] })";

TEST_F(SceneLoaderTest, BuildsHierarchyFieldsReferencesIncludesAndTemplates) {
  data_.write("scenes/Shared/Lights.json", R"({ "objects": [ { "name": "Sun" } ] })");
  data_.write("templates/Crate.json", kCrateTemplate);
  // The level's references reach in each direction: to an included object, to a child, to an
  // object further down and into a template instance. In "set", a bare "LoaderTarget" means a
  // component on the instance's root, and "Lid:LoaderProbe" one on the object called Lid.
  data_.write("scenes/Level.json", R"({
    // Comments are allowed.
    "include": ["Shared/Lights.json"],
    "objects": [
      { "name": "Level", "tag": "Respawn", "layer": 5,
        "transform": { "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2] },
        "components": [ { "type": "LoaderProbe", "flag": true, "count": 7, "speed": 2.5, "label": "hi",
          "size": [1, 2], "offset": [1, 2, 3], "weights": [1, 2, 3, 4], "tint": "#FF000080",
          "turn": [0, 0, 90], "numbers": [1, 2, 3],
          "row": { "count": 2, "label": "a", "spot": "/Level/Spot" },
          "rows": [ { "count": 1 }, { "count": 2, "spot": "/Sun" } ],
          "target": "/Later", "targets": ["/Sun", null, "/Crate 1/Lid"], "peer": "/Level/Spot",
          "sound": "beep", "spawn": "Crate",
          "on_use": [ { "target": "/Level/Spot", "component": "LoaderTarget", "op": "Hit", "arg": 3 },
                      { "target": "/Later", "component": "LoaderTarget", "op": "Ping" } ] } ],
        "children": [ { "name": "Spot", "active": false, "transform": { "position": [0, 0, 1] },
                        "components": [ { "type": "LoaderTarget" } ] } ] },
      { "template": "Crate", "name": "Crate 1", "transform": { "position": [5, 0, 0] },
        "set": { "LoaderTarget": { "hits": 9 }, "Lid:LoaderProbe": { "count": 4, "target": "/Sun" } } },
      { "name": "Later", "components": [ { "type": "LoaderTarget", "enabled": false } ] }
    ] })");
  source();
  // Opened before the load, so that anything the load reports lands in it.
  test::ErrorLog errors;
  ASSERT_TRUE(World::get().load_now("Level")) << errors.all();
  EXPECT_TRUE(errors.lines.empty()) << errors.all();
  EXPECT_EQ(World::get().active_scene_name(), "Level");

  // Included objects come first, then the file's own, in order.
  const auto& roots = World::get().active_scene().roots;
  // Only top-level objects count: Sun from the include and three of the file's own. Spot and Lid
  // hang below their parents.
  ASSERT_EQ(roots.size(), 4u);
  EXPECT_EQ(roots[0]->name(), "Sun");
  EXPECT_EQ(roots[1]->name(), "Level");
  EXPECT_EQ(roots[2]->name(), "Crate 1");
  EXPECT_EQ(roots[3]->name(), "Later");

  Ref<GameObject> level = at("/Level");
  ASSERT_TRUE(level);
  EXPECT_EQ(level->tag(), "Respawn");
  EXPECT_EQ(level->layer(), 5);
  expect_near(level->transform().position(), vec3(1, 2, 3));
  expect_near(level->transform().local_euler(), vec3(0, 90, 0));
  expect_near(level->transform().local_scale(), vec3(2));
  // Paths find inactive objects too. For the position checked below: Spot's local (0, 0, 1) is
  // scaled by 2 to (0, 0, 2), turned 90 degrees about y to (2, 0, 0), and moved by the parent's
  // (1, 2, 3) to (3, 2, 3).
  Ref<GameObject> spot = at("/Level/Spot");
  ASSERT_TRUE(spot);
  EXPECT_FALSE(spot->active_self());
  EXPECT_EQ(spot->parent(), level);
  // Child poses are local to the parent: turned 90 degrees and scaled 2.
  expect_near(spot->transform().position(), vec3(3, 2, 3));

  auto probe = level->get_component<LoaderProbe>();
  ASSERT_TRUE(probe);
  EXPECT_TRUE(probe->flag);
  EXPECT_EQ(probe->count, 7);
  EXPECT_FLOAT_EQ(probe->speed, 2.5f);
  EXPECT_EQ(probe->label, "hi");
  EXPECT_EQ(probe->size, vec2(1, 2));
  EXPECT_EQ(probe->offset, vec3(1, 2, 3));
  EXPECT_EQ(probe->weights, vec4(1, 2, 3, 4));
  // Hex colours are read as red, green, blue, alpha, two digits each: FF is 255 / 255 = 1, and the
  // last pair, 80, is 128 / 255, about 0.502.
  EXPECT_FLOAT_EQ(probe->tint.r, 1);
  EXPECT_FLOAT_EQ(probe->tint.g, 0);
  EXPECT_NEAR(probe->tint.a, 128 / 255.0f, 1e-6f);
  // Compared as angles in degrees, the form the file uses, because a quaternion and its negative
  // stand for the same turn.
  expect_near(quat_to_euler(probe->turn), vec3(0, 0, 90));
  EXPECT_EQ(probe->numbers, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(probe->row.count, 2);
  EXPECT_EQ(probe->row.label, "a");
  EXPECT_EQ(probe->row.spot, spot);
  ASSERT_EQ(probe->rows.size(), 2u);
  // A reference left out of the file stays unset without an error, just as an explicit null does
  // in "targets" below.
  EXPECT_FALSE(probe->rows[0].spot.is_set());
  EXPECT_EQ(probe->rows[1].spot, at("/Sun"));
  // A reference to an object further down the file.
  EXPECT_EQ(probe->target, at("/Later"));
  ASSERT_EQ(probe->targets.size(), 3u);
  EXPECT_EQ(probe->targets[0], at("/Sun"));
  EXPECT_FALSE(probe->targets[1].is_set());
  EXPECT_EQ(probe->targets[2], at("/Crate 1/Lid"));
  // The file names only an object; the field's type decides which component on it is meant, here
  // Spot's LoaderTarget.
  ASSERT_TRUE(probe->peer);
  EXPECT_EQ(&probe->peer->object(), spot.get());
  EXPECT_TRUE(probe->peer_set_in_awake) << "references are resolved before awake";
  ASSERT_TRUE(probe->sound);
  EXPECT_EQ(probe->sound->name(), "beep");
  ASSERT_TRUE(probe->spawn);
  EXPECT_EQ(probe->spawn->name(), "Crate");

  // Both calls run in one invoke. Hit carries its argument 3 to a component on an inactive object,
  // and Ping reaches one that is disabled, so neither state blocks an event call.
  probe->on_use.invoke();
  EXPECT_EQ(spot->get_component<LoaderTarget>()->hits, 3);
  auto later = at("/Later")->get_component<LoaderTarget>();
  EXPECT_EQ(later->pings, 1);
  EXPECT_FALSE(later->enabled());

  // The instance: renamed and moved, fields overridden, its own paths point inside it, paths in
  // the overrides are the scene's.
  Ref<GameObject> crate = at("/Crate 1");
  ASSERT_TRUE(crate);
  expect_near(crate->transform().position(), vec3(5, 0, 0));
  EXPECT_EQ(crate->get_component<LoaderTarget>()->hits, 9);
  auto lid = at("/Crate 1/Lid")->get_component<LoaderProbe>();
  ASSERT_TRUE(lid);
  // The override replaces the template's own "/Crate/Lid" target with the scene's Sun. The peer is
  // not overridden, so it keeps the template's "/Crate", which must now mean the object renamed to
  // "Crate 1".
  EXPECT_EQ(lid->count, 4);
  EXPECT_EQ(lid->target, at("/Sun"));
  ASSERT_TRUE(lid->peer);
  EXPECT_EQ(&lid->peer->object(), crate.get());

  // Copies made at run time reach their own objects, not the instance's.
  Ref<GameObject> copy1 = instantiate(probe->spawn, vec3(0, 0, 9), quat(1, 0, 0, 0));
  // Without a pose argument, in contrast to the first copy, so both ways of calling are covered.
  Ref<GameObject> copy2 = instantiate(probe->spawn);
  ASSERT_TRUE(copy1);
  ASSERT_TRUE(copy2);
  EXPECT_EQ(copy1->name(), "Crate");
  expect_near(copy1->transform().position(), vec3(0, 0, 9));
  // The copies show the template's values, hits 1 and a target on their own Lid, not the 9 and the
  // Sun that the scene set on its instance: overrides must not leak into the template. The Lid is
  // looked up from the copy itself because both copies come from one template and a scene path
  // could not tell them apart.
  for (const Ref<GameObject>& copy : {copy1, copy2}) {
    auto copy_lid = copy->find_child("Lid")->get_component<LoaderProbe>();
    ASSERT_TRUE(copy_lid);
    EXPECT_EQ(&copy_lid->peer->object(), copy.get());
    EXPECT_EQ(copy_lid->target, copy->find_child("Lid"));
    EXPECT_EQ(copy->get_component<LoaderTarget>()->hits, 1);
    EXPECT_TRUE(copy_lid->peer_set_in_awake);
  }
  // Checked again because the same log has also been open during the event calls and the copying.
  EXPECT_TRUE(errors.lines.empty()) << errors.all();
}

// With "class" naming the component, "type" is free to mean the field of that name in Light. Here
// 1 is stored as Light::Point instead of being taken for a component name.
TEST_F(SceneLoaderTest, ClassKeyLeavesTypeToTheComponentsOwnField) {
  data_.write("scenes/Lamp.json", R"({ "objects": [
    { "name": "Lamp", "components": [ { "class": "Light", "type": 1, "range": 7 } ] } ] })");
  source();
  test::ErrorLog errors;
  ASSERT_TRUE(World::get().load_now("Lamp")) << errors.all();
  auto light = World::get().active_scene().roots.at(0)->get_component<Light>();
  ASSERT_TRUE(light);
  EXPECT_EQ(light->type, Light::Point);
  EXPECT_FLOAT_EQ(light->range, 7);
}

// The twins and the pair share names but nothing points at them, and the one reference, "/Holder",
// has a single match. The "ambiguous path" bad case covers the opposite.
TEST_F(SceneLoaderTest, DuplicateNamesAreFineUntilAReferenceNeedsThem) {
  data_.write("scenes/Twins.json", R"({ "objects": [
    { "name": "Twin" }, { "name": "Twin" },
    { "name": "Holder", "children": [ { "name": "Pair" }, { "name": "Pair" } ],
      "components": [ { "type": "LoaderProbe", "target": "/Holder" } ] } ] })");
  source();
  test::ErrorLog errors;
  EXPECT_TRUE(World::get().load_now("Twins")) << errors.all();
  EXPECT_EQ(World::get().active_scene().roots.size(), 3u);
}

TEST_F(SceneLoaderTest, BackgroundLoadBuildsOverFramesThenReplacesTheScene) {
  data_.write("scenes/Small.json", R"({ "objects": [ { "name": "Old" } ] })");
  std::string big = R"({ "objects": [)";
  const int kObjects = 300;
  // Each object points at the next and the last one back at the first: N0 at N1, N299 at N0.
  // Nearly all of these references lead to objects that come later, so they can only be resolved
  // once all 300 are built.
  for (int i = 0; i < kObjects; ++i) {
    if (i) big += ",";
    big += str(R"({ "name": "N)", i, R"(", "components": [ { "type": "LoaderProbe", "count": )", i,
               R"(, "target": "/N)", (i + 1) % kObjects, R"(" } ] })");
  }
  big += "] }";
  data_.write("scenes/Big.json", big);
  source();
  World& w = World::get();
  // The scene that must survive until the big one is ready.
  ASSERT_TRUE(w.load_now("Small"));
  // No time to spare in a frame: each does the least step of work, on a fast machine as on a slow one
  // (how long a load takes at the real budget is bench_scene_load's to say).
  w.set_load_budget(0);
  Ref<SceneLoad> load = w.load_async("Big");
  ASSERT_TRUE(load.is_set());
  float last = 0;
  int partial_frames = 0, frames = 0;
  // The files are read on a worker, so the load takes wall time, not a number of frames.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The deadline turns a load that never ends into a failed assertion after the loop instead of a
  // hung test.
  while (!load->done() && std::chrono::steady_clock::now() < give_up) {
    EXPECT_EQ(w.active_scene_name(), "Small") << "the old scene stays until the new one is built";
    w.frame(1.0 / 60);
    ++frames;
    const float p = load->progress();
    // The frame that finishes the load sets progress to 1, which would break the 0.9 limit below,
    // so the loop leaves before checking it.
    if (load->done()) break;
    EXPECT_GE(p, last);
    EXPECT_LE(p, 0.9f);
    // Counts only frames in the middle of the build. Frames still at 0, and those already at 0.9,
    // show nothing about the work being spread.
    if (p > 0 && p < 0.9f) ++partial_frames;
    last = p;
  }
  ASSERT_TRUE(load->done());
  EXPECT_FALSE(load->failed());
  EXPECT_FLOAT_EQ(load->progress(), 1.0f);
  // With 300 objects at least 150 frames must have shown partial progress. A build that did
  // everything in one frame would count none or nearly none.
  EXPECT_GE(partial_frames, kObjects / 2) << "the build should spread over frames";
  EXPECT_EQ(w.active_scene_name(), "Big");
  ASSERT_EQ(w.active_scene().roots.size(), static_cast<std::size_t>(kObjects));
  auto last_probe = w.active_scene().roots.back()->get_component<LoaderProbe>();
  EXPECT_EQ(last_probe->count, kObjects - 1);
  // The wrap-around reference: the last object's target is the first one, compared by identity and
  // not by name.
  EXPECT_EQ(last_probe->target, w.active_scene().roots.front());
}

// The scene is readable JSON with an unknown component type, so the failure comes from building it
// and not from parsing.
TEST_F(SceneLoaderTest, FailedBackgroundLoadKeepsTheCurrentScene) {
  data_.write("scenes/Small.json", R"({ "objects": [ { "name": "Old" } ] })");
  data_.write("scenes/Broken.json",
              R"({ "objects": [ { "name": "A", "components": [ { "type": "Nope" } ] } ] })");
  source();
  World& w = World::get();
  ASSERT_TRUE(w.load_now("Small"));
  test::ErrorLog errors;
  Ref<SceneLoad> load = w.load_async("Broken");
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!load->done() && std::chrono::steady_clock::now() < give_up) w.frame(1.0 / 60);
  // A failed load is done as well, so code that waits on done() has to ask failed() before it
  // relies on the new scene.
  EXPECT_TRUE(load->done());
  EXPECT_TRUE(load->failed());
  // The old scene keeps both its name and its objects; checking the name alone would miss a world
  // that had been emptied.
  EXPECT_EQ(w.active_scene_name(), "Small");
  EXPECT_TRUE(at("/Old"));
  EXPECT_TRUE(errors.has("scenes/Broken.json: /objects/0/components/0/type: unknown component type \"Nope\""))
      << errors.all();
}

// A template can be registered and still be wrong inside. Making a copy must then give an empty
// reference, not an object with the bad field skipped.
TEST_F(SceneLoaderTest, BrokenTemplateMakesNothingAndSaysWhy) {
  data_.write(
      "templates/Bent.json",
      R"({ "objects": [ { "name": "Bent", "components": [ { "type": "LoaderProbe", "count": "x" } ] } ] })");
  source();
  // Opened after source(), so the messages checked below come from fetching or copying the
  // template, not from registering it.
  test::ErrorLog errors;
  Ref<GameObject> made = instantiate(assets::get<Prefab>("Bent"));
  EXPECT_FALSE(made.is_set());
  EXPECT_TRUE(
      errors.has("templates/Bent.json: /objects/0/components/0/count: expected int, got string \"x\""))
      << errors.all();
  // Two messages are wanted: the one above with file and field, and this one with the name the
  // caller used.
  EXPECT_TRUE(errors.has("template \"Bent\" has errors"));
  // No scene was loaded here, so even a single root would be a leftover of the failed copy.
  EXPECT_TRUE(World::get().active_scene().roots.empty());
}

TEST_F(SceneLoaderTest, SceneNamesAndIncludesStayInsideTheDataDirectory) {
  // The file really exists, one level above the scenes directory, so a refusal of "../secret"
  // cannot be put down to a missing file.
  data_.write("secret.json", R"({ "objects": [ { "name": "Secret" } ] })");
  source();
  EXPECT_FALSE(source_->exists("../secret"));
  EXPECT_FALSE(source_->exists("/etc/passwd"));
  test::ErrorLog errors;
  // Loading is tried as well as exists(), because a caller may load a name without asking first.
  EXPECT_FALSE(World::get().load_now("../secret"));
  EXPECT_TRUE(World::get().active_scene().roots.empty());
}

TEST_F(SceneLoaderTest, ShippedScenesLoadCleanly) {
  // The shipped scenes name the shipped materials, models, sprites, sounds and settings.
  render::load_assets(MF_DATA_DIR);
  engine::settings::load(std::string(MF_DATA_DIR) + "/settings.json");
  engine::ui::init();
  engine::audio::init();
  JsonSceneSource shipped(MF_DATA_DIR);
  World::get().set_scene_source(&shipped);
  test::ErrorLog errors;
  // The scenes are loaded one after another into the same world, so each also has to replace the
  // one before it. One log serves all three, and a failure prints it whole, including lines from
  // earlier scenes.
  for (const char* name : {"Splash", "Main", "Industry"}) {
    EXPECT_TRUE(World::get().load_now(name)) << name << "\n" << errors.all();
    EXPECT_EQ(World::get().active_scene_name(), name);
    EXPECT_FALSE(World::get().active_scene().roots.empty()) << name;
  }
}

// ---------------------------------------------------------------- bad input

struct BadCase {
  const char* what;
  // Keys are paths inside the data directory. A case can bring includes and templates as well,
  // which the cycle cases need: a loop through another file takes at least two.
  std::map<std::string, std::string> files;  // Bad.json is the scene loaded
  // Each message gives the file at fault and a path to the value, counting from 0:
  // "/objects/0/components/1" is the second component of the first object. An entry may be just
  // part of a message, such as "scenes/Bad.json: malformed JSON: ".
  std::vector<std::string> errors;           // every one must be logged
};

// Wraps the fields in one object with one LoaderProbe, so their errors begin with
// "/objects/0/components/0/". The text before them ends in a comma: `fields` must not be empty or
// start with one.
std::string comp(const std::string& fields) {
  return R"({ "objects": [ { "name": "A", "components": [ { "type": "LoaderProbe", )" + fields + " } ] } ] }";
}

// Opens `depth` objects, each inside the last one's children, and closes as many: nested(1) is one
// object N with an empty child list. It builds the text in loops, so the test itself does not
// recurse however deep the nesting.
std::string nested(int depth) {
  std::string s = R"({ "objects": [ )";
  for (int i = 0; i < depth; ++i) s += R"({ "name": "N", "children": [ )";
  for (int i = 0; i < depth; ++i) s += "] }";
  return s + "] }";
}

// Several cases hold more than one mistake, since a load must go on after the first and report the
// rest. Lines and columns count from 1: column 19 is the second comma after "A". The large numbers
// are picked to pass one type and fail the next: 1e300 fits a double but not a float, 1e999 fits
// neither and fails in the parser, and 4294967299 is 2^32 + 3, which would turn into a
// harmless-looking 3 if cut to 32 bits.
const BadCase kBadCases[] = {
    {"nesting deep enough to exhaust the stack",
     {{"scenes/Bad.json", nested(5000)}},
     {"objects nest deeper than 200 levels"}},
    {"malformed JSON names line and column",
     {{"scenes/Bad.json", "{\n  \"objects\": [\n    { \"name\": \"A\",, }\n  ]\n}"}},
     {"scenes/Bad.json: line 3, column 19: malformed JSON: syntax error"}},
    {"top level is not an object",
     {{"scenes/Bad.json", "[1, 2]"}},
     {R"(scenes/Bad.json: expected an object with "objects", got array of 2)"}},
    {"unknown keys at every level",
     {{"scenes/Bad.json", R"({ "objets": [], "objects": [ { "name": "A", "colour": 1,
        "transform": { "postion": [0, 0, 0] }, "components": [ { "type": "LoaderProbe", "sped": 1 } ] } ] })"}},
     {R"(scenes/Bad.json: /objets: unknown key "objets")",
      R"(scenes/Bad.json: /objects/0/colour: unknown key "colour")",
      R"(scenes/Bad.json: /objects/0/transform/postion: unknown key "postion" in a transform)",
      R"(scenes/Bad.json: /objects/0/components/0/sped: LoaderProbe has no field "sped")"}},
    {"unknown component type and missing type",
     {{"scenes/Bad.json",
       R"({ "objects": [ { "name": "A", "components": [ { "type": "NoSuchThing" }, { "count": 1 } ] } ] })"}},
     {R"(scenes/Bad.json: /objects/0/components/0/type: unknown component type "NoSuchThing")",
      R"(scenes/Bad.json: /objects/0/components/1: a component needs "type")"}},
    {"wrong types, each named with what was found",
     {{"scenes/Bad.json",
       comp(R"("speed": "fast", "count": 2.5, "flag": 1, "offset": [1, 2], "tint": [0, 0, 255],
        "numbers": [1, "two", 3], "row": { "count": 1, "size": 2 }, "label": 3)")}},
     {R"(scenes/Bad.json: /objects/0/components/0/speed: expected float, got string "fast")",
      "scenes/Bad.json: /objects/0/components/0/count: expected int, got float 2.5",
      "scenes/Bad.json: /objects/0/components/0/flag: expected bool, got int 1",
      "scenes/Bad.json: /objects/0/components/0/offset: expected vec3 [x, y, z], got array of 2",
      "scenes/Bad.json: /objects/0/components/0/tint: colour components are 0..1, got 255",
      R"(scenes/Bad.json: /objects/0/components/0/numbers/1: expected int, got string "two")",
      R"(scenes/Bad.json: /objects/0/components/0/row/size: LoaderRow has no field "size")",
      "scenes/Bad.json: /objects/0/components/0/label: expected string, got int 3"}},
    {"numbers too large for their type, nested or not",
     {{"scenes/Bad.json",
       comp(R"("speed": 1e300, "count": 1e12, "offset": [0, -1e39, 0], "numbers": [1, 18446744073709551615],
        "row": { "count": 4294967299 })")}},
     {"scenes/Bad.json: /objects/0/components/0/speed: expected float, got float 1e+300",
      "scenes/Bad.json: /objects/0/components/0/count: int out of range: 1000000000000.0",
      "scenes/Bad.json: /objects/0/components/0/offset: expected vec3 [x, y, z], got array of 3",
      "scenes/Bad.json: /objects/0/components/0/numbers/1: int out of range: 18446744073709551615",
      "scenes/Bad.json: /objects/0/components/0/row/count: int out of range: 4294967299"}},
    {"a number beyond a double",
     {{"scenes/Bad.json", comp(R"("speed": 1e999)")}},
     {"scenes/Bad.json: malformed JSON: "}},
    {"object fields out of range",
     {{"scenes/Bad.json", R"({ "objects": [ { "name": "A/B", "layer": 40, "active": "yes" } ] })"}},
     {R"(scenes/Bad.json: /objects/0/name: a name is not empty and has no '/', got "A/B")",
      "scenes/Bad.json: /objects/0/layer: layers are 0..31, got 40",
      R"(scenes/Bad.json: /objects/0/active: expected bool, got string "yes")"}},
    {"missing references of every kind",
     {{"scenes/Bad.json", R"({ "objects": [ { "name": "A", "components": [ { "type": "LoaderProbe",
        "target": "/Nowhere", "peer": "/A", "sound": "nope", "spawn": "Nope", "row": { "spot": "/A/Gone" },
        "targets": ["A"] } ] } ] })"}},
     {"scenes/Bad.json: /objects/0/components/0/target: no object at /Nowhere",
      "scenes/Bad.json: /objects/0/components/0/peer: no LoaderTarget component on /A",
      R"(scenes/Bad.json: /objects/0/components/0/sound: no loader-sound asset named "nope")",
      R"(scenes/Bad.json: /objects/0/components/0/spawn: no template named "Nope")",
      "scenes/Bad.json: /objects/0/components/0/row/spot: no object at /A/Gone",
      R"(scenes/Bad.json: /objects/0/components/0/targets/0: expected an object path like "/Root/Child", got "A")"}},
    {"bad event calls",
     {{"scenes/Bad.json", R"({ "objects": [ { "name": "T", "components": [ { "type": "LoaderTarget" } ] },
        { "name": "A", "components": [ { "type": "LoaderProbe", "on_use": [
          { "target": "/T", "component": "LoaderTarget", "op": "Kick" },
          { "target": "/T", "component": "LoaderTarget", "op": "Hit", "arg": "x" },
          { "target": "/T", "component": "LoaderTarget", "op": "Ping", "arg": 1 },
          { "target": "/A", "component": "LoaderTarget", "op": "Ping" },
          { "target": "/T", "component": "Nobody", "op": "Ping", "when": 1 },
          { "target": "/T", "op": "Ping" } ] } ] } ] })"}},
     {R"(scenes/Bad.json: /objects/1/components/0/on_use/0/op: LoaderTarget has no operation or routine named "Kick")",
      R"(scenes/Bad.json: /objects/1/components/0/on_use/1/arg: expected int, got string "x")",
      R"(scenes/Bad.json: /objects/1/components/0/on_use/2: operation "Ping" takes no argument, got int 1)",
      "scenes/Bad.json: /objects/1/components/0/on_use/3/target: no LoaderTarget component on /A",
      R"(scenes/Bad.json: /objects/1/components/0/on_use/4/when: unknown key "when" in a call)",
      R"(scenes/Bad.json: /objects/1/components/0/on_use/4/component: unknown component type "Nobody")",
      R"(scenes/Bad.json: /objects/1/components/0/on_use/5: a call needs "component")"}},
    {"ambiguous path",
     {{"scenes/Bad.json", R"({ "objects": [ { "name": "Twin" }, { "name": "Twin" },
        { "name": "P", "children": [ { "name": "C" }, { "name": "C" } ] },
        { "name": "A", "components": [ { "type": "LoaderProbe", "target": "/Twin", "row": { "spot": "/P/C" } } ] } ] })"}},
     {R"(scenes/Bad.json: /objects/3/components/0/target: path "/Twin" is ambiguous: 2 objects named "Twin" under the scene root)",
      R"(scenes/Bad.json: /objects/3/components/0/row/spot: path "/P/C" is ambiguous: 2 objects named "C" under /P)"}},
    {"missing include and unsafe include",
     {{"scenes/Bad.json", R"({ "include": ["Missing.json", "../secret.json", 3], "objects": [] })"}},
     {R"(scenes/Bad.json: /include/0: no file "Missing.json" in data/scenes)",
      R"(scenes/Bad.json: /include/1: include paths are relative to data/scenes and stay inside it, got "../secret.json")",
      "scenes/Bad.json: /include/2: expected a file name, got int 3"}},
    {"include cycle",
     {{"scenes/Bad.json", R"({ "include": ["A.json"], "objects": [] })"},
      {"scenes/A.json", R"({ "include": ["Bad.json"], "objects": [ { "name": "InA" } ] })"}},
     {"scenes/A.json: /include/0: include cycle: scenes/Bad.json -> scenes/A.json -> scenes/Bad.json"}},
    {"errors inside an included file name that file",
     {{"scenes/Bad.json", R"({ "include": ["Part.json"], "objects": [] })"},
      {"scenes/Part.json",
       R"({ "objects": [ { "name": "P", "components": [ { "type": "LoaderProbe", "count": true } ] } ] })"}},
     {"scenes/Part.json: /objects/0/components/0/count: expected int, got bool true"}},
    {"missing template file",
     {{"scenes/Bad.json", R"({ "objects": [ { "template": "Ghost" } ] })"}},
     {R"(scenes/Bad.json: /objects/0/template: no template named "Ghost")"}},
    {"template instantiating itself, directly and through another",
     {{"scenes/Bad.json", R"({ "objects": [ { "template": "Self" }, { "template": "Loop" } ] })"},
      {"templates/Self.json",
       R"({ "objects": [ { "name": "S", "children": [ { "template": "Self" } ] } ] })"},
      {"templates/Loop.json",
       R"({ "objects": [ { "name": "L", "children": [ { "template": "Loop2" } ] } ] })"},
      {"templates/Loop2.json",
       R"({ "objects": [ { "name": "L2", "children": [ { "template": "Loop" } ] } ] })"}},
     {R"(templates/Self.json: /objects/0/children/0/template: template "Self" instantiates itself (Self -> Self))",
      R"(templates/Loop2.json: /objects/0/children/0/template: template "Loop" instantiates itself (Loop -> Loop2 -> Loop))"}},
    {"template including itself",
     {{"scenes/Bad.json", R"({ "objects": [ { "template": "Inc" } ] })"},
      {"templates/Inc.json", R"({ "include": ["Inc.json"], "objects": [ { "name": "I" } ] })"}},
     {"templates/Inc.json: /include/0: include cycle: templates/Inc.json -> templates/Inc.json"}},
    {"template with two roots",
     {{"scenes/Bad.json", R"({ "objects": [ { "template": "Two" } ] })"},
      {"templates/Two.json", R"({ "objects": [ { "name": "A" }, { "name": "B" } ] })"}},
     {"templates/Two.json: /objects: a template holds exactly one root object, found 2"}},
    {"errors inside a template name the template file; its paths cannot leave it",
     {{"scenes/Bad.json",
       R"({ "objects": [ { "name": "Sun" }, { "template": "Reach" }, { "template": "Reach" } ] })"},
      {"templates/Reach.json",
       R"({ "objects": [ { "name": "R", "components": [ { "type": "LoaderProbe", "target": "/Sun", "count": "x" } ] } ] })"}},
     {"templates/Reach.json: /objects/0/components/0/target: no object at /Sun",
      R"(templates/Reach.json: /objects/0/components/0/count: expected int, got string "x")"}},
    {"bad overrides on an instance, and set on a plain object",
     {{"scenes/Bad.json", R"({ "objects": [
        { "template": "Crate", "set": { "LoaderProbe": { "count": 1 }, "Lid:LoaderProbe": { "cunt": 1 },
          "Hinge:LoaderTarget": {}, "Lid:Nothing": {} } },
        { "name": "Plain", "set": {} } ] })"},
      {"templates/Crate.json", kCrateTemplate}},
     {R"(scenes/Bad.json: /objects/0/set/LoaderProbe: no LoaderProbe component on the instance's root)",
      R"(scenes/Bad.json: /objects/0/set/Lid:LoaderProbe/cunt: LoaderProbe has no field "cunt")",
      R"(scenes/Bad.json: /objects/0/set/Hinge:LoaderTarget: the instance has no object "Hinge")",
      R"(scenes/Bad.json: /objects/0/set/Lid:Nothing: unknown component type "Nothing")",
      R"(scenes/Bad.json: /objects/1/set: "set" is only for template instances)"}},
};

TEST_F(SceneLoaderTest, BadInputIsReportedInFullAndTheCurrentSceneStays) {
  for (const BadCase& c : kBadCases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for the whole test, not once a case, so each round clears the world itself
    // and no scene carries over to the next.
    World::reset();
    test::TempData data;
    data.write("scenes/Good.json", R"({ "objects": [ { "name": "Keep" } ] })");
    data.write_all(c.files);
    // Made after both writes, because a case's templates have to be on disk when the source
    // registers them.
    JsonSceneSource src(data.dir());
    World& w = World::get();
    w.set_scene_source(&src);
    // Stops the test if it fails: without a current scene there would be nothing for the bad load
    // to leave alone.
    ASSERT_TRUE(w.load_now("Good"));
    // Opened after the good load, so it holds only what the bad one reports.
    test::ErrorLog errors;
    EXPECT_FALSE(w.load_now("Bad"));
    // Every listed message must appear, in whatever order; further messages do not fail the case.
    for (const auto& e : c.errors)
      EXPECT_TRUE(errors.has(e)) << "missing: " << e << "\nlogged:\n" << errors.all();
    // Comes on top of the detailed errors, and tells the reader of the log which scene is still
    // running.
    EXPECT_TRUE(errors.has("load scene \"Bad\" failed; the current scene stays")) << errors.all();
    EXPECT_EQ(w.active_scene_name(), "Good");
    // The count is asserted before roots[0] is read. Exactly one root also shows that nothing from
    // the failed scene, such as objects built before the error, was added beside Keep.
    ASSERT_EQ(w.active_scene().roots.size(), 1u);
    EXPECT_EQ(w.active_scene().roots[0]->name(), "Keep");
  }
}

}  // namespace
}  // namespace mf
