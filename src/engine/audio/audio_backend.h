#pragma once
// What the audio device and the mixer exchange. The device calls mix() from its own thread.
namespace mf::engine::audio {

constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;

// Fills `frames` interleaved stereo float frames with the mix of every playing source, at the
// global listener volume. Thread-safe against the game thread; never allocates.
void mix(float* out, int frames);

}  // namespace mf::engine::audio
