#pragma once
// The gunner of every computer fighter, aliens and friends: the brain's Fire turns into hitscan
// shots at a point around the target's last-seen position, with a burst, a magazine and reloads.
// Each hit is pushed, marked and handed to the receiver its layer calls for.
#include <vector>

#include "platform/audio.h"
#include "platform/kit/npc_weapon.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace mf {

class NpcBrain;
class ImpactEffects;
class PlayerWalker;

class NPCAttack : public Component, public kit::NpcWeapon {
  MF_CLASS(NPCAttack)
 public:
  Ref<NpcBrain> brain;
  Ref<ImpactEffects> impactFx;
  Ref<PlayerWalker> playerMovement;
  Ref<GameObject> playerObj;
  Ref<GameObject> myTransform;  // this fighter (its transform)
  vec3 targetPos{0};
  float inaccuracy = 0.5f;
  float fireRate = 0.097f;
  int burstShots = 0;
  int randomShots = 0;
  float force = 20;
  float damage = 10;
  bool isMeleeAttack = false;
  float damageAmt = 0;
  int bulletsPerClip = 50;
  int ammo = 150;
  float reloadTime = 1.75f;
  bool doneShooting = true;
  int shotsFired = 0;
  bool randBurstState = false;
  int randShotsAmt = 0;
  bool shooting = false;
  bool reloading = false;
  bool mFlashState = false;
  vec3 rayOrigin{0};
  vec3 targetDir{0};
  std::vector<physics::RaycastHit> hits;
  bool hitObject = false;
  Ref<Renderer> muzzleFlash;
  Ref<GameObject> muzzleFlashTransform;
  Ref<AudioClip> firesnd;
  float fireFxRandPitch = 0.86f;
  Ref<AudioSource> aSource;
  Ref<AudioClip> reloadsnd;
  int bulletsLeft = 0;
  float shootStartTime = 0;

  // One shot now if the fire interval allows; called by the brain once per attack.
  void Fire() override;
  // One whole shot, no timing test.
  void FireOneShot();
  Routine Reload();
  int GetBulletsLeft() const { return bulletsLeft; }

  // The brain's target is one this gunner keeps a burst going at.
  bool target_valid() const;

  void on_enable() override;
  void update() override;
  void late_update() override;

 private:
  void find_effects();
  void aim();
  void damage_by_layer(const physics::RaycastHit& hit);
  void gunshot();
};

}  // namespace mf
