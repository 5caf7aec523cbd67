#pragma once
// The mounted-gun wave of level index 4: taking the gun starts spawns every 3 s up to 18 or 19
// enemies; after 40 shots the gun cools behind a refill gauge before it fires again.
#include <vector>

#include "platform/object.h"
#include "platform/ui.h"

namespace mf {

class EnemyPrefabScript : public Component {
  MF_CLASS(EnemyPrefabScript)
 public:
  static inline Ref<EnemyPrefabScript> instance;
  static constexpr int kMountedGun = 14;
  static constexpr int kSpawnPoints = 6;  // the first wave draws from six, later ones from four
  static constexpr int kTemplates = 3;
  static constexpr int kOverheatShots = 40;

  std::vector<Ref<GameObject>> EnemiesPosition;
  std::vector<Ref<Prefab>> EnemiesPrefab;
  Ref<GameObject> JoystickBtn, Sprint;
  int TotalNoOfEnemy = 0;
  float SpawnerDelay = 0;
  bool FirstWave = false;
  int NoOfEnemies = 0;  // alive in the wave
  int WeaponNo = 0;
  bool IsRefill = false;
  Ref<GameObject> Zoom, NextBtn, PreviousBtn, GunBtn;
  Ref<Text> refillText;
  Ref<Image> TimerImage;
  Ref<Image> FillImage;
  Ref<GameObject> RightFireBtn, LeftFireBtn;
  float duration = 0;
  bool Refilling = false;
  int BulletFired = 0;
  Ref<GameObject> jumpbtn, reloadbtn;

  void GunEquipped();
  // The controls the mounted gun took away come back, the joystick first (not Sprint).
  void ShowControls();
  void EnemySpawn();
  Routine GunRefill(float duration);

  void awake() override;
  void start() override;
  void fixed_update() override;

 private:
  void spawn(int prefab, int point);
  bool misconfigured_ = false;
};

}  // namespace mf
