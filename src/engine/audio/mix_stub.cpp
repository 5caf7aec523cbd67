// Temporary stand-in until the mixer lands.
#include <algorithm>

#include "engine/audio/audio_backend.h"

namespace mf::engine::audio {
void mix(float* out, int frames) { std::fill(out, out + frames * kChannels, 0.0f); }
}  // namespace mf::engine::audio
