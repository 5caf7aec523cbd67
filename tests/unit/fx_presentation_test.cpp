// Spinners, the follower, the gun finish changer and the night level's light.
#include <gtest/gtest.h>

#include "core_support.h"
#include "engine/render/mesh.h"
#include "presentation/material_changer.h"
#include "presentation/motion.h"
#include "presentation/night_light.h"

namespace mf::test {
namespace {

// The object has turned `degrees` about the local axis since it was made (equal rotations).
::testing::AssertionResult turned(const Ref<GameObject>& o, vec3 axis, float degrees) {
  const quat want = glm::angleAxis(glm::radians(degrees), axis);
  // A quaternion and its negative are the same rotation, so the sign of the dot product is
  // dropped; 1 means equal.
  const float match = std::abs(glm::dot(o->transform().local_rotation(), want));
  // This allows about half a degree of error, enough for the rounding of many small turns.
  if (match > 0.99999f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << o->name() << " is not turned " << degrees << " degrees";
}

// Makes an object named after the component's class, so a failure in turned() says which spinner
// was wrong.
template <class T>
Ref<GameObject> spinner() {
  auto o = GameObject::create(T::kClassName);
  o->template add_component<T>();
  return o;
}

TEST_F(CoreTest, SpinnersPerSecondPerFrameAndWhenTimeStands) {
  struct Case {
    int fps;
    float scale;
  };
  const vec3 y_axis(0, 1, 0), z_axis(0, 0, 1);
  // Two frame rates tell a turn per second from a turn per frame, and scale 0 shows which spinners
  // stop with the game's time.
  for (const Case c : {Case{30, 1}, Case{60, 1}, Case{60, 0}}) {
    engine::World::reset();
    time::set_scale(c.scale);
    auto y = spinner<YRotation>(), rs = spinner<RotationScript>(), tr = spinner<TouchRotation>();
    auto fan = spinner<fanrotateanim>();
    auto circle = GameObject::create("circle");
    circle->add_component<rotatecircle1>()->speed = 0.5f;
    // 15 frames at 30 fps, 30 at 60.
    const int frames = c.fps / 2;  // half a second
    run_frames(frames, 1.0 / c.fps);
    SCOPED_TRACE(::testing::Message() << c.fps << " fps, time scale " << c.scale);
    EXPECT_TRUE(turned(y, y_axis, 10 * c.scale));  // 20 degrees per second at any frame rate
    EXPECT_TRUE(turned(rs, z_axis, 45 * c.scale));
    EXPECT_TRUE(turned(tr, z_axis, 250 * c.scale));
    // Two degrees a frame, whatever the rate: 30 after 15 frames, 60 after 30, and still 60 with
    // the time scale at 0.
    EXPECT_TRUE(turned(fan, z_axis, 2.0f * frames));  // 60 per second at 30 fps, 120 at 60; never held
    // Also a step per frame, but multiplied by the time scale and turning the other way: -7.5
    // degrees after 15 frames, -15 after 30, none at scale 0.
    EXPECT_TRUE(turned(circle, z_axis, -0.5f * c.scale * frames));
  }
  // The time scale is global, so the last case's 0 must not be left behind.
  time::set_scale(1);
}

// A night level's moon stands in for the day's sun while the level plays, and gives it back.
TEST_F(CoreTest, NightLightTurnsTheSunOffWhileItIsOn) {
  auto sun = GameObject::create("Sun")->add_component<Light>();
  auto lamp = GameObject::create("Lamp")->add_component<Light>();
  lamp->type = Light::Point;
  auto night = GameObject::create("Night");
  // Switched off before the moon is put under it, so the level starts out not playing.
  night->set_active(false);
  auto moon = GameObject::create("Moon");
  moon->set_parent(night);
  moon->add_component<Light>()->intensity = 0.4f;
  moon->add_component<NightLight>();
  // Strengths of the directional lights in Light::all(); the lamp is a point light and is left
  // out. The checks count on lights that are off being absent from that list, so a single value
  // tells which of sun and moon is shining.
  const auto suns = [] {
    std::vector<float> out;
    for (const Light* l : Light::all())
      if (l->type == Light::Directional) out.push_back(l->intensity);
    return out;
  };
  EXPECT_EQ(suns(), std::vector<float>{1.0f});
  night->set_active(true);
  EXPECT_EQ(suns(), std::vector<float>{0.4f});
  EXPECT_TRUE(lamp->is_active_and_enabled());  // lamps keep shining
  night->set_active(false);
  EXPECT_EQ(suns(), std::vector<float>{1.0f});
  // Checked as well as the list, since the sun's own component must be switched on again.
  EXPECT_TRUE(sun->enabled());
}

TEST_F(CoreTest, MoveTowardsStopsWithinOneUnitAndFollowsAgain) {
  auto goal = GameObject::create("Goal");
  goal->transform().set_position(vec3(10, 0, 0));
  auto rover = GameObject::create("Rover");
  auto mover = rover->add_component<MoveTowardsScript>();
  mover->target = goal;
  mover->speed = 4;
  run_frames(180);
  EXPECT_TRUE(mover->isReached);
  const float d = glm::distance(rover->transform().position(), goal->transform().position());
  EXPECT_LT(d, 1.0f);
  const vec3 rest = rover->transform().position();
  run_frames(60);
  // Exact equality is intended: a follower that has arrived must not creep even by a rounding
  // error.
  EXPECT_EQ(rover->transform().position(), rest);  // stays
  // The goal is now more than ten units from the resting place, so the follower must drop
  // isReached and set off again.
  goal->transform().set_position(vec3(20, 0, 0));
  run_frames(2);
  EXPECT_FALSE(mover->isReached);
  EXPECT_GT(rover->transform().position().x, rest.x);
  // No target: nothing moves and nothing is logged.
  mover->target = {};
  const vec3 here = rover->transform().position();
  run_frames(5);
  EXPECT_EQ(rover->transform().position(), here);
  EXPECT_TRUE(log_.errors().empty());
}

class FinishTest : public CoreTest {
 protected:
  // The name is what the tests later read to see which finish a part wears.
  static Ref<Material> material(const char* name) {
    auto m = std::make_shared<Material>();
    m->set_name(name);
    return Ref<Material>(m);
  }
  // A gun model with its parts, each with a renderer.
  static Ref<GameObject> gun(const char* name, std::initializer_list<const char*> parts) {
    auto root = GameObject::create(name);
    for (const char* p : parts) GameObject::create(p, root)->add_component<MeshRenderer>();
    return root;
  }
  // The child and its renderer must exist, as neither lookup is checked. The result is unset until
  // something dresses the part.
  static Ref<Material> part(const Ref<GameObject>& g, const char* child) {
    return g->find_child(child)->get_component<MeshRenderer>()->material;
  }
  // "de2" gives "de2 body", "de2 mag" and "de2 parts". The order has to match the fields of
  // Materials, body first.
  MaterialChanger::Materials finish(const char* tag) {
    return {material((std::string(tag) + " body").c_str()), material((std::string(tag) + " mag").c_str()),
            material((std::string(tag) + " parts").c_str())};
  }
};

TEST_F(FinishTest, EachGunTakesTheFinishOfItsIndexAndBadIndexesLeaveItAlone) {
  // The changer finds the models by these exact names, odd spelling included, and its log messages
  // repeat them.
  auto de = gun("Disert Egal 50 CAL", {"MainBody", "RELODER", "MAG", "PART", "PART2", "PART3", "PART4"});
  auto glock = gun("Glock G22", {"MainBody", "RELODER", "MAG", "PART", "PART2", "PART3", "PART4"});
  auto s357 = gun("S & W 357", {"MainBody", "Chamber", "PART", "PART2", "PART3", "PART4", "PART5"});
  auto s500 = gun("S & W 500", {"MainBody", "Chamber", "PART", "PART2", "PART3", "PART4", "PART5"});
  auto changer = GameObject::create("Finishes")->add_component<MaterialChanger>();
  changer->DisertEgalMaterials = {finish("de1"), finish("de2")};
  changer->GlockG22Materials = {finish("g1")};
  changer->SAndW357Materials = {finish("s1"), finish("s2"), finish("s3")};
  changer->SAndW500Materials = {finish("w1")};
  // Indexes count from 1, so 2 picks "de2", the second entry of its list.
  changer->DisertEgalTextureIndex = 2;
  changer->GlockG22TexturesIndex = 0;  // outside 1-4
  changer->SAndW357TextureIndex = 3;
  changer->SAndW500TextureIndex = 5;  // outside 1-4
  // Three frames rather than one, so that a message repeated each frame would be counted three
  // times.
  run_frames(3);
  EXPECT_EQ(part(de, "MainBody")->name(), "de2 body");
  EXPECT_EQ(part(de, "MAG")->name(), "de2 mag");
  EXPECT_EQ(part(de, "RELODER")->name(), "de2 mag");
  EXPECT_EQ(part(de, "PART4")->name(), "de2 parts");
  EXPECT_EQ(part(s357, "Chamber")->name(), "s3 mag");  // a revolver's chamber takes the magazine slot
  EXPECT_EQ(part(s357, "PART5")->name(), "s3 parts");
  // These parts were made without a material, so unset means that the changer did not touch them.
  EXPECT_FALSE(part(glock, "MainBody").is_set());
  EXPECT_FALSE(part(s500, "Chamber").is_set());
  EXPECT_EQ(log_.count("\"Glock G22\" finish 0"), 1);  // logged once over three frames
  EXPECT_EQ(log_.count("\"S & W 500\" finish 5"), 1);
  // A list shorter than the index: the gun stays as it is, logged once.
  changer->DisertEgalTextureIndex = 4;
  run_frames(3);
  EXPECT_EQ(part(de, "MainBody")->name(), "de2 body");
  EXPECT_EQ(log_.count("\"Disert Egal 50 CAL\" finish 4 but the list has 2"), 1);
}

TEST_F(FinishTest, AGunModelMissingByNameIsLoggedOnceAtStart) {
  auto s357 = gun("S & W 357", {"MainBody", "Chamber", "PART", "PART2", "PART3", "PART4", "PART5"});
  auto changer = GameObject::create("Finishes")->add_component<MaterialChanger>();
  // No index is set here; the first finish expected at the end comes from the changer's default.
  changer->SAndW357Materials = {finish("s1")};
  run_frames(5);
  EXPECT_EQ(log_.count("no gun model named \"Disert Egal 50 CAL\""), 1);
  EXPECT_EQ(log_.count("no gun model named \"Glock G22\""), 1);
  // The shorter text matches the message for any gun, so 3 also proves that the model that exists
  // was not reported.
  EXPECT_EQ(log_.count("no gun model named"), 3);
  EXPECT_EQ(part(s357, "MainBody")->name(), "s1 body");  // the one that exists is still dressed
}

TEST_F(FinishTest, AHandgunModelFileWearsTheFinishOnItsNamedPartsOverItsOwnTextures) {
  auto glock = GameObject::create("Glock G22");
  auto r = glock->add_component<MeshRenderer>();
  // One model file on the root instead of a child for each part, so the changer has to go by the
  // names of the materials inside the file.
  r->mesh = "glock.glb";
  auto changer = GameObject::create("Finishes")->add_component<MaterialChanger>();
  changer->GlockG22Materials = {finish("g1"), finish("g2")};
  // Entry 1 is the second finish, the one that index 2 selects. Its colour is looked for on the
  // body below.
  changer->GlockG22Materials[1].MainBody->color = Color{0.9f, 0.7f, 0.2f, 1};
  changer->GlockG22TexturesIndex = 2;
  run_frames(2);
  // Each pair holds a material name inside the model file and the name of the finish material
  // expected over it.
  const char* const slots[][2] = {{"Body", "g2 body"}, {"Mag", "g2 mag"}, {"Parts", "g2 parts"}};
  auto check = [&](const char* const(*want)[2]) {
    for (int k = 0; k < 3; ++k) {
      const Material* own = r->own_part_material(want[k][0]);
      ASSERT_NE(own, nullptr) << want[k][0];
      int dressed = 0;
      for (std::size_t i = 0; i < r->model().parts.size(); ++i) {
        // Several parts may share one material, so every part is compared by pointer with the
        // model's own material of that name.
        if (r->model().parts[i].material.get() != own) continue;
        const Material* worn = r->part_material(i);
        ASSERT_NE(worn, nullptr);
        // What is worn mixes the two: name and colour come from the finish, the base texture from
        // the model.
        EXPECT_EQ(worn->name(), want[k][1]);
        EXPECT_EQ(worn->maps.base, own->maps.base);  // the texture stays; the colour is the finish's
        ++dressed;
      }
      // Without this, a name that matched no part would skip all the checks above and pass.
      EXPECT_GT(dressed, 0) << want[k][0];
    }
  };
  check(slots);
  for (std::size_t i = 0; i < r->model().parts.size(); ++i) {
    if (r->model().parts[i].material.get() != r->own_part_material("Body")) continue;
    EXPECT_FLOAT_EQ(r->part_material(i)->color.r, 0.9f);
    EXPECT_FLOAT_EQ(r->part_material(i)->color.b, 0.2f);
  }
  EXPECT_EQ(log_.count("MaterialChanger: \"Glock G22\" model"), 0);
  // Changed while running: one frame must swap all three slots, and the base textures must again
  // be the model's own, not leftovers of the finish before.
  changer->GlockG22TexturesIndex = 1;
  run_frames(1);
  const char* const first[][2] = {{"Body", "g1 body"}, {"Mag", "g1 mag"}, {"Parts", "g1 parts"}};
  check(first);
}

TEST_F(FinishTest, AHandgunModelWithoutTheNamedPartsIsLoggedAndLeftAsItIs) {
  auto s500 = GameObject::create("S & W 500");
  auto r = s500->add_component<MeshRenderer>();
  // Another gun's file, which has no material called "Body" to put the finish on.
  r->mesh = "carbine.glb";
  auto changer = GameObject::create("Finishes")->add_component<MaterialChanger>();
  changer->SAndW500Materials = {finish("w1")};
  run_frames(3);
  EXPECT_EQ(log_.count("\"S & W 500\" model carbine.glb has no part material \"Body\""), 1);
  // Null means that nothing covers the part, so it is drawn with the model's own material.
  for (std::size_t i = 0; i < r->model().parts.size(); ++i) EXPECT_EQ(r->part_material(i), nullptr);
}

}  // namespace
}  // namespace mf::test
