/*
 * Raises an image's alpha from zero to that of the given colour, then reloads the scene if
 * reloadScene is set. Fade and FadeAndReload both run this as the routine "fade", replacing one
 * already under way; Clear stops it and hides the image, which also calls off the reload.
 */
#include "platform/kit/level_fade.h"

#include "platform/scene.h"
#include "platform/time.h"

namespace mf {

void LevelFade::describe(ClassBuilder<LevelFade>& c) {
  c.field("fadeImage", &LevelFade::fadeImage)
      .field("fadeColor", &LevelFade::fadeColor)
      .field("fadeTime", &LevelFade::fadeTime)
      .field("reloadScene", &LevelFade::reloadScene)
      .op("Fade", &LevelFade::Fade)
      .op("Clear", &LevelFade::Clear);
}
MF_REGISTER(LevelFade)

void LevelFade::awake() {
  if (fadeImage) {
    fadeImage->color.a = 0;
    fadeImage->object().set_active(false);
  }
}

void LevelFade::Fade() { FadeAndReload(fadeColor, fadeTime); }

void LevelFade::FadeAndReload(Color colour, float secs) {
  stop_routine("fade");
  start_routine("fade", fade_routine(colour, secs));
}

bool LevelFade::fading() const { return routine_running("fade"); }

void LevelFade::Clear() {
  stop_all_routines();
  if (fadeImage) {
    fadeImage->color.a = 0;
    fadeImage->object().set_active(false);
  }
}

Routine LevelFade::fade_routine(Color colour, float secs) {
  // Real time: the fade also runs over a frozen screen.
  const double begin = time::realtime();
  if (fadeImage) {
    fadeImage->object().set_active(true);
    fadeImage->color = Color{colour.r, colour.g, colour.b, 0};
  }
  while (true) {
    // A time of zero or less makes t 1 at once: full alpha on the first pass, with no frame
    // waited.
    const float t = secs > 0 ? float((time::realtime() - begin) / secs) : 1.0f;
    if (fadeImage) fadeImage->color.a = colour.a * glm::clamp(t, 0.0f, 1.0f);
    if (t >= 1) break;
    co_await next_frame();
  }
  if (reloadScene) scene::reload();
}

}  // namespace mf
