// Loudness over time of a recorded mix, and checks on it:
//
//   wav_levels FILE.wav|--raw FILE.f32 [CHECK...]
//     clipped MAX              at most MAX samples at full scale (|x| >= 0.999)
//     peak MAX_DB              no sample above MAX_DB dBFS
//     rms FROM TO MIN MAX      every 250 ms window between the seconds FROM and TO (TO < 0: from
//                              the end) has an RMS level within MIN..MAX dBFS
//     events FROM TO N         at least N onsets there: 20 ms whose peak stands 9 dB or more over
//                              the RMS of the half second before (a shot, a hit, a cry)
//
// FILE.wav is 32-bit float or 16-bit PCM; --raw reads 32-bit float stereo at 48 kHz without a
// header (what SDL's disk audio driver writes). Prints a line per second, then one per failed check.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Mix {
  int rate = 48000;
  std::vector<float> mono_peak;  // per frame: the larger channel magnitude
  std::vector<float> mono_sq;    // per frame: mean square of the channels
  long clipped = 0;
  float peak = 0;
};

template <class T>
T read_at(const std::vector<char>& d, std::size_t at) {
  T v{};
  if (at + sizeof(T) <= d.size()) std::memcpy(&v, d.data() + at, sizeof(T));
  return v;
}

bool load(const std::string& path, bool raw, Mix& m) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int channels = 2, format = 3, bits = 32;
  std::size_t data = 0, size = d.size();
  if (!raw) {
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0) return false;
    for (std::size_t at = 12; at + 8 <= d.size();) {
      const auto len = read_at<uint32_t>(d, at + 4);
      if (std::memcmp(d.data() + at, "fmt ", 4) == 0) {
        format = read_at<uint16_t>(d, at + 8);
        channels = read_at<uint16_t>(d, at + 10);
        m.rate = static_cast<int>(read_at<uint32_t>(d, at + 12));
        bits = read_at<uint16_t>(d, at + 22);
        if (format == 0xFFFE) format = bits == 32 ? 3 : 1;
      } else if (std::memcmp(d.data() + at, "data", 4) == 0) {
        data = at + 8;
        size = std::min<std::size_t>(len, d.size() - data);
        break;
      }
      at += 8 + len + (len & 1);
    }
    if (!data || channels < 1 || !((format == 3 && bits == 32) || (format == 1 && bits == 16))) return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(bits / 8);
  const std::size_t frames = size / (bytes * static_cast<std::size_t>(channels));
  m.mono_peak.resize(frames);
  m.mono_sq.resize(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    float pk = 0, sq = 0;
    for (int c = 0; c < channels; ++c) {
      const std::size_t at =
          data + (f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)) * bytes;
      const float x =
          format == 3 ? read_at<float>(d, at) : static_cast<float>(read_at<int16_t>(d, at)) / 32768.0f;
      const float a = std::fabs(x);
      if (a >= 0.999f) ++m.clipped;
      pk = std::max(pk, a);
      sq += x * x;
    }
    m.mono_peak[f] = pk;
    m.mono_sq[f] = sq / static_cast<float>(channels);
    m.peak = std::max(m.peak, pk);
  }
  return true;
}

double db(double v) { return 20 * std::log10(std::max(v, 1e-9)); }

// RMS level of frames [a, b).
double rms_db(const Mix& m, std::size_t a, std::size_t b) {
  b = std::min(b, m.mono_sq.size());
  if (a >= b) return -180;
  double s = 0;
  for (std::size_t i = a; i < b; ++i) s += m.mono_sq[i];
  return db(std::sqrt(s / static_cast<double>(b - a)));
}

double peak_db(const Mix& m, std::size_t a, std::size_t b) {
  b = std::min(b, m.mono_peak.size());
  float p = 0;
  for (std::size_t i = a; i < b; ++i) p = std::max(p, m.mono_peak[i]);
  return db(p);
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  const bool raw = argc > 1 && std::strcmp(argv[1], "--raw") == 0;
  if (raw) ++arg;
  if (arg >= argc) {
    std::fprintf(stderr, "usage: wav_levels FILE.wav|--raw FILE.f32 [CHECK...]\n");
    return 2;
  }
  Mix m;
  if (!load(argv[arg], raw, m)) {
    std::fprintf(stderr, "wav_levels: %s: not a readable 16-bit or float WAV file\n", argv[arg]);
    return 2;
  }
  const auto rate = static_cast<std::size_t>(m.rate);
  const double seconds = static_cast<double>(m.mono_sq.size()) / m.rate;
  std::printf("%s: %.2f s, peak %.1f dBFS, %ld clipped samples\n", argv[arg], seconds, db(m.peak), m.clipped);
  for (std::size_t s = 0; s * rate < m.mono_sq.size(); ++s)
    std::printf("  %3zu s: rms %6.1f dB, peak %6.1f dB\n", s, rms_db(m, s * rate, (s + 1) * rate),
                peak_db(m, s * rate, (s + 1) * rate));
  auto frame_at = [&](double t) {
    if (t < 0) t = seconds + t;
    return static_cast<std::size_t>(std::clamp(t, 0.0, seconds) * m.rate);
  };
  int failed = 0;
  for (++arg; arg < argc;) {
    const std::string what = argv[arg];
    auto num = [&](int k) { return arg + k < argc ? std::atof(argv[arg + k]) : 0.0; };
    if (what == "clipped") {
      if (m.clipped > static_cast<long>(num(1)))
        std::printf("FAILED clipped: %ld samples at full scale, at most %g allowed\n", m.clipped, num(1)),
            ++failed;
      arg += 2;
    } else if (what == "peak") {
      if (db(m.peak) > num(1)) std::printf("FAILED peak: %.2f dBFS over %g\n", db(m.peak), num(1)), ++failed;
      arg += 2;
    } else if (what == "rms") {
      const std::size_t a = frame_at(num(1)), b = frame_at(num(2)), w = rate / 4;
      for (std::size_t at = a; at + w <= b; at += w) {
        const double r = rms_db(m, at, at + w);
        if (r < num(3) || r > num(4)) {
          std::printf("FAILED rms: %.1f dB at %.2f s, outside %g..%g dB\n", r,
                      static_cast<double>(at) / m.rate, num(3), num(4));
          ++failed;
          break;
        }
      }
      arg += 5;
    } else if (what == "events") {
      const std::size_t a = frame_at(num(1)), b = frame_at(num(2)), w = rate / 50, before = rate / 2;
      int n = 0;
      bool in_event = false;
      for (std::size_t at = std::max(a, before); at + w <= b; at += w) {
        const bool loud = peak_db(m, at, at + w) >= rms_db(m, at - before, at) + 9;
        if (loud && !in_event) ++n;
        in_event = loud;
      }
      std::printf("events from %g to %g s: %d\n", num(1), num(2), n);
      if (n < static_cast<int>(num(3)))
        std::printf("FAILED events: %d, at least %g wanted\n", n, num(3)), ++failed;
      arg += 4;
    } else {
      std::fprintf(stderr, "wav_levels: unknown check \"%s\"\n", what.c_str());
      return 2;
    }
  }
  return failed ? 1 : 0;
}
