#pragma once
// The camera rig on the player's main camera: the view camera, the weapon camera that draws the
// held gun over the world, and the player object. It can remember both culling masks and put them
// back (a cut-scene or a drone view changes them in between).
#include "platform/render.h"

namespace mf {

// At awake the view camera stops drawing weaponLayer and the weapon camera draws only that layer,
// clearing depth, just after the view camera.
class CameraRig : public Component {
  MF_CLASS(CameraRig)
 public:
  // The rig that woke most recently.
  static inline Ref<CameraRig> instance;

  Ref<Camera> viewCamera;  // unset: the Camera on this object
  Ref<Camera> weaponCamera;
  Ref<GameObject> playerObject;  // carries PlayerController, PlayerWalker and WeaponInventory
  int weaponLayer = 8;           // the layer of the held weapon's meshes: only the weapon camera draws it
  float zoomFieldOfView = 38;    // while the zoom button is held
  // How fast the field of view eases to its target: each frame closes zoomSpeed x dt of the gap.
  float zoomSpeed = 10;

  // Remembers both cameras' culling masks (done once at start as well).
  void RememberCullingMasks();
  // Puts the remembered masks back.
  void RestoreCullingMasks();
  // The remembered masks; -1 until remembered.
  int remembered_view_mask() const { return view_mask_; }
  int remembered_weapon_mask() const { return weapon_mask_; }

  // Weapon kick: pitch and yaw in degrees added now, eased back over the next frames.
  void Kick(float pitch, float yaw);
  // `instance` while it is active, else the rig on the main camera.
  static Ref<CameraRig> find();

  void awake() override;
  void start() override;
  void late_update() override;

 private:
  int view_mask_ = -1, weapon_mask_ = -1;
  float base_fov_ = 60;
  bool remembered_ = false;
  vec2 kick_{0};
};

}  // namespace mf
