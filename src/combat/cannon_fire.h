#pragma once
// The alien cannon: while the player stands in its range it turns to the player and lobs a guided
// shell at the spot the player stands on.
#include "platform/object.h"

namespace mf {

class CannonScript;

class CannonFire : public Component {
  MF_CLASS(CannonFire)
 public:
  Ref<CannonScript> range;  // its ShootingState says the player is in range; its target is the barrel
  Ref<GameObject> muzzle;
  Ref<Prefab> shell;    // a guided shot (ShotBehavior)
  float interval = 3;   // seconds between shells
  float aimHeight = 1;  // above the player's feet

  void update() override;

 private:
  double next_ = 0;
};

}  // namespace mf
