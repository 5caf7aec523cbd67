#include "levels/drone_view.h"

#include "platform/config_error.h"
#include "platform/kit/player_controller.h"
#include "platform/log.h"
#include "store/session.h"

namespace mf {

namespace {
bool mission_won() {
  const session::Mission* m = session::mission();
  return m && m->won();
}
}  // namespace

void DroneView::describe(ClassBuilder<DroneView>& c) {
  c.field("view", &DroneView::view)
      .field("drone", &DroneView::drone)
      .field("playerCameras", &DroneView::playerCameras)
      .field("button", &DroneView::button)
      .field("viewing", &DroneView::viewing)
      .op("Toggle", &DroneView::Toggle);
}
MF_REGISTER(DroneView)

void DroneView::Toggle() {
  require(view.alive(), str(object().path(), ": DroneView.view is not set"));
  require(drone.alive(), str(object().path(), ": DroneView.drone is not set"));
  set_viewing(!viewing);
}

void DroneView::set_viewing(bool on) {
  if (on == viewing) return;
  auto pc = PlayerController::instance;
  // No drone flight for a player who is down, or while the game holds the controls (a panel).
  if (on && (!pc || pc->dead() || pc->stopControls || drone->downed)) return;
  viewing = on;
  if (view) view->set_active(on);
  if (drone) drone->playerControlled = on;
  for (const auto& cam : playerCameras)
    if (cam) cam->set_enabled(!on);
  if (!pc) return;
  if (on) {
    controls_were_stopped_ = pc->stopControls;
    pc->stopControls = true;
  } else if (!mission_won()) {
    // A win while the drone flew keeps the controls the win stopped.
    pc->stopControls = controls_were_stopped_;
  }
}

void DroneView::update() {
  // The view ends by itself when the player falls, the drone is shot down or the mission is won.
  if (!viewing) return;
  auto pc = PlayerController::instance;
  if (!pc || pc->dead() || !drone || drone->downed || mission_won()) set_viewing(false);
}

void DroneView::on_enable() {
  if (button) button->set_active(true);
}

void DroneView::on_disable() {
  set_viewing(false);
  if (button) button->set_active(false);
}

}  // namespace mf
