#pragma once
// Mission pickups: the briefcase, the hostage's call, the radars a bomb is planted on, health kits
// and the drones' marker. Each recognises the player its own way, by the name "FPS Player" or the
// tag "Player".
#include "platform/audio.h"
#include "platform/ui.h"

namespace mf {

// The player object's name, as the pickups recognise it.
inline constexpr std::string_view kPlayerObjectName = "FPS Player";

class BreifcaseScript : public Component {
  MF_CLASS(BreifcaseScript)
 public:
  // Keeps the component, and so its flag, readable after the briefcase is gone.
  static inline Ref<BreifcaseScript> instance;
  bool HaveBriefcase = false;

  void start() override;
  void on_trigger_enter(const Contact& other) override;
};

class HostageSpotted : public Component {
  MF_CLASS(HostageSpotted)
 public:
  Ref<AudioSource> source;
  Ref<AudioClip> hostages;

  void on_trigger_enter(const Contact& other) override;
};

class RadarScript : public Component {
  MF_CLASS(RadarScript)
 public:
  static inline Ref<RadarScript> instance;
  Ref<GameObject> PlantBombBtn;
  Ref<GameObject> RightFireBtn, LeftFireBtn;
  bool Isplanting = false;
  Ref<Image> plantingImg;
  Ref<Image> TimerImage;
  int BombPlanted = 0;
  bool Planted = false;

  static constexpr float kPlantingSeconds = 3;

  // Bound to the plant-bomb button.
  void StartPlanting();
  Routine PlantingTime(float duration);

  void start() override;
  void on_collision_enter(const Contact& other) override;
  void on_collision_exit(const Contact& other) override;
};

class HealthKitScript : public Component {
  MF_CLASS(HealthKitScript)
 public:
  // Hit points a kit tops the player up to; at or above them it goes to the stored count instead.
  static constexpr float kFullHealth = 500;
  static constexpr float kSpinDegreesPerSecond = 30;

  void update() override;
  void on_trigger_enter(const Contact& other) override;
};

class DroneScript : public Component {
  MF_CLASS(DroneScript)
 public:
  static inline Ref<DroneScript> instance;
  Ref<GameObject> target;

  void start() override;
  void on_trigger_enter(const Contact& other) override;
};

}  // namespace mf
