#include "platform/kit/camera_rig.h"

#include "platform/input.h"
#include "platform/kit/player_controller.h"
#include "platform/options.h"
#include "platform/time.h"

namespace mf {

void CameraRig::describe(ClassBuilder<CameraRig>& c) {
  c.field("viewCamera", &CameraRig::viewCamera)
      .field("weaponCamera", &CameraRig::weaponCamera)
      .field("playerObject", &CameraRig::playerObject)
      .field("weaponLayer", &CameraRig::weaponLayer)
      .field("zoomFieldOfView", &CameraRig::zoomFieldOfView)
      .field("zoomSpeed", &CameraRig::zoomSpeed)
      .static_field("instance", &CameraRig::instance)
      .op("RememberCullingMasks", &CameraRig::RememberCullingMasks)
      .op("RestoreCullingMasks", &CameraRig::RestoreCullingMasks);
}
MF_REGISTER(CameraRig)

void CameraRig::awake() {
  instance = self<CameraRig>();
  if (!viewCamera) viewCamera = get_component<Camera>();
  if (viewCamera) base_fov_ = viewCamera->fieldOfView;
  // The held weapon is drawn by the weapon camera only, over the world, so it never sinks into walls.
  if (viewCamera) viewCamera->cullingMask &= ~layer_bit(weaponLayer);
  if (weaponCamera) {
    weaponCamera->cullingMask = layer_bit(weaponLayer);
    weaponCamera->clearFlags = Camera::Depth;
    weaponCamera->depth = viewCamera ? viewCamera->depth + 1 : 1;
  }
}

void CameraRig::start() {
  instance = self<CameraRig>();
  RememberCullingMasks();
}

Ref<CameraRig> CameraRig::find() {
  // The registered rig first: the main camera is found by its tag, too slow for every frame.
  if (instance && instance->is_active_and_enabled()) return instance;
  if (auto cam = Camera::main())
    if (auto rig = cam->get_component<CameraRig>()) return rig;
  return instance;
}

void CameraRig::RememberCullingMasks() {
  if (viewCamera) view_mask_ = viewCamera->cullingMask;
  if (weaponCamera) weapon_mask_ = weaponCamera->cullingMask;
  remembered_ = true;
}

void CameraRig::RestoreCullingMasks() {
  if (!remembered_) return;
  if (viewCamera) viewCamera->cullingMask = view_mask_;
  if (weaponCamera) weaponCamera->cullingMask = weapon_mask_;
}

void CameraRig::Kick(float pitch, float yaw) { kick_ += vec2(pitch, yaw); }

void CameraRig::late_update() {
  // Recoil: the camera tips up by the kick and eases back; the walker's own look is untouched.
  const float dt = time::delta();
  kick_ -= kick_ * glm::clamp(dt * 9, 0.0f, 1.0f);
  transform().set_local_euler(vec3(-kick_.x, kick_.y, 0));
  if (!viewCamera || dt <= 0) return;
  static const input::Id zoom = input::id("Zoom");
  auto player = PlayerController::instance;
  const bool zoomed = input::held(zoom) && !(player && player->dead());
  // The player's field of view replaces the scene's; the zoom keeps its ratio to it.
  const float base = options::vertical_fov(options::look().fov);
  const float want = zoomed ? zoomFieldOfView * base / std::max(base_fov_, 1.0f) : base;
  viewCamera->fieldOfView += (want - viewCamera->fieldOfView) * glm::clamp(dt * zoomSpeed, 0.0f, 1.0f);
}

}  // namespace mf
