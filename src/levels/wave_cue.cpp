/*
 * Polls the panel's own active flag each frame until it reads false, then stops looking.
 */
#include "levels/wave_cue.h"

namespace mf {

void WaveCue::describe(ClassBuilder<WaveCue>& c) {
  c.field("panel", &WaveCue::panel).field("onClosed", &WaveCue::onClosed);
}
MF_REGISTER(WaveCue)

void WaveCue::update() {
  if (fired_ || need(panel, "panel").active_self()) return;
  fired_ = true;
  onClosed.invoke();
}

}  // namespace mf
