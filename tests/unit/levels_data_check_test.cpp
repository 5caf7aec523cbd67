// The level data check: the shipped mission scene passes it for every level the picker offers, and
// a level whose enemy total or lists do not fit is named with the list that is wrong.
#include <gtest/gtest.h>

#include "combat/cannon_fire.h"
#include "combat/melee.h"
#include "combat/pickups.h"
#include "combat/special/flare_gun.h"
#include "combat/special/ray_gun.h"
#include "combat/triggers.h"
#include "core_support.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/settings.h"
#include "engine/render/mesh.h"
#include "engine/scene/json_scene_source.h"
#include "engine/ui/ui_engine.h"
#include "levels/active_enemy_at_a_time.h"
#include "levels/drone_view.h"
#include "levels/enemy_prefab_script.h"
#include "levels/level10_script.h"
#include "levels/levels_wise_objects_activation.h"
#include "levels/save_script.h"
#include "levels/timer_script.h"
#include "mission/game_manager.h"
#include "mission/level_check.h"
#include "platform/kit/drone_rig.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/firearm.h"
#include "platform/kit/sliding_door.h"
#include "presentation/drone_adapters.h"
#include "store/level_traits.h"

namespace mf::test {
namespace {

// Ends every message with a newline, so an empty list gives "" and a comparison with "" means no
// problems. When a comparison fails, the test output shows the full messages.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Runs against the shipped data, unlike the LevelCheck fixture below, which builds its levels by
// hand.
class ShippedLevels : public CoreTest {};

TEST_F(ShippedLevels, MissionSceneFitsEveryLevel) {
  render::load_assets(MF_DATA_DIR);
  engine::settings::load(std::string(MF_DATA_DIR) + "/settings.json");
  engine::ui::init();
  engine::audio::init();
  engine::JsonSceneSource shipped(MF_DATA_DIR);
  world().set_scene_source(&shipped);
  ASSERT_TRUE(world().load_now("Industry"));
  auto manager = GameObject::find("/Mission/Manager");
  ASSERT_TRUE(manager);
  auto gm = manager->get_component<GameManager>();
  // The rolling lists and the shown objects sit on the same object as the manager. The check takes
  // them as plain pointers, and the objects may be null, as the fixture below passes them.
  auto roll = manager->get_component<ActiveEnemyAtATime>();
  auto objects = manager->get_component<LevelsWiseObjectsActivation>();
  ASSERT_TRUE(gm && roll && objects);
  // Any message here means that the shipped scene and the level lists or traits no longer agree;
  // the text names the level and the entry.
  EXPECT_EQ(joined(levels::check_levels(*gm, roll.get(), objects.get())), "");
  EXPECT_EQ(joined(levels::check_placements(*gm)), "");
  // Spot checks that the count sees what each kind of mission fields.
  EXPECT_EQ(levels::enemies_that_can_die(0, *gm, roll.get(), objects.get()), 5);   // revealed by the opening
  EXPECT_EQ(levels::enemies_that_can_die(6, *gm, roll.get(), objects.get()), 5);   // creatures
  EXPECT_EQ(levels::enemies_that_can_die(8, *gm, roll.get(), objects.get()), 6);   // drones
  EXPECT_EQ(levels::enemies_that_can_die(19, *gm, roll.get(), objects.get()), 6);  // all three kinds
  // The world was given the address of a local source, so it is detached before that source goes
  // out of scope.
  world().set_scene_source(nullptr);
}

class LevelCheck : public CoreTest {
 protected:
  // Builds the smallest set of levels that passes the check: full lists, an exit, the parts the
  // traits call for and no enemies. A test then breaks one thing and expects just the messages for
  // it. A new rule in the check needs its part added here, or the tests that expect "" fail.
  void SetUp() override {
    CoreTest::SetUp();
    gm_ = GameObject::create("Manager")->add_component<GameManager>();
    roll_ = gm_->object().add_component<ActiveEnemyAtATime>();
    for (int i = 0; i < levels::kPlayableLevels; ++i) {
      auto root = GameObject::create(str("Level ", i));
      // Made before the scripts below, so that it is the root's first child; the check looks for
      // the exit zone in that child.
      GameObject::create("Exit Way", root)->add_component<SaveScript>();
      gm_->Levels.push_back(root);
      // The level root doubles as the spawn of the player and both friends. It stays at the
      // origin, inside the walls placed below.
      gm_->PlayerPosition.push_back(root);
      gm_->Friend1Position.push_back(root);
      gm_->Friend2Position.push_back(root);
      // A total of zero agrees with the empty rolling list added below, so no level starts with a
      // mismatch.
      gm_->NoOfEnemies.push_back(0);
      gm_->ObjectivesText.push_back("go");
      roll_->enemiesAllLevels.emplace_back();
      hold_what_the_traits_call_for(i, root);
    }
    // The mission area's edges, round the spawns at the origin.
    for (const vec3 at : {vec3(-10, 0, 0), vec3(10, 0, 0), vec3(0, 0, -10), vec3(0, 0, 10)}) {
      // Four walls, 10 away from the origin on either side along x and z, enclose the spawns. A
      // spawn at x = 30 falls outside them.
      auto wall = GameObject::create("Ridge");
      wall->transform().set_position(at);
      wall->add_component<BoundaryCollider>()->Boundary = wall;
    }
  }
  // Under an inactive child, so none of them starts.
  static void hold_what_the_traits_call_for(int level, const Ref<GameObject>& root) {
    // Takes the root as an argument rather than reading it from Levels, so that a test can hang
    // the same parts under a replacement root or under an object shown for the level.
    const LevelTraits& t = level_traits(level);
    auto scripts = GameObject::create("Scripts", root);
    scripts->set_active(false);
    if (t.countdown) scripts->add_component<TimerScript>();
    if (t.mountedGunWave) scripts->add_component<EnemyPrefabScript>();
    if (t.timedWave) scripts->add_component<Level10Script>();
    if (t.briefcaseFlare) scripts->add_component<BreifcaseScript>();
    if (t.doors) scripts->add_component<HoriDoorManager>();
    if (t.stalker) {
      auto e = scripts->add_component<EnemiesScript>();
      // Both references have to be set, as the check reports an EnemiesScript with either of them
      // missing.
      e->painObj = scripts->add_component<Image>();
      e->target = scripts;
    }
    if (t.rayGun) {
      // An empty prefab is enough, because the check asks whether the effect is set and not what
      // it holds. The trigger goes with it, as a ray gun without one is reported too.
      scripts->add_component<RayGun>()->projectileEffect = Ref<Prefab>(std::make_shared<Prefab>());
      scripts->add_component<RayGunTrigger>();
    }
    if (t.cannon) {
      // The cannon needs its range, muzzle and shell wired together; the scripts object itself
      // stands in as the muzzle.
      auto range = scripts->add_component<CannonScript>();
      auto fire = scripts->add_component<CannonFire>();
      fire->range = range;
      fire->muzzle = scripts;
      fire->shell = Ref<Prefab>(std::make_shared<Prefab>());
    }
    if (t.droneView) {
      auto v = scripts->add_component<DroneView>();
      v->view = GameObject::create("View", scripts);
      v->view->add_component<DroneCamera>();
      v->drone = scripts->add_component<DroneRig>();
      // A drone without its propellers is reported, so the two are added together.
      scripts->add_component<DronePropelers>();
      v->button = scripts;
    }
    if (t.climbDoor) {
      scripts->add_component<VertDoorManager>()->door1 = scripts->add_component<SlidingDoor>();
      scripts->add_component<EdgeClimbTriggerActivate>()->triggerToActivate =
          scripts->add_component<BoxCollider>();
    }
  }
  // An enemy under the level's root, in its rolling list.
  Ref<GameObject> enemy(int level, const char* tag, bool active) {
    // The enemy is reachable both through the level's root and through the rolling list, and the
    // check must count it once: four calls make a total of 4, not 8.
    auto e = GameObject::create("Enemy", gm_->Levels[static_cast<std::size_t>(level)]);
    e->set_tag(tag);
    e->add_component<EnemyHealth>();
    e->set_active(active);
    roll_->enemiesAllLevels[static_cast<std::size_t>(level)].enemieslvls.push_back(e);
    return e;
  }
  // No shown objects are passed, so what a level holds is looked for under its root. Tests that
  // need shown objects call check_levels themselves.
  std::vector<std::string> check() { return levels::check_levels(*gm_, roll_.get(), nullptr); }
  Ref<GameManager> gm_;
  Ref<ActiveEnemyAtATime> roll_;
};

TEST_F(LevelCheck, EnemyTotalMustMatchTheEnemiesThatCanDie) {
  // Tags alternate between Robot and Creature, and both count. The first three are active and the
  // fourth waits inactive, which is the pattern the rolling list requires; the waiting one still
  // counts towards the total.
  for (int i = 0; i < 4; ++i) enemy(2, i % 2 ? "Creature" : "Robot", i < 3);
  gm_->NoOfEnemies[2] = 4;
  EXPECT_EQ(joined(check()), "");

  // An untagged body or one without a damage receiver never counts.
  auto prop = GameObject::create("Crate", gm_->Levels[2]);
  // The crate has the health component but no tag, and the statue has the tag but no health.
  // Either lack keeps an object out of the count.
  prop->add_component<EnemyHealth>();
  GameObject::create("Statue", gm_->Levels[2])->set_tag("Robot");
  EXPECT_EQ(joined(check()), "");

  // One wrong total breaks two rules: the list of 4 is shorter than 5, and 4 enemies that can die
  // are not 5.
  gm_->NoOfEnemies[2] = 5;
  EXPECT_EQ(joined(check()),
            "level 2: enemiesAllLevels[2].enemieslvls has 4 entries, fewer than NoOfEnemies[2] = 5\n"
            "level 2: NoOfEnemies[2] is 5 but 4 enemies can die there\n");

  // An enemy standing on the level outside the list counts too; one under an inactive group does not.
  gm_->NoOfEnemies[2] = 4;
  // The guard makes 4 listed + 1 standing = 5. The list itself draws no message, since its 4
  // entries are not fewer than the total of 4.
  auto extra = GameObject::create("Guard", gm_->Levels[2]);
  extra->set_tag("Robot");
  extra->add_component<EnemyHealth>();
  auto held = GameObject::create("Held", gm_->Levels[2]);
  // The sleeper is active itself, but its parent is not, so it is left out of the count.
  held->set_active(false);
  auto inside = GameObject::create("Sleeper", held);
  inside->set_tag("Robot");
  inside->add_component<EnemyHealth>();
  EXPECT_EQ(joined(check()), "level 2: NoOfEnemies[2] is 4 but 5 enemies can die there\n");
}

TEST_F(LevelCheck, RollingListStartsWithThreeUp) {
  // The order matters: positions 0 to 2 must be active and position 3 must wait. Here 1 is
  // inactive and 3 is active, so both are reported, while 0 and 2 are right.
  enemy(7, "Robot", true);
  enemy(7, "Robot", false);
  enemy(7, "Robot", true);
  enemy(7, "Robot", true);
  // Matches the four enemies made above, so no message about the total joins the two about the
  // order.
  gm_->NoOfEnemies[7] = 4;
  const auto lines = check();
  // Stops the test on a wrong count, because the lines are read by index next.
  ASSERT_EQ(lines.size(), 2u) << joined(lines);
  EXPECT_EQ(lines[0],
            "level 7: enemiesAllLevels[7].enemieslvls[1] (/Level 7/Enemy) is inactive at start; "
            "the first three start active, the rest wait");
  EXPECT_EQ(lines[1],
            "level 7: enemiesAllLevels[7].enemieslvls[3] (/Level 7/Enemy) is active at start; "
            "the first three start active, the rest wait");
}

TEST_F(LevelCheck, ShortOrUnsetListsNameTheListAndTheLevels) {
  // A list that is too short gives one message with the range of levels it leaves out, not one for
  // each level: 10 entries leave out 10 to 19. An entry that is there but unset is named by its
  // level.
  gm_->ObjectivesText.resize(10);
  gm_->Friend2Position[13] = {};
  roll_->enemiesAllLevels.resize(12);
  EXPECT_EQ(joined(check()),
            "ObjectivesText has 10 entries; levels 10 to 19 have none\n"
            "level 13: Friend2Position[13] is not set\n"
            "enemiesAllLevels has 12 entries; levels 12 to 19 have none\n");
  // The wave levels bring their own enemies: their totals are not counted from the scene.
  gm_->NoOfEnemies[4] = 18;
  // Levels 4 and 9 have empty rolling lists here, so totals of 18 and 4 would be reported on other
  // levels. The count staying at the three messages above shows that they are exempt.
  gm_->NoOfEnemies[9] = 4;
  EXPECT_EQ(check().size(), 3u);
}

TEST_F(LevelCheck, EachLevelHoldsWhatItsTraitsCallFor) {
  EXPECT_EQ(joined(check()), "");
  // The messages for a level whose root holds none of the parts its traits call for, in the order
  // the check gives them. A missing RayGun is reported by itself, without a second message about
  // its trigger. A change to a level's traits has to be carried over to this table.
  const struct {
    int level;
    const char* expected;
  } cases[] = {
      {18, "level 18: Levels[18] (/Bare 18) holds no TimerScript, and the level starts a countdown\n"},
      {4, "level 4: Levels[4] (/Bare 4) holds no EnemyPrefabScript, and the level is the mounted-gun wave\n"},
      {3,
       "level 3: Levels[3] (/Bare 3) holds no BreifcaseScript, and the level is won with the briefcase\n"
       "level 3: Levels[3] (/Bare 3) holds no HoriDoorManager, and the level holds its exit behind doors\n"},
      {9,
       "level 9: Levels[9] (/Bare 9) holds no Level10Script, and the level is the timed wave\n"
       "level 9: Levels[9] (/Bare 9) holds no HoriDoorManager, and the level holds its exit behind doors\n"},
      {2, "level 2: Levels[2] (/Bare 2) holds no RayGun, and the level offers the ray gun\n"},
      {6,
       "level 6: Levels[6] (/Bare 6) holds no EnemiesScript, and the level has a stalker among its "
       "creatures\n"},
      {16, "level 16: Levels[16] (/Bare 16) holds no CannonScript, and the level has a cannon\n"},
      {11, "level 11: Levels[11] (/Bare 11) holds no DroneView, and the level has a scout drone to fly\n"},
      {12,
       "level 12: Levels[12] (/Bare 12) holds no VertDoorManager, and the level has a rising door\n"
       "level 12: Levels[12] (/Bare 12) holds no EdgeClimbTriggerActivate, and the level switches its door "
       "on with a climb\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const auto at = static_cast<std::size_t>(c.level);
    const Ref<GameObject> kept = gm_->Levels[at];
    gm_->Levels[at] = GameObject::create(str("Bare ", c.level));
    // The bare root keeps its exit, so the messages are about the missing parts alone.
    GameObject::create("Exit Way", gm_->Levels[at])->add_component<SaveScript>();
    EXPECT_EQ(joined(check()), c.expected);
    // Among the objects shown for the level is as good as under its root.
    LevelsWiseObjectsActivation objects;
    // Sized for every level although one entry is filled; the unset entries of the other levels
    // draw no message.
    objects.lvlsObjLvlWise.resize(levels::kPlayableLevels);
    objects.lvlsObjLvlWise[at] = GameObject::create("Shown");
    // The parts hang under the shown object while the root stays bare, so a clean result proves
    // that the check looks in both places.
    hold_what_the_traits_call_for(c.level, objects.lvlsObjLvlWise[at]);
    EXPECT_EQ(joined(levels::check_levels(*gm_, roll_.get(), &objects)), "");
    // Put back so that the next case starts from complete levels; otherwise this level's messages
    // would turn up in it.
    gm_->Levels[at] = kept;
  }
}

TEST_F(LevelCheck, AModelFileThatIsNotThereIsNamed) {
  render::set_model_dir(std::string(MF_DATA_DIR) + "/models");
  auto held = GameObject::create("Crate", gm_->Levels[5]);
  // The renderer sits on an inactive object and is still checked, so a model that is shown later
  // in the level is covered as well.
  held->set_active(false);
  auto r = held->add_component<MeshRenderer>();
  r->mesh = "no_such_crate.glb";
  EXPECT_EQ(
      joined(check()),
      "level 5: MeshRenderer on /Level 5/Crate names the model \"no_such_crate.glb\", which is not there\n");
  // With another name on the same object the message goes away, so it was the name that caused it.
  r->mesh = "box";
  EXPECT_EQ(joined(check()), "");
}

TEST_F(LevelCheck, FirstChildIsTheWayToTheExit) {
  // A spawn marker put first: the win would show it instead of the exit.
  auto root = GameObject::create("Level 12b");
  // Made first and so the root's first child, which pushes the exit into second place.
  auto spawn = GameObject::create("Player Spawn", root);
  auto way = GameObject::create("Exit Way", root);
  auto zone = GameObject::create("Exit Zone", way);
  zone->add_component<SaveScript>();
  // The exit zone is a grandchild of the root and inactive, yet it has to be found once its parent
  // comes first.
  zone->set_active(false);  // shown later by the level's own objective
  // Level 12 calls for parts of its own. Without them their messages would mix with the one about
  // the exit.
  hold_what_the_traits_call_for(12, root);
  gm_->Levels[12] = root;
  gm_->Levels[14] = GameObject::create("Empty 14");
  EXPECT_EQ(joined(check()),
            "level 12: the first child of Levels[12] (/Level 12b) holds no exit zone (SaveScript); the win "
            "shows that child as the way out\n"
            "level 14: the first child of Levels[14] (/Empty 14) holds no exit zone (SaveScript); the win "
            "shows that child as the way out\n");
  // Moving the spawn under the way out makes that the first child, so level 12 passes and the
  // message for level 14 remains.
  spawn->set_parent(way);
  EXPECT_EQ(joined(check()),
            "level 14: the first child of Levels[14] (/Empty 14) holds no exit zone "
            "(SaveScript); the win shows that child as the way out\n");
}

TEST_F(LevelCheck, PlacedPartsNeedWhatTheyWorkWith) {
  auto level = gm_->Levels[13];
  // These parts are placed with nothing wired. The check follows what is actually in the level,
  // not just what the level's traits call for.
  auto stalker = GameObject::create("Stalker", level)->add_component<EnemiesScript>();
  auto gun = GameObject::create("Ray Gun", level)->add_component<RayGun>();
  auto drone = GameObject::create("Drone", level)->add_component<DroneRig>();
  auto climb = GameObject::create("Step", level)->add_component<EdgeClimbTriggerActivate>();
  EXPECT_EQ(joined(check()),
            "level 13: EnemiesScript.painObj on /Level 13/Stalker is not set\n"
            "level 13: EnemiesScript.target on /Level 13/Stalker is not set\n"
            "level 13: RayGun.projectileEffect on /Level 13/Ray Gun is not set\n"
            "level 13: the RayGun on /Level 13/Ray Gun has no RayGunTrigger to fire it\n"
            "level 13: EdgeClimbTriggerActivate.triggerToActivate on /Level 13/Step is not set\n"
            "level 13: the drone /Level 13/Drone has no DronePropelers\n");
  // Removes one of the six messages. The other five are two for the stalker, two for the ray gun
  // and one for the climb step.
  drone->object().add_component<DronePropelers>();
  stalker->object().set_active(false);  // a later enemy still needs its wiring
  EXPECT_EQ(check().size(), 5u);
}

TEST_F(LevelCheck, GunsSwayAndBoundariesEncloseEverySpawn) {
  EXPECT_EQ(joined(levels::check_placements(*gm_)), "");
  auto player = GameObject::create("Player");
  // The manager's Player is how the check reaches the rifle; the flare gun is reached through its
  // pickup.
  gm_->Player = player;
  auto rifle = GameObject::create("Rifle", player);
  rifle->add_component<FirearmComponent>();
  rifle->transform().set_local_position(vec3(0, 0.1f, 0));
  auto stand = GameObject::create("Stand");
  auto pickup = stand->add_component<FlaregunPickup>();
  pickup->gun = GameObject::create("Flare Gun", stand);
  EXPECT_EQ(joined(levels::check_placements(*gm_)),
            "the gun /Player/Rifle has no swayc\n"
            "the gun /Stand/Flare Gun has no swayc\n");
  // The sway sits on the player and not on the rifle. What ties it to a gun is its gun reference.
  auto sway = player->add_component<swayc>();
  sway->gun = rifle;
  auto own = pickup->gun->add_component<swayc>();
  own->gun = pickup->gun;
  // The flare gun must rest where the pickup says it will be held, so its sway takes that position
  // and draws no message.
  own->defaultPosition = pickup->heldPosition;
  EXPECT_EQ(joined(levels::check_placements(*gm_)),
            "the swayc of /Player/Rifle rests at (0, 0, 0), not where the gun is held (0, 0.1, 0)\n");
  // Now agrees with the rifle's local position, which leaves the spawn as the sole problem in the
  // next check.
  sway->defaultPosition = vec3(0, 0.1f, 0);
  // A spawn past the walls.
  gm_->PlayerPosition[7] = GameObject::create("Far Spawn");
  // x = 30 lies beyond the wall at 10. The message gives x and z, leaving out the height.
  gm_->PlayerPosition[7]->transform().set_position(vec3(30, 0, 2));
  EXPECT_EQ(joined(levels::check_placements(*gm_)),
            "level 7: the player spawn (30, 2) is outside the boundary walls\n");
}

TEST_F(LevelCheck, GameLogsEachProblemAtStart) {
  gm_->NoOfEnemies[5] = 2;
  // The checker is handed no references, so the manager and the rolling lists are made available
  // through their shared instances before its first frame.
  GameManager::instance = gm_;
  ActiveEnemyAtATime::instance = roll_;
  auto checker = GameObject::create("Check")->add_component<LevelDataCheck>();
  // One frame starts the checker, which runs the check and logs what it finds.
  world().frame(1.0 / 60);
  // A total of 2 on a level with no enemies breaks two rules: the list has 0 entries, fewer than
  // 2, and 0 enemies can die there. Each is logged once.
  EXPECT_EQ(checker->problems, 2);
  EXPECT_EQ(log_.count("level data: level 5: NoOfEnemies[5] is 2 but 0 enemies can die there"), 1);
  EXPECT_EQ(log_.count("level data: level 5: enemiesAllLevels[5].enemieslvls has 0 entries"), 1);
  // The instances are static and would otherwise still point at this test's objects when the next
  // test runs.
  GameManager::instance.reset();
  ActiveEnemyAtATime::instance.reset();
}

}  // namespace
}  // namespace mf::test
