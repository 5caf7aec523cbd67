#pragma once
// Look and sound set-ups that act on their own object: an emissive glow, a sound per particle
// burst, invisible waypoints, a fading overlay, and two marker components that carry no behaviour.
#include "platform/audio.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace mf {

// At start: the object's renderer glows in colorStart, and global illumination is told so.
class HDRColorChange : public Component {
  MF_CLASS(HDRColorChange)
 public:
  Color colorStart{1, 1, 1, 1};
  Ref<Renderer> rend;  // found at start
  void start() override;
};

// Plays OnBirthSound on the object's audio source in each frame the emitter's count rises.
class ParticleSound : public Component {
  MF_CLASS(ParticleSound)
 public:
  Ref<AudioClip> OnBirthSound;
  Ref<ParticleSystem> emitter;
  int particleNum = 0;  // the count seen last frame

  void start() override;
  void update() override;

 private:
  Ref<AudioSource> source_;
};

// A path marker: its renderer, if any, is switched off in play.
class Waypoint : public Component {
  MF_CLASS(Waypoint)
 public:
  void start() override;
};

// Scene marker only.
class ObjectSpawner : public Component {
  MF_CLASS(ObjectSpawner)
};

// Scene marker only: names the player for the editor.
class FindPlayer : public Component {
  MF_CLASS(FindPlayer)
 public:
  Ref<GameObject> target;
};

// Eases the colour alpha of the object's Image from `from` to `to` over `duration` scaled seconds
// each time the object is shown: the look of a fade panel.
class FadeOverlay : public Component {
  MF_CLASS(FadeOverlay)
 public:
  float from = 0;
  float to = 1;
  float duration = 1;

  void on_enable() override;
  void update() override;

 private:
  void apply(float alpha);
  Ref<Image> image_;
  float elapsed_ = 0;
};

}  // namespace mf
