#pragma once
// Engine-side control of sound: start-up, the per-frame step, and what tests look at.
//
// Time: the audio device drives playback by calling mix(). Without one (headless runs) the app's
// per-frame call frame(unscaled_dt) moves every playing sound on by that much real time, so sounds
// end and isPlaying() turns false as they would on a device. frame() must run once per frame
// after World::frame in both cases: it also updates volumes, pitch and positions.
#include <cstddef>
#include <string>

namespace mf::engine::audio {

// Registers the sounds of data_root/sound/ as "audio" assets named by their files ("beep",
// "explosion", "menu_music", ...); effects decode on a background thread, music streams. Call once
// at start-up and again after assets::clear(). Idempotent. Missing or bad files are logged by name
// and stay silent.
void init(const std::string& data_root = MF_DATA_DIR);
// Waits until every effect is decoded (benchmarks and tests).
void wait_loaded();
// Names of the clips the game's data uses.
const char* const* builtin_clip_names(std::size_t& count);

void frame(float unscaled_dt);
// Stops every sound and forgets the device (tests).
void reset();
// Sounds playing now (including paused ones).
int active_voices();

// Headless: frame() mixes for real and appends the mix to a 32-bit float stereo WAV file.
bool record_to(const std::string& path);
void stop_recording();

}  // namespace mf::engine::audio
