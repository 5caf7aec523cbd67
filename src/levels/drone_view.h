#pragma once
// The scout drone's view, on an object of the level that has one: its button (shown while the
// level is played) switches the screen to the camera that follows the scout drone (DroneCamera on
// `view`) and back. While it is on, the player stands still and the movement keys fly the drone;
// the player's own cameras rest.
#include <vector>

#include "platform/kit/drone_rig.h"
#include "platform/render.h"

namespace mf {

class DroneView : public Component {
  MF_CLASS(DroneView)
 public:
  Ref<GameObject> view;  // inactive until the first switch: its camera and DroneCamera wake then
  Ref<DroneRig> drone;
  std::vector<Ref<Camera>> playerCameras;  // switched off while the drone's camera shows
  Ref<GameObject> button;                  // on the HUD, bound to Toggle
  bool viewing = false;

  // Bound to the drone-view button.
  void Toggle();
  void update() override;
  void on_enable() override;
  void on_disable() override;

 private:
  void set_viewing(bool on);
  bool controls_were_stopped_ = false;
};

}  // namespace mf
