// The mission countdown, the pickups and the objective triggers.
#include <gtest/gtest.h>

#include "combat/pickups.h"
#include "combat/triggers.h"
#include "combat_fixture.h"
#include "levels/timer_script.h"
#include "platform/kit/sliding_door.h"
#include "store/keys.h"
#include "store/level_traits.h"

namespace mf::test {
namespace {

// Checks how the timer, the pickups and the triggers change the mission, the player and the stored
// counts. Most tests call the enter and exit handlers directly with contact_with(body), so nothing
// has to move, and run frames where an effect lands later. The player, controller and mission come
// from the common fixture. For the doors, mission.level and EnemyHealth::enemyCount choose the
// branch and must be set before the call.
class ObjectsTest : public CombatTest {};

// ---- countdown ----

class CountdownTest : public CombatTest {
 public:
  void SetUp() override {
    CombatTest::SetUp();
    auto o = GameObject::create("Timer");
    auto text_obj = GameObject::create("TimeText");
    text_obj->set_active(false);
    text = text_obj->add_component<Text>();
    text->text = "from the scene";
    timer = o->add_component<TimerScript>();
    timer->timeText = text;
    auto beep = std::make_shared<AudioClip>();
    beep->samples.assign(48000 * 5, 0.2f);  // long, so every beep is still sounding when counted
    timer->timerBeep = Ref<AudioClip>(beep);
    ammo = GameObject::create("Ammo");
    controller->ammoDisplay = ammo;
    frames(1);
  }
  Ref<TimerScript> timer;
  Ref<Text> text;
  Ref<GameObject> ammo;
};

// DisplayTime adds one second and then cuts to whole minutes and seconds: 59.5 becomes 60.5 and
// reads 01:00, and 0 reads 00:01. Minutes are neither wrapped into hours nor held to two digits,
// so 5999.5 reads 100:00.
TEST_F(CountdownTest, DisplayAddsASecondAndWritesTheGoalPrefix) {
  EXPECT_EQ(TimerScript::instance.get(), timer.get());
  EXPECT_TRUE(text->object().active_self());
  EXPECT_EQ(text->text, "from the scene");
  struct Case {
    int level;
    float left;
    const char* shown;
  };
  const Case cases[] = {
      {5, 59.5f, "TIME TO KILL ALL ALIENS:   01:00"},  {5, 60.5f, "TIME TO KILL ALL ALIENS:   01:01"},
      {15, 0.4f, "TIME TO KILL ALL ALIENS:   00:01"},  {18, 9.5f, "TIME TO KILL ALL ALIENS:   00:10"},
      {7, 65, "TIME LEFT TO FIND BREIFCASE:   01:06"}, {8, 5999.5f, "DESTORY THE DRONES BEFORE:   100:00"},
      {9, 0, "TIME LEFT TO DIFFUSE BOMB:   00:01"},
  };
  for (const Case& c : cases) {
    mission.level = c.level;
    timer->DisplayTime(c.left);
    EXPECT_EQ(text->text, c.shown) << c.level << " " << c.left;
  }
  // The expected text is the one left by the last row of the table, so moving that row breaks this
  // check.
  mission.level = 0;
  timer->DisplayTime(30);
  EXPECT_EQ(text->text, "TIME LEFT TO DIFFUSE BOMB:   00:01")
      << "a level with no prefix leaves the text alone";
}

// A frame tests the time it begins with and then subtracts. Beginning at exactly 10.0 is silent;
// the second frame begins just under it and starts one voice, the third another. The label reads
// 00:10 because a little under 10, plus the added second, cuts to 10.
TEST_F(CountdownTest, BeepsFromTheFirstFrameBelowTenAndKillsOnceAtZero) {
  mission.level = 5;
  timer->timeRemaining = 10.0f;
  timer->TimerStart();
  frames(1);
  EXPECT_EQ(engine::audio::active_voices(), 0) << "exactly 10.0 s: no beep yet";
  frames(1);
  EXPECT_EQ(engine::audio::active_voices(), 1) << "the first frame that begins below 10 s beeps";
  frames(1);
  EXPECT_EQ(engine::audio::active_voices(), 2) << "and every frame after it";
  EXPECT_EQ(text->text, "TIME TO KILL ALL ALIENS:   00:10");

  // Reaching zero and acting on it take two frames: this one uses up the last 0.01 s, and the next
  // stops the timer, sets the time to exactly 0, hides the ammo display and kills the player.
  timer->timeRemaining = 0.01f;
  frames(1);  // goes to zero or below, still running
  EXPECT_TRUE(timer->timerIsRunning);
  EXPECT_FALSE(controller->dead());
  const int voices = engine::audio::active_voices();
  frames(1);  // finds it at zero
  EXPECT_EQ(engine::audio::active_voices(), voices + 1) << "the last frame beeps too";
  EXPECT_FALSE(timer->timerIsRunning);
  EXPECT_EQ(timer->timeRemaining, 0);
  EXPECT_FALSE(ammo->active_self());
  EXPECT_TRUE(controller->dead());
  // Shown again by hand, so that a second run of the expiry would be seen hiding it.
  ammo->set_active(true);
  frames(5);
  EXPECT_TRUE(ammo->active_self()) << "later frames do nothing";
  EXPECT_EQ(engine::audio::active_voices(), voices + 1);
}

// The kill does not depend on the label. Six frames are enough to use up 0.05 s and to run the
// further frame that finds the time at zero.
TEST_F(CountdownTest, WithoutAPrefixItStillRunsOutAndAStartChangesNothingElse) {
  mission.level = 0;
  timer->timeRemaining = 0.05f;
  timer->TimerStart();
  timer->TimerStart();
  EXPECT_FLOAT_EQ(timer->timeRemaining, 0.05f);
  frames(6);
  EXPECT_TRUE(controller->dead());
  EXPECT_EQ(text->text, "from the scene");
}

// ---- pickups ----

TEST_F(ObjectsTest, BriefcaseIsTakenOnlyByThePlayerAndItsFlagOutlivesIt) {
  auto o = box("Briefcase", vec3(5, 0.5f, 0), vec3(0.6f, 0.4f, 0.2f), true);
  o->add_component<BreifcaseScript>();
  frames(1);
  auto found = BreifcaseScript::instance;
  ASSERT_TRUE(found);
  auto friend_obj = fighter("Friend", vec3(3, 0, 0), "Friend");
  found->on_trigger_enter(contact_with(friend_obj));
  EXPECT_FALSE(found->HaveBriefcase);
  found->on_trigger_enter(contact_with(player));
  // Removal shows after a frame. The local reference still works then but has no scene, and the
  // flag can still be read through the static instance.
  frames(1);
  EXPECT_FALSE(o->scene()) << "the briefcase is gone";
  EXPECT_TRUE(BreifcaseScript::instance->HaveBriefcase);
}

// The kit raises the points to 500 rather than adding to them: 100 and 499 both end at 500. From
// 500 up nothing is healed and the kit is stored instead, so 700 stays 700 and the stored count is
// 1.
TEST_F(ObjectsTest, HealthKitFillsToFiveHundredOrIsStored) {
  struct Case {
    float hit_points;
    float after;
    int stored;
  };
  for (const Case& c : {Case{100, 500, 0}, Case{499, 500, 0}, Case{500, 500, 1}, Case{700, 700, 1}}) {
    SCOPED_TRACE(c.hit_points);
    // Clearing the store keeps the count that of a single kit; the row of 700 would otherwise
    // begin with the kit stored at 500.
    PrefsStore::DeleteAll();
    controller->hitPoints = c.hit_points;
    auto kit = box("Kit", vec3(2, 0.5f, 0), vec3(0.5f), true);
    auto script = kit->add_component<HealthKitScript>();
    script->on_trigger_enter(contact_with(fighter("Alien", vec3(0))));
    EXPECT_EQ(controller->hitPoints, c.hit_points) << "only the player takes it";
    script->on_trigger_enter(contact_with(player));
    EXPECT_EQ(controller->hitPoints, c.after);
    EXPECT_EQ(PrefsStore::GetInt(keys::HealthKit), c.stored);
    frames(1);
    EXPECT_FALSE(kit->scene());
  }
  auto spinner = GameObject::create("Spinner");
  spinner->add_component<HealthKitScript>();
  seconds(1);
  EXPECT_NEAR(spinner->transform().euler().z, 30, 0.6f);
}

TEST_F(ObjectsTest, HostageCallsOnEveryPlayerEntry) {
  auto o = GameObject::create("Hostage");
  auto h = o->add_component<HostageSpotted>();
  h->source = o->add_component<AudioSource>();
  h->source->playOnAwake = false;
  auto call = std::make_shared<AudioClip>();
  call->samples.assign(48000, 0.3f);
  h->hostages = Ref<AudioClip>(call);
  h->on_trigger_enter(contact_with(fighter("Alien", vec3(0))));
  EXPECT_EQ(engine::audio::active_voices(), 0);
  h->on_trigger_enter(contact_with(player));
  // The handler keeps no memory of having called: with no exit and no frame in between, the second
  // voice sounds over the first.
  h->on_trigger_enter(contact_with(player));
  EXPECT_EQ(engine::audio::active_voices(), 2);
}

// The player's touch offers the button, StartPlanting swaps it and the fire buttons for the fill
// and the clock, and frames advance the fill to its end, where Planted is set and the fire buttons
// return.
TEST_F(ObjectsTest, RadarOffersTheButtonUntilPlantedAndPlantsInThreeSeconds) {
  auto ui = [](const char* name) {
    auto o = GameObject::create(name);
    o->set_active(false);
    return o;
  };
  auto radar_obj = box("Radar", vec3(4, 1, 0), vec3(1, 2, 1));
  auto radar = radar_obj->add_component<RadarScript>();
  radar->PlantBombBtn = ui("Plant");
  radar->RightFireBtn = ui("Right");
  radar->LeftFireBtn = ui("Left");
  radar->RightFireBtn->set_active(true);
  radar->LeftFireBtn->set_active(true);
  radar->plantingImg = ui("Fill")->add_component<Image>();
  radar->TimerImage = ui("Clock")->add_component<Image>();
  frames(1);
  EXPECT_EQ(RadarScript::instance.get(), radar.get());

  radar->on_collision_enter(contact_with(fighter("Alien", vec3(0))));
  EXPECT_FALSE(radar->PlantBombBtn->active_self());
  radar->on_collision_enter(contact_with(player));
  EXPECT_TRUE(radar->PlantBombBtn->active_self());
  radar->StartPlanting();
  EXPECT_FALSE(radar->PlantBombBtn->active_self());
  EXPECT_TRUE(radar->Isplanting);
  EXPECT_TRUE(radar->plantingImg->object().active_self());
  EXPECT_TRUE(radar->TimerImage->object().active_self());
  EXPECT_FALSE(radar->RightFireBtn->active_self());
  radar->on_collision_exit(contact_with(player));  // walking away does not stop it
  seconds(1.5);
  // The fill is the elapsed time over 3 s: 1.5 / 3 = 0.5. The further 1.6 s makes 3.1 s, just past
  // the end.
  EXPECT_NEAR(radar->plantingImg->fillAmount, 0.5f, 0.02f);
  EXPECT_FALSE(radar->Planted);
  seconds(1.6);
  EXPECT_TRUE(radar->Planted);
  EXPECT_FALSE(radar->Isplanting);
  EXPECT_EQ(radar->BombPlanted, 1);
  EXPECT_FALSE(radar->plantingImg->object().active_self());
  EXPECT_FALSE(radar->TimerImage->object().active_self());
  EXPECT_TRUE(radar->RightFireBtn->active_self());
  EXPECT_TRUE(radar->LeftFireBtn->active_self());
  EXPECT_LT(radar->plantingImg->fillAmount, 0.05f);
  radar->on_collision_enter(contact_with(player));
  EXPECT_FALSE(radar->PlantBombBtn->active_self()) << "planted: no button again";
}

// ---- doors and triggers ----

class DoorTest : public CombatTest {
 public:
  void SetUp() override {
    CombatTest::SetUp();
    auto d1 = GameObject::create("Door1");
    auto d2 = GameObject::create("Door2");
    doors = GameObject::create("DoorTrigger")->add_component<HoriDoorManager>();
    doors->door1 = d1->add_component<SlidingDoor>();
    doors->door2 = d2->add_component<SlidingDoor>();
    doors->TextPanel = GameObject::create("Message");
    doors->TextPanel->set_active(false);
    alien = fighter("Alien", vec3(0));
  }
  // Counts a door that has begun to slide as open, since the tests ask right after the handler
  // with no frame between. It looks at door1 alone.
  bool opened() const { return doors->door1->opening || doors->door1->isOpen; }
  Ref<HoriDoorManager> doors;
  Ref<GameObject> alien;
};

TEST_F(DoorTest, OnOrdinaryLevelsOnlyThePlayerOpens) {
  mission.level = 2;
  doors->on_trigger_enter(contact_with(alien));
  EXPECT_FALSE(opened());
  doors->on_trigger_enter(contact_with(player));
  EXPECT_TRUE(opened());
  EXPECT_TRUE(doors->door2->opening || doors->door2->isOpen);
  EXPECT_FALSE(doors->TextPanel->active_self());
}

// Here the trigger compares kills with the mission's number: 3 of 4 keeps the doors shut and shows
// the message, 4 of 4 opens them, even for the alien.
TEST_F(DoorTest, OnLevelsThreeAndNineAnyBodyOpensOnceEveryEnemyIsDead) {
  for (int level : {3, 9}) {
    SCOPED_TRACE(level);
    mission.level = level;
    mission.enemies[level] = 4;
    // The round for level 3 ends with open doors, which would make opened() true at the start of
    // level 9.
    doors->door1->Close();
    doors->door2->Close();
    EnemyHealth::enemyCount = 3;
    doors->on_trigger_enter(contact_with(player));
    EXPECT_FALSE(opened());
    EXPECT_TRUE(doors->TextPanel->active_self());
    // The alien's exit hides the message although the player has not left.
    doors->on_trigger_exit(contact_with(alien));
    EXPECT_FALSE(doors->TextPanel->active_self());
    EnemyHealth::enemyCount = 4;
    doors->on_trigger_enter(contact_with(alien));
    EXPECT_TRUE(opened());
    EXPECT_FALSE(doors->TextPanel->active_self());
  }
}

TEST_F(DoorTest, TheDoorsOwnPanelsAreNoVisitors) {
  // The panels stand inside the trigger when the scene starts and stay there as they slide.
  auto panel = GameObject::create("Panel", doors->door2->object().self());
  auto vert = GameObject::create("Vert")->add_component<VertDoorManager>();
  vert->door1 = doors->door1;
  for (int level : {2, 3, 9}) {
    SCOPED_TRACE(level);
    mission.level = level;
    mission.enemies[level] = 4;
    // Both sides of the kill condition are tried. At 4 of 4 another body would open the doors on
    // levels 3 and 9, so there only the check for the doors' own parts keeps them shut.
    for (int kills : {3, 4}) {
      EnemyHealth::enemyCount = kills;
      // A door's own object and a child of a door are both tried, so comparing the visitor with
      // the door object alone would not be enough.
      doors->on_trigger_enter(contact_with(doors->door1->object().self()));
      doors->on_trigger_enter(contact_with(panel));
      vert->on_trigger_enter(contact_with(doors->door1->object().self()));
      EXPECT_FALSE(opened());
      EXPECT_FALSE(doors->TextPanel->active_self());
    }
    // The inner loop left 4 kills, which would open the doors for the player; with 3 the message
    // appears and the panel's exit can be tested.
    EnemyHealth::enemyCount = 3;
    if (!level_traits(level).doors) continue;
    doors->on_trigger_enter(contact_with(player));
    doors->on_trigger_exit(contact_with(panel));
    EXPECT_TRUE(doors->TextPanel->active_self()) << "a panel does not leave for the player";
    // Hides the message again, as the next level begins by expecting it hidden.
    doors->on_trigger_exit(contact_with(player));
  }
}

TEST_F(DoorTest, TheLiveManagerIsTheMission) {
  // From here the doors ask the GameManager and not the fixture's mission: the level is set in
  // MainScript::levelCount and the goal in NoOfEnemies, 2 kills on level 3.
  session::install_mission(GameManager::instance.get(), GameManager::instance);
  MainScript::levelCount = 3;
  GameManager::instance->NoOfEnemies[3] = 2;
  EnemyHealth::enemyCount = 1;
  doors->on_trigger_enter(contact_with(player));
  EXPECT_TRUE(doors->TextPanel->active_self());
  EnemyHealth::enemyCount = 2;
  doors->on_trigger_enter(contact_with(player));
  EXPECT_TRUE(opened());
  session::install_mission(nullptr);
  // No manager: a configuration error naming the trigger, which the engine logs at the boundary.
  EXPECT_THROW(doors->on_trigger_enter(contact_with(player)), ConfigError);
}

TEST_F(DoorTest, TriggersWithoutDoorsDoNothing) {
  auto bare = GameObject::create("Bare")->add_component<HoriDoorManager>();
  auto vert = GameObject::create("Vert")->add_component<VertDoorManager>();
  for (int level : {2, 3}) {
    mission.level = level;
    // Meeting the goal takes level 3 into the branch that opens doors, where empty door references
    // would matter. The loop has no expectation of its own: it passes when no handler throws.
    EnemyHealth::enemyCount = mission.enemies[level];
    bare->on_trigger_enter(contact_with(player));
    bare->on_trigger_exit(contact_with(player));
    vert->on_trigger_enter(contact_with(player));
  }
  vert->door1 = doors->door1;
  vert->on_trigger_enter(contact_with(alien));
  EXPECT_TRUE(opened()) << "the vertical door opens for any body";
}

TEST_F(ObjectsTest, ClimbTriggerSwitchesItsVolumeOn) {
  auto ledge = box("Ledge", vec3(0, 3, 0), vec3(1), true);
  auto volume = ledge->get_component<BoxCollider>().as<BoxCollider>();
  volume->set_enabled(false);
  auto edge = GameObject::create("Edge")->add_component<EdgeClimbTriggerActivate>();
  edge->triggerToActivate = volume;
  edge->on_trigger_enter(contact_with(fighter("Alien", vec3(0))));
  EXPECT_TRUE(volume->enabled());
}

// ShootingState follows the player's entry and exit, with two overrides on entry: a won mission
// keeps it from being set, and stopped controls clear it whoever enters.
TEST_F(ObjectsTest, CannonFlagIsSetOnlyWhileTheMissionRuns) {
  auto cannon = GameObject::create("Cannon")->add_component<CannonScript>();
  auto alien = fighter("Alien", vec3(0));
  cannon->on_trigger_enter(contact_with(player));
  EXPECT_TRUE(cannon->ShootingState);
  cannon->on_trigger_exit(contact_with(alien));
  EXPECT_TRUE(cannon->ShootingState) << "only the player's exit clears it";
  cannon->on_trigger_exit(contact_with(player));
  EXPECT_FALSE(cannon->ShootingState);

  mission.won_now = true;
  cannon->on_trigger_enter(contact_with(player));
  EXPECT_FALSE(cannon->ShootingState) << "won";
  // The flag is raised again first; otherwise its clearing by stopped controls could not be told
  // from a flag that was never set.
  mission.won_now = false;
  cannon->on_trigger_enter(contact_with(player));
  EXPECT_TRUE(cannon->ShootingState);
  controller->stopControls = true;
  cannon->on_trigger_enter(contact_with(alien));
  EXPECT_FALSE(cannon->ShootingState) << "any entry while the controls are stopped clears it";
  mission.won_now = true;
  cannon->on_trigger_enter(contact_with(player));
  EXPECT_FALSE(cannon->ShootingState) << "won and stopped";
}

// The collider goes off within the handler, before the object has left the scene a frame later, so
// no further body can trigger the gun in between and raise the count above 1.
TEST_F(ObjectsTest, MountedGunIsTakenOnceByAnyBody) {
  auto gun = box("MountedGun", vec3(0, 1, 3), vec3(1), true);
  auto script = gun->add_component<MachineGunScript>();
  frames(1);
  EXPECT_EQ(MachineGunScript::instance.get(), script.get());
  script->on_trigger_enter(contact_with(fighter("Alien", vec3(0))));
  EXPECT_EQ(mission.wave_gun_equipped, 1);
  EXPECT_FALSE(gun->get_component<BoxCollider>()->enabled());
  frames(1);
  EXPECT_FALSE(gun->scene());
}

}  // namespace
}  // namespace mf::test
