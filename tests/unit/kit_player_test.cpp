// The player's hit points, death and slow motion.
#include "kit_fixture.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/level_fade.h"

namespace mf::test {

// Drives the PlayerController of the fixture's rig through damage, death, slow motion and restart,
// and the CameraRig through its culling masks. The time scale is global and shared by slow motion,
// frozen panels and the restart, so several tests check who may write it and when; KitTest::SetUp
// puts it back to 1 before each test. Calls that act at once are checked without a frame in
// between, and the rest after stepping frames. KitTarget's empty description and its registration
// are kept here, outside the shared fixture header.
void KitTarget::describe(ClassBuilder<KitTarget>&) {}
MF_REGISTER(KitTarget)

TEST_F(KitTest, DamageFlashesPainAndDeathComesOnceBelowOneHitPoint) {
  auto r = player();
  auto pain = GameObject::create("Pain");
  r.controller->painOverlay = pain;
  auto enemy = GameObject::create("Alien");
  enemy->transform().set_position(vec3(10, 0, 0));
  frames(1);
  EXPECT_FALSE(pain->active_self());

  r.controller->ApplyDamage(30, enemy, false);
  EXPECT_FLOAT_EQ(r.controller->hitPoints, 70);
  EXPECT_TRUE(pain->active_self());
  seconds(0.5);
  EXPECT_FALSE(pain->active_self()) << "the flash is brief";

  // 100 - 30 - 69.5 = 0.5: still above zero, but under the limit of 1 at which the player dies.
  r.controller->ApplyDamage(69.5f, enemy, true);
  EXPECT_TRUE(r.controller->dead()) << "0.5 hit points left is below 1";
  EXPECT_TRUE(r.controller->stopControls) << "the lose routine started";
  r.controller->ApplyDamage(10, enemy, false);
  EXPECT_FLOAT_EQ(r.controller->hitPoints, 0.5f) << "the dead take no more damage";
}

TEST_F(KitTest, HitPointsLoweredDirectlyAreNoticedByTheFrameStep) {
  auto r = player();
  frames(1);
  r.controller->hitPoints = 0.9f;  // a melee attacker drains them without the damage operation
  // Writing the field does not kill by itself; death is only noticed when the next frame looks at
  // the hit points.
  EXPECT_FALSE(r.controller->dead());
  frames(1);
  EXPECT_TRUE(r.controller->dead());
}

TEST_F(KitTest, NonPositiveAndNanDamageChangesNothing) {
  auto r = player();
  frames(1);
  // The empty reference stands for damage with no attacker. All three amounts go to the same
  // player, so one that got through would show in the final 100.
  for (float bad : {0.0f, -20.0f, std::nanf("")}) r.controller->ApplyDamage(bad, {}, false);
  EXPECT_FLOAT_EQ(r.controller->hitPoints, 100);
}

TEST_F(KitTest, SlowMotionEndsBackAtFullSpeed) {
  auto r = player();
  frames(1);
  r.controller->SlowMotion(1);
  EXPECT_FLOAT_EQ(time::scale(), 0.35f);
  seconds(2.5);  // 1 s of scaled time is about 2.9 s of real time
  EXPECT_FLOAT_EQ(time::scale(), 0.35f);
  // The slow motion counts scaled time: 2.5 s at 0.35 is 0.875 s, short of the 1 s asked for,
  // while 3.1 s is 1.085 s and past it.
  seconds(0.6);
  EXPECT_FLOAT_EQ(time::scale(), 1);
  EXPECT_FALSE(r.controller->slow_motion_active());
}

TEST_F(KitTest, AFreezeDuringSlowMotionStaysFrozen) {
  auto r = player();
  frames(1);
  r.controller->SlowMotion(0.5f);
  seconds(0.5);
  time::set_scale(0);  // a panel freezes the game
  // About 0.175 s of the 0.5 s has been used up, and at scale 0 the rest cannot run down. Counted
  // in real time, the slow motion would end here and unfreeze the panel.
  seconds(10);
  EXPECT_FLOAT_EQ(time::scale(), 0);
  time::set_scale(1);  // the panel closes: the rest of the slow motion runs, and leaves 1 alone
  seconds(1);
  EXPECT_FLOAT_EQ(time::scale(), 1);
}

TEST_F(KitTest, AScreenThatSetsItsOwnScaleAfterTheFreezeKeepsIt) {
  auto r = player();
  frames(1);
  r.controller->SlowMotion(0.3f);
  // Five frames at 0.35 use only about 0.03 s of the 0.3 s, so slow motion is still running when
  // the scale goes to 0.
  frames(5);
  time::set_scale(0);
  frames(5);
  r.controller->StopSlowMotion();  // the scale is no longer slow motion's own
  EXPECT_FLOAT_EQ(time::scale(), 0);
  EXPECT_FALSE(r.controller->slow_motion_active());
}

TEST_F(KitTest, RestartMapFadesThenReloadsAndResetsTheKillCount) {
  auto r = player();
  auto fade_obj = GameObject::create("Fade");
  auto img_obj = GameObject::create("Fade image");
  auto fade = fade_obj->add_component<LevelFade>();
  fade->fadeImage = img_obj->add_component<Image>();
  fade->reloadScene = false;  // nothing to reload in a test world
  r.controller->levelFade = fade;
  // Any value but 0 will do, so that the reset can be seen.
  EnemyHealth::enemyCount = 4;
  // Frozen first, so the scale of 1 read below must have been set by RestartMap itself.
  time::set_scale(0);
  frames(1);
  r.controller->RestartMap();
  EXPECT_FLOAT_EQ(time::scale(), 1);
  EXPECT_EQ(EnemyHealth::enemyCount, 0);
  EXPECT_TRUE(fade->fading());
  seconds(0.6);
  EXPECT_NEAR(fade->fadeImage->color.a, 0.5f, 0.1f) << "halfway through 1.2 s";
  // 1.3 s in all, past the 1.2 s fade. The image stays fully opaque once the fade has ended.
  seconds(0.7);
  EXPECT_FALSE(fade->fading());
  EXPECT_FLOAT_EQ(fade->fadeImage->color.a, 1);
}

TEST_F(KitTest, ControlsShowAndHideTheAimingAids) {
  auto r = player();
  auto cross = GameObject::create("Crosshair")->add_component<Image>();
  auto marker = GameObject::create("Marker")->add_component<Image>();
  auto ammo = GameObject::create("Ammo");
  r.controller->crosshair = cross;
  r.controller->hitMarker = marker;
  r.controller->ammoDisplay = ammo;
  // Hiding comes first because new objects start active; the later show then has something to
  // undo.
  r.controller->hideControl();
  EXPECT_FALSE(cross->object().active_self());
  EXPECT_FALSE(marker->object().active_self());
  EXPECT_FALSE(ammo->active_self());
  r.controller->showControl();
  EXPECT_TRUE(cross->object().active_self());
  EXPECT_TRUE(marker->object().active_self());
  EXPECT_TRUE(ammo->active_self());
}

TEST_F(KitTest, CameraRigPutsBackTheCullingMasksItRemembered) {
  auto r = player();
  auto weapon_cam = GameObject::create("Weapon Camera", r.camera)->add_component<Camera>();
  r.rig->weaponCamera = weapon_cam;
  // The rig has split the layers by the end of this frame, so the masks are read after it: the
  // view leaves out the weapon layer and the weapon camera draws it.
  frames(1);
  auto view = r.camera->get_component<Camera>();
  const int view_mask = view->cullingMask, weapon_mask = weapon_cam->cullingMask;
  EXPECT_FALSE(view->draws_layer(r.rig->weaponLayer));
  EXPECT_TRUE(weapon_cam->draws_layer(r.rig->weaponLayer));
  // Both masks are wiped, so the right values can only come back from what the rig remembered.
  view->cullingMask = 0;
  weapon_cam->cullingMask = 0;
  r.rig->RestoreCullingMasks();
  EXPECT_EQ(view->cullingMask, view_mask);
  EXPECT_EQ(weapon_cam->cullingMask, weapon_mask);
}

}  // namespace mf::test
