// The combat templates the campaign places: each builds cleanly, and the alien's zones, gunner and
// the door trigger are wired inside the copy; the fighters' bodies flinch, die by a clip of their
// model and take their zones down with the bones.
#include <gtest/gtest.h>

#include "combat/location_damage.h"
#include "combat/npc_attack.h"
#include "combat/triggers.h"
#include "combat_fixture.h"
#include "engine/render/gltf.h"
#include "engine/render/mesh.h"
#include "engine/scene/json_scene_source.h"
#include "engine/ui/ui_engine.h"
#include "platform/assets.h"
#include "platform/kit/sliding_door.h"
#include "platform/physics.h"

namespace mf::test {
namespace {

class TemplateTest : public CombatTest {
 public:
  void SetUp() override {
    CombatTest::SetUp();
    engine::audio::init();
    engine::ui::init();  // the markers name built-in sprites, as the launch makes them
    render::load_assets(MF_DATA_DIR);
    source_ = std::make_unique<engine::JsonSceneSource>(MF_DATA_DIR);
    engine::World::get().set_scene_source(source_.get());
  }
  void TearDown() override {
    engine::World::get().set_scene_source(nullptr);
    CombatTest::TearDown();
  }
  Ref<GameObject> make(const std::string& name, vec3 at = vec3(0)) {
    auto prefab = assets::get<Prefab>("Combat/" + name);
    EXPECT_TRUE(prefab) << name;
    return prefab ? instantiate(prefab, at, quat(1, 0, 0, 0)) : Ref<GameObject>{};
  }
  std::unique_ptr<engine::JsonSceneSource> source_;
};

TEST_F(TemplateTest, EveryTemplateBuildsWithoutErrors) {
  for (const char* name : {"AlienGunner", "Creature", "Friend", "Drone", "Briefcase", "Hostage", "Radar",
                           "HealthKit", "HoriDoors", "VertDoor", "MountedGun"}) {
    SCOPED_TRACE(name);
    errors.clear();
    auto o = make(name, vec3(0, 0, 30));
    ASSERT_TRUE(o);
    for (const auto& e : errors) {
      // Fighters placed off a navigation mesh say so; nothing else may go wrong.
      EXPECT_NE(e.find("NavAgent"), std::string::npos) << e;
    }
    destroy(o);
    frames(1);
  }
}

TEST_F(TemplateTest, AlienZonesAndGunnerAreWired) {
  LocationDamage::headshotCount = 0;
  auto alien = make("AlienGunner", vec3(0, 0, 6));
  ASSERT_TRUE(alien);
  auto head = alien->find_child("Head")->get_component<LocationDamage>();
  ASSERT_TRUE(head);
  EXPECT_EQ(head->brain.get(), alien->get_component<NpcBrain>().get());
  EXPECT_TRUE(head->headShot);
  auto gun = alien->get_component<NPCAttack>();
  ASSERT_TRUE(gun);
  EXPECT_TRUE(gun->muzzleFlash);
  EXPECT_TRUE(gun->firesnd);
  // A killing shot of the player on the head from 6 units is a head-shot.
  DamageInfo shot;
  shot.amount = 100;
  shot.attacker_position = vec3(0, 1.6f, 0);
  shot.from_player = true;
  ASSERT_TRUE(kit::deliver(*alien->find_child("Head"), shot));
  EXPECT_LE(alien->get_component<EnemyHealth>()->hitPoints, 0);
  EXPECT_EQ(LocationDamage::headshotCount, 1);
}

TEST_F(TemplateTest, DoorTriggerOpensItsTwoDoors) {
  mission.level = 1;
  auto doors = make("HoriDoors");
  ASSERT_TRUE(doors);
  auto trigger = doors->get_component<HoriDoorManager>();
  ASSERT_TRUE(trigger->door1 && trigger->door2);
  trigger->on_trigger_enter(contact_with(player));
  seconds(1.5);
  EXPECT_TRUE(trigger->door1->isOpen);
  EXPECT_TRUE(trigger->door2->isOpen);
}

// ---- bodies

struct BodyCase {
  const char* what;
  const char* name;  // the template
  float stood;       // a height the standing body filled, where the dead one leaves room
};

class BodyTest : public TemplateTest, public ::testing::WithParamInterface<BodyCase> {
 public:
  static Animator& anim(const Ref<GameObject>& o) { return *o->get_component<Animator>(); }
  static void shoot(const Ref<GameObject>& o, float amount) {
    DamageInfo shot;
    shot.amount = amount;
    shot.attacker_position = vec3(0, 1.6f, 0);
    shot.direction = vec3(0, 0, 1);
    shot.from_player = true;
    ASSERT_TRUE(kit::deliver(*o->find_child("Torso"), shot));
  }
  // Where the model's bone is in the world now.
  static vec3 bone(const Ref<GameObject>& o, const char* name) {
    auto r = o->find_child("Body")->get_component<MeshRenderer>();
    const int i = r->model().gltf->node_index(name);
    return vec3(r->transform().world_matrix() * r->pose()->node[static_cast<std::size_t>(i)] *
                vec4(0, 0, 0, 1));
  }
  // Killed by the player after seeded_frames frames on the given seed: the death clip it plays.
  std::string death_clip(uint64_t seed) {
    random::seed(seed);
    auto o = make(GetParam().name, vec3(0, 0, 6));
    frames(5);
    shoot(o, 500);
    frames(20);
    std::string clip = anim(o).playingClip;
    destroy(o);
    frames(1);
    return clip;
  }
};

TEST_P(BodyTest, AHitFlinchesAndGoesBack) {
  auto o = make(GetParam().name, vec3(0, 0, 6));
  frames(5);
  shoot(o, 5);
  frames(3);
  EXPECT_EQ(anim(o).playingClip, "hit");
  EXPECT_GT(o->get_component<EnemyHealth>()->hitPoints, 0);
  seconds(1);
  const std::string after = anim(o).playingState;
  EXPECT_TRUE(after == "Idle" || after == "Walk" || after == "Run") << after;
}

TEST_P(BodyTest, DeathPlaysASeededClipAndTheZonesGoDownWithTheBones) {
  auto o = make(GetParam().name, vec3(0, 0, 6));
  // A collider on the fighter's own object cannot follow a bone: it must not stay standing either.
  auto own = o->add_component<CapsuleCollider>();
  own->radius = 0.3f;
  own->height = 1.8f;
  own->center = vec3(0, 0.9f, 0);
  frames(5);
  const float y = GetParam().stood;
  std::vector<Ref<Collider>> near;
  auto blocked = [&] {
    return physics::raycast(vec3(-3, y, 6), vec3(1, 0, 0), nullptr, 6, physics::mask_of(13)) ||
           physics::raycast(vec3(0, y, 3), vec3(0, 0, 1), nullptr, 6, physics::mask_of(13)) ||
           physics::overlap_sphere(vec3(0, y, 6), 0.15f, near, physics::mask_of(13)) > 0;
  };
  ASSERT_TRUE(blocked()) << "the standing body";
  const quat upright = o->transform().rotation();
  shoot(o, 500);
  frames(12);
  const std::string clip = anim(o).playingClip;
  EXPECT_TRUE(clip == "death_a" || clip == "death_b") << clip;
  seconds(1.4);  // the clip is over; the body is removed at 1.8 s
  ASSERT_TRUE(o.alive());
  EXPECT_EQ(anim(o).playingClip, clip) << "it stays at the last pose";
  EXPECT_FLOAT_EQ(std::abs(glm::dot(o->transform().rotation(), upright)), 1) << "the object itself stands";

  // The head zone lies on the head bone, and a shot from above finds it there.
  auto head = o->find_child("Head");
  const vec3 at = head->transform().position();
  EXPECT_LT(glm::distance(at, bone(o, "head")), 0.3f);
  EXPECT_LT(at.y, 0.6f);
  physics::RaycastHit hit;
  ASSERT_TRUE(physics::raycast(at + vec3(0, 3, 0), vec3(0, -1, 0), &hit, 5, physics::mask_of(13)));
  EXPECT_EQ(hit.collider->object_ref(), head);

  EXPECT_FALSE(blocked()) << "shots and the player pass where the body stood";
  EXPECT_FALSE(own->enabled());
}

TEST_P(BodyTest, TheSameSeedPicksTheSameDeathAndSeedsReachBoth) {
  bool seen_a = false, seen_b = false;
  for (uint64_t seed = 1; seed <= 6; ++seed) {
    const std::string clip = death_clip(seed);
    EXPECT_EQ(death_clip(seed), clip) << seed;
    seen_a |= clip == "death_a";
    seen_b |= clip == "death_b";
  }
  EXPECT_TRUE(seen_a && seen_b);
}

TEST_F(TemplateTest, ACreaturesStrikePlaysItsAttackClip) {
  auto c = make("Creature", vec3(0, 0, 1.5f));
  ASSERT_TRUE(c);
  c->transform().set_euler(vec3(0, 180, 0));
  auto& brain = *c->get_component<NpcBrain>();
  auto& anim = *c->get_component<Animator>();
  bool struck = false;
  for (int i = 0; i < 240 && !struck; ++i) {
    frames(1);
    struck = brain.attacks() > 0;
  }
  ASSERT_TRUE(struck) << "the creature sees the player at arm's length and strikes";
  frames(2);
  EXPECT_EQ(anim.playingClip, "attack");
}

INSTANTIATE_TEST_SUITE_P(Combat, BodyTest,
                         ::testing::Values(BodyCase{"alien", "AlienGunner", 1.2f},
                                           BodyCase{"creature", "Creature", 1.1f}),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

}  // namespace
}  // namespace mf::test
