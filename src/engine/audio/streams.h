#pragma once
// Decoders of streamed clips (music, long lines): a few slots made once, so starting, mixing and
// looping a stream never allocates. Callers hold the voice table's lock.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio.h"

namespace mf::engine::audio::streams {

// Music cross-fades take two, a sting a third; the rest are for lines spoken over them and the
// longer effects (explosions, drones' hums) sounding at once. A slot's working memory is only
// taken once it is first used.
constexpr int kSlots = 12;

// A slot decoding the clip from its start, or -1 (logged) when none is free or the data is bad.
int open(const AudioClip& clip);
void release(int slot);
// Jumps to a frame of the clip (after headless time moved the voice on without decoding).
void seek(int slot, std::size_t frame);
// The next output frame at `rate` clip frames per output frame; false at the end of a clip that
// does not loop. A loop starts over with no gap.
bool next(int slot, float rate, bool loop, float& l, float& r);

// Reads the frame count and channels of an Ogg Vorbis file held in memory; false if it is not one.
bool probe(const unsigned char* data, std::size_t size, std::size_t& frames, int& channels, int& rate);
// Decodes a whole Ogg Vorbis file to mono 16-bit samples; false if it is not one.
bool decode_mono(const unsigned char* data, std::size_t size, std::vector<int16_t>& out, int& rate);

}  // namespace mf::engine::audio::streams
