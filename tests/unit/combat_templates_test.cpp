// The combat templates the campaign places: each builds cleanly, and the alien's zones, gunner and
// the door trigger are wired inside the copy.
#include <gtest/gtest.h>

#include "combat/location_damage.h"
#include "combat/npc_attack.h"
#include "combat/triggers.h"
#include "combat_fixture.h"
#include "engine/render/mesh.h"
#include "engine/scene/json_scene_source.h"
#include "engine/ui/ui_engine.h"
#include "platform/assets.h"
#include "platform/kit/sliding_door.h"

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

}  // namespace
}  // namespace mf::test
