#pragma once
// The timed wave of level index 9: the wave gun in hand, a lead-in and a main countdown, enemies
// from spawn points, and at the end a win with at least one kill or a loss without.
#include <vector>

#include "platform/object.h"
#include "platform/ui.h"

namespace mf {

class Level10Script : public Component {
  MF_CLASS(Level10Script)
 public:
  static inline Ref<Level10Script> instance;
  // The spawn rules draw from the first four spawn points and templates.
  static constexpr int kDrawn = 4;
  static constexpr int kWaveGun = 25;

  std::vector<Ref<GameObject>> EnemiesPosition;
  std::vector<Ref<Prefab>> EnemiesPrefab;
  Ref<GameObject> JoystickBtn, Sprint, NextBtn, PreviousBtn, GunBtn;
  float timeRemaining = 0;
  float WaveTime = 0;
  bool timerIsRunning = false;
  Ref<Text> timeText;
  Ref<Text> EnemyText;
  int WeaponNo = 0;
  bool FirstWave = false;
  int NoOfEnemies = 0;  // spawned and not yet killed

  void EnemyStart();
  void TimerStart();
  void EnemySpawn();
  void DisplayTime(float timeToDisplay);

  void awake() override;
  void start() override;
  void update() override;
  void fixed_update() override;

 private:
  void spawn(int prefab, int point);
  void end_wave();
  bool misconfigured_ = false;
};

}  // namespace mf
