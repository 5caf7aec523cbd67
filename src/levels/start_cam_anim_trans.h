#pragma once
// The opening of level index 0: one timed routine of about 28 s cuts between three viewpoints with
// fades while a spaceship lands and soldiers walk out, with the player's cameras drawing nothing
// until the end; then the mission's objectives step and the first level's objects take over.
#include "platform/render.h"

namespace mf {

class StartCamAnimTrans : public Component {
  MF_CLASS(StartCamAnimTrans)
 public:
  // The render layer nothing visible is put on ("Nothingf"): a camera limited to it draws nothing.
  static constexpr int kNothingfLayer = 30;

  static inline Ref<StartCamAnimTrans> instance;

  Ref<GameObject> faceinoutpanel;  // fade between shots
  Ref<GameObject> faceoutpanel;    // fade of the opening
  Ref<GameObject> spaceshipAnim, spaceshipAnim2;
  Ref<GameObject> doorAnim;
  Ref<GameObject> firstCamTrans, secondCamTrans, thirdCamTrans;
  Ref<GameObject> soldiersWalkObj;
  Ref<GameObject> cutscenemainobj;
  Ref<Camera> weaponcamf, playercamf;
  Ref<GameObject> gameplayGM, levelsObj, playerMain, soldier1, soldier2;  // kept for the scene
  Ref<GameObject> minimapcanvas;                                          // carries a CanvasGroup

  // The timed steps of the opening.
  Routine addSomeDelay();

  void start() override;

 private:
  void show(const Ref<GameObject>& o, const char* field, bool on);
  void animator(const Ref<GameObject>& o, const char* field, bool on);
  void finish();
};

}  // namespace mf
