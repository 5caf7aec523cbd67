#pragma once
// The level fade: fades a full-screen image to a colour over a duration, then reloads the active
// scene. Stopping its routines (stop_all_routines) cancels a fade under way.
#include "platform/ui.h"

namespace mf {

class LevelFade : public Component {
  MF_CLASS(LevelFade)
 public:
  Ref<Image> fadeImage;  // full-screen image; its alpha follows the fade
  Color fadeColor{0, 0, 0, 1};
  float fadeTime = 1.2f;
  bool reloadScene = true;  // reload the active scene when the fade is complete

  // Fades to colour over seconds of real time, then reloads the active scene.
  void FadeAndReload(Color colour, float seconds);
  // The fade with the fields' colour and time.
  void Fade();
  // Cancels a running fade and clears the screen.
  void Clear();
  bool fading() const;

  void awake() override;

 private:
  Routine fade_routine(Color colour, float seconds);
};

}  // namespace mf
