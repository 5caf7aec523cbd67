#pragma once
// Engine-side control of sound: start-up, the per-frame step, and what tests look at.
//
// Time: the audio device drives playback by calling mix(). Without one (headless runs) the app's
// per-frame call frame(unscaled_dt) moves every playing sound on by that much real time, so sounds
// end and isPlaying() turns false as they would on a device. frame() must run once per frame
// after World::frame in both cases: it also updates volumes, pitch and positions.
#include <cstddef>

namespace mf::engine::audio {

// Synthesises the named clips ("beep", "explosion", "menu_music", ...) and registers them as
// "audio" assets; call once at start-up and again after assets::clear(). Idempotent.
void init();
// Names of the clips init() makes.
const char* const* builtin_clip_names(std::size_t& count);

void frame(float unscaled_dt);
// Stops every sound and forgets the device (tests).
void reset();
// Sounds playing now (including paused ones).
int active_voices();

}  // namespace mf::engine::audio
