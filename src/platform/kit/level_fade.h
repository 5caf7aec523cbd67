#pragma once
// The level fade: fades a full-screen image to a colour over a duration, then reloads the active
// scene. Stopping its routines (stop_all_routines) cancels a fade under way.
#include "platform/ui.h"

namespace mf {

class LevelFade : public Component {
  MF_CLASS(LevelFade)
 public:
  Ref<Image> fadeImage;  // full-screen image; its alpha follows the fade
  // What Fade uses: the colour faded to, and real seconds.
  Color fadeColor{0, 0, 0, 1};
  float fadeTime = 1.2f;
  bool reloadScene = true;  // reload the active scene when the fade is complete

  // Fades to colour over seconds of real time, then reloads the active scene.
  // A fade already running starts over; reloadScene false leaves the screen covered.
  void FadeAndReload(Color colour, float seconds);
  // The fade with the fields' colour and time.
  void Fade();
  // Cancels a running fade and clears the screen.
  void Clear();
  // A fade is running.
  bool fading() const;

  // Hides the fade image.
  void awake() override;

 private:
  Routine fade_routine(Color colour, float seconds);
};

}  // namespace mf
