#pragma once
// Sound-effect controls of their own for any panel: three sources and a slider that follow and
// write the stored "SoundFX".
#include "platform/audio.h"
#include "platform/component.h"
#include "platform/ui.h"

namespace mf {

class SoundFXScript : public Component {
  MF_CLASS(SoundFXScript)
 public:
  Ref<AudioSource> AllSounds, allsoundsopen, allsoundsclose;
  Ref<Slider> SoundFX;

  void SoundLow();
  void SoundHigh();
  void SoundSlider();

  void start() override;

 private:
  void step(float delta);
};

}  // namespace mf
