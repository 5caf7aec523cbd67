/*
 * Plays the opening by switching scene objects and animators on a fixed schedule, then hands over
 * to normal play. start() blanks the two player cameras and launches addSomeDelay, whose closing
 * step calls finish(). The cameras stay blank until finish() reaches lvl1Objects() on the level
 * objects' instance, which restores their masks, so that instance must be alive by then.
 */
#include "levels/start_cam_anim_trans.h"

#include "levels/levels_wise_objects_activation.h"
#include "platform/animation.h"
#include "platform/config_error.h"
#include "platform/kit/camera_rig.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "store/level_traits.h"
#include "store/session.h"

namespace mf {

void StartCamAnimTrans::describe(ClassBuilder<StartCamAnimTrans>& c) {
  using S = StartCamAnimTrans;
  c.static_field("instance", &S::instance)
      .field("faceinoutpanel", &S::faceinoutpanel)
      .field("faceoutpanel", &S::faceoutpanel)
      .field("spaceshipAnim", &S::spaceshipAnim)
      .field("spaceshipAnim2", &S::spaceshipAnim2)
      .field("doorAnim", &S::doorAnim)
      .field("firstCamTrans", &S::firstCamTrans)
      .field("secondCamTrans", &S::secondCamTrans)
      .field("thirdCamTrans", &S::thirdCamTrans)
      .field("soldiersWalkObj", &S::soldiersWalkObj)
      .field("cutscenemainobj", &S::cutscenemainobj)
      .field("weaponcamf", &S::weaponcamf)
      .field("playercamf", &S::playercamf)
      .field("gameplayGM", &S::gameplayGM)
      .field("levelsObj", &S::levelsObj)
      .field("playerMain", &S::playerMain)
      .field("soldier1", &S::soldier1)
      .field("soldier2", &S::soldier2)
      .field("minimapcanvas", &S::minimapcanvas)
      .routine("addSomeDelay", &S::addSomeDelay)
      // After the camera rig has remembered the cameras' normal masks in the same frame.
      .start_order(50);
}
MF_REGISTER(StartCamAnimTrans)

void StartCamAnimTrans::start() {
  // Published before the check below, so the instance is set on levels without an opening too.
  instance = self<StartCamAnimTrans>();
  if (!level_traits(session::levelCount).opening) return;
  // Both cameras are checked before either mask changes, so a missing one does not leave the other
  // blank.
  require(weaponcamf.alive(), str(object().path(), ": StartCamAnimTrans.weaponcamf is not set"));
  require(playercamf.alive(), str(object().path(), ": StartCamAnimTrans.playercamf is not set"));
  weaponcamf->cullingMask = layer_bit(kNothingfLayer);
  playercamf->cullingMask = layer_bit(kNothingfLayer);
  start_routine("addSomeDelay");
}

void StartCamAnimTrans::show(const Ref<GameObject>& o, const char* field, bool on) {
  require(o.alive(), str(object().path(), ": StartCamAnimTrans.", field, " is not set"));
  o->set_active(on);
}

// Switches the Animator component and leaves the object's active state alone, so a stopped ship
// stays in view until show() hides it.
void StartCamAnimTrans::animator(const Ref<GameObject>& o, const char* field, bool on) {
  require(o.alive(), str(object().path(), ": StartCamAnimTrans.", field, " is not set"));
  auto a = o->get_component<Animator>();
  require(a.is_set(), str(object().path(), ": StartCamAnimTrans.", field, " has no Animator"));
  a->set_enabled(on);
}

// The waits add up to 27.7 s: the ship moves from 2 s, the second view comes in at 9.2 s, the
// third at 11.7 s, the door and soldiers at 16.7 s, and the last fade at 25.7 s.
Routine StartCamAnimTrans::addSomeDelay() {
  show(faceoutpanel, "faceoutpanel", true);
  co_await seconds(2);
  show(faceoutpanel, "faceoutpanel", false);
  animator(spaceshipAnim, "spaceshipAnim", true);
  co_await seconds(5.2f);
  // The fade gets 2 s before the cut and stays on through the second view; it goes off once the
  // third is in place.
  show(faceinoutpanel, "faceinoutpanel", true);
  co_await seconds(2);
  animator(spaceshipAnim, "spaceshipAnim", false);
  show(spaceshipAnim, "spaceshipAnim", false);
  show(spaceshipAnim2, "spaceshipAnim2", true);
  show(firstCamTrans, "firstCamTrans", false);
  show(secondCamTrans, "secondCamTrans", true);
  animator(spaceshipAnim2, "spaceshipAnim2", true);
  co_await seconds(2.5f);
  show(secondCamTrans, "secondCamTrans", false);
  show(thirdCamTrans, "thirdCamTrans", true);
  show(faceinoutpanel, "faceinoutpanel", false);
  co_await seconds(2);
  show(faceinoutpanel, "faceinoutpanel", true);
  co_await seconds(3);
  show(faceinoutpanel, "faceinoutpanel", false);
  animator(doorAnim, "doorAnim", true);
  show(soldiersWalkObj, "soldiersWalkObj", true);
  co_await seconds(9);
  show(faceinoutpanel, "faceinoutpanel", true);
  co_await seconds(2);
  finish();
  stop_routine("addSomeDelay");
}

// Clears the shots first, then hands over: the objectives step runs before the level's objects
// appear.
void StartCamAnimTrans::finish() {
  show(faceinoutpanel, "faceinoutpanel", false);
  show(soldiersWalkObj, "soldiersWalkObj", false);
  show(cutscenemainobj, "cutscenemainobj", false);
  require(minimapcanvas.alive(), str(object().path(), ": StartCamAnimTrans.minimapcanvas is not set"));
  auto group = minimapcanvas->get_component<CanvasGroup>();
  require(group.is_set(), str(object().path(), ": StartCamAnimTrans.minimapcanvas has no CanvasGroup"));
  group->alpha = 1;
  session::Mission& mission = session::need_mission("StartCamAnimTrans");
  // The cameras come back even when the objectives step stops on bad scene data.
  try {
    // Just ConfigError is absorbed here; another exception type would skip lvl1Objects(), which
    // gives the cameras their masks back.
    mission.start_play();
  } catch (const ConfigError& e) {
    log::error(str(object().path(), ": StartCamAnimTrans: Objectives stopped: ", e.what()));
  }
  auto objs = LevelsWiseObjectsActivation::instance;
  require(objs.alive(), "LevelsWiseObjectsActivation.instance is not set");
  objs->lvl1Objects();
}

}  // namespace mf
