// Ogg Vorbis through stb_vorbis: whole-clip decoding at load, and streaming slots for music and
// long lines.
#include "engine/audio/streams.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/log.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
// First, so that each compiler passes over the other's warning names.
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wunknown-warning-option"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-value"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>
#pragma GCC diagnostic pop

namespace mf::engine::audio::streams {

namespace {

constexpr int kChunk = 2048;             // frames decoded at a time
constexpr int kArenaBytes = 512 * 1024;  // stb_vorbis's working memory for one stream

// Left uninitialised: our files need under half of it, and pages never written stay unmapped.
std::unique_ptr<char[]> make_arena() { return std::unique_ptr<char[]>(new char[kArenaBytes]); }

struct Slot {
  bool used = false;
  stb_vorbis* dec = nullptr;
  std::unique_ptr<char[]> arena;
  const AudioClip* clip = nullptr;
  float buf[kChunk * 2] = {};
  float prev[2] = {0, 0};  // the frame before buf's first
  int have = 0;            // frames in buf
  double at = 0;           // read place in buf, frames; -1..0 reads between prev and buf[0]
  int channels = 2;
  bool ended = false;
};

Slot g_slots[kSlots];

// stb_vorbis rewrites a shared CRC table on every open and reads it when it looks for pages
// (seeking, the stream's length): those calls take turns across the loader and the audio threads.
std::mutex g_pages;

bool refill(Slot& s, bool loop) {
  if (s.have > 0) s.prev[0] = s.buf[(s.have - 1) * 2], s.prev[1] = s.buf[(s.have - 1) * 2 + 1];
  s.at -= s.have;
  s.have = 0;
  for (int tries = 0; tries < 2 && s.have == 0; ++tries) {
    s.have = stb_vorbis_get_samples_float_interleaved(s.dec, 2, s.buf, kChunk * 2);
    if (s.have == 0) {
      if (!loop) return false;
      stb_vorbis_seek_start(s.dec);
    }
  }
  if (s.have > 0 && s.channels == 1)
    for (int i = 0; i < s.have; ++i) s.buf[i * 2 + 1] = s.buf[i * 2];
  return s.have > 0;
}

// Opens in the calling thread's own working memory: stb_vorbis then never allocates, and its error
// paths, which leak what they allocated, leak nothing.
stb_vorbis* open_scratch(const unsigned char* data, std::size_t size) {
  thread_local std::unique_ptr<char[]> arena;
  if (!arena) arena = make_arena();
  stb_vorbis_alloc alloc{arena.get(), kArenaBytes};
  int error = 0;
  std::lock_guard lock(g_pages);
  return stb_vorbis_open_memory(data, static_cast<int>(size), &error, &alloc);
}

}  // namespace

int open(const AudioClip& clip) {
  if (!clip.ogg || clip.ogg->size() > static_cast<std::size_t>(INT_MAX)) return -1;
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = g_slots[i];
    if (s.used) continue;
    if (!s.arena) s.arena = make_arena();
    stb_vorbis_alloc alloc{s.arena.get(), kArenaBytes};
    int error = 0;
    {
      std::lock_guard lock(g_pages);
      s.dec = stb_vorbis_open_memory(clip.ogg->data(), static_cast<int>(clip.ogg->size()), &error, &alloc);
    }
    if (!s.dec) {
      log::error(str("audio clip \"", clip.name(), "\": the stream does not open (stb_vorbis error ", error,
                     "); it plays as silence"));
      return -1;
    }
    s.used = true;
    s.clip = &clip;
    s.have = 0;
    s.at = 0;
    s.prev[0] = s.prev[1] = 0;
    s.channels = std::max(1, stb_vorbis_get_info(s.dec).channels);
    s.ended = false;
    return i;
  }
  log::warn(str("audio clip \"", clip.name(), "\": every stream slot is busy; it does not start"));
  return -1;
}

void release(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  Slot& s = g_slots[slot];
  if (s.dec) stb_vorbis_close(s.dec);
  s.dec = nullptr;
  s.used = false;
  s.clip = nullptr;
}

void seek(int slot, std::size_t frame) {
  Slot& s = g_slots[slot];
  if (!s.dec) return;
  {
    std::lock_guard lock(g_pages);
    stb_vorbis_seek_frame(s.dec, static_cast<unsigned>(frame));
  }
  s.have = 0;
  s.at = 0;
  s.ended = false;
}

bool next(int slot, float rate, bool loop, float& l, float& r) {
  Slot& s = g_slots[slot];
  if (!s.dec || s.ended) return false;
  auto i = static_cast<int>(std::floor(s.at));
  while (i + 1 >= s.have) {
    if (!refill(s, loop)) {
      s.ended = true;
      return false;
    }
    i = static_cast<int>(std::floor(s.at));
  }
  const float frac = static_cast<float>(s.at - i);
  const float* a = i < 0 ? s.prev : s.buf + i * 2;
  const float* b = s.buf + (i + 1) * 2;
  l = a[0] + (b[0] - a[0]) * frac;
  r = a[1] + (b[1] - a[1]) * frac;
  s.at += rate;
  return true;
}

bool probe(const unsigned char* data, std::size_t size, std::size_t& frames, int& channels, int& rate) {
  if (size > static_cast<std::size_t>(INT_MAX)) return false;
  stb_vorbis* v = open_scratch(data, size);
  if (!v) return false;
  const stb_vorbis_info info = stb_vorbis_get_info(v);
  {
    std::lock_guard lock(g_pages);
    frames = stb_vorbis_stream_length_in_samples(v);
  }
  channels = info.channels;
  rate = static_cast<int>(info.sample_rate);
  stb_vorbis_close(v);
  return frames > 0 && channels > 0 && rate > 0;
}

bool decode_mono(const unsigned char* data, std::size_t size, std::vector<int16_t>& out, int& rate) {
  std::size_t frames = 0;
  int channels = 0;
  if (!probe(data, size, frames, channels, rate)) return false;
  stb_vorbis* v = open_scratch(data, size);
  if (!v) return false;
  out.assign(frames, 0);
  std::size_t got = 0;
  float** ch = nullptr;
  while (got < frames) {
    const int n = stb_vorbis_get_frame_float(v, nullptr, &ch);
    if (n <= 0) break;
    const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), frames - got);
    for (std::size_t f = 0; f < take; ++f) {
      float sum = 0;
      for (int c = 0; c < channels; ++c) sum += ch[c][f];
      const float x = std::clamp(sum / static_cast<float>(channels), -1.0f, 1.0f);
      out[got + f] = static_cast<int16_t>(std::lround(x * 32767.0f));
    }
    got += take;
  }
  stb_vorbis_close(v);
  out.resize(got);
  return got > 0;
}

}  // namespace mf::engine::audio::streams
