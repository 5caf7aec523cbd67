// The game's sounds, synthesised at start-up: noise, oscillators and envelopes, no recordings.
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_engine.h"
#include "platform/audio.h"

namespace mf::engine::audio {

namespace {

// Builds the built-in clips as sample buffers and registers them by name. init calls one generator
// per sound; each makes a silent Clip, mixes functions of time into it with add, and ends with
// done, which limits the peak and hands the clip to the assets. Oscillator phase, filters and
// noise live outside the lambdas and advance on each call, so the results depend on add visiting
// samples once and in order.
constexpr float kPi = 3.14159265f;
constexpr float kRate = static_cast<float>(kSampleRate);

// A fixed-seed noise source, so every run makes the same sounds.
struct Noise {
  uint32_t s;
  // The multiplication spreads small neighbouring seeds apart. A xorshift state of zero would stay
  // zero for ever; the + 1 makes seed 0 start at 1.
  explicit Noise(uint32_t seed) : s(seed * 2654435761u + 1) {}
  float next() {
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    return static_cast<float>(s) * (2.0f / 4294967296.0f) - 1.0f;
  }
};

// One-pole filter: each output moves from the last one by the fraction a of the distance to the
// input. It carries state, so it needs one instance per signal and one call per sample.
struct LowPass {
  float a, y = 0;
  explicit LowPass(float cutoff) : a(1 - std::exp(-2 * kPi * cutoff / kRate)) {}
  float operator()(float x) { return y += a * (x - y); }
};

// Equal temperament around note 69 at 440 Hz: 81 gives 880 and 57 gives 220.
float note(int midi) { return 440.0f * std::exp2(static_cast<float>(midi - 69) / 12.0f); }
// Falls to about 37% after 1 / rate seconds, so a rate of 18 takes about 0.056 s.
float decay(float t, float rate) { return std::exp(-t * rate); }
float attack(float t, float a) { return t < a ? t / a : 1.0f; }
// Phase is counted in cycles, not radians, here and in saw; it must not be negative, as fmod keeps
// the sign.
float square(float phase) { return std::fmod(phase, 1.0f) < 0.5f ? 1.0f : -1.0f; }
float saw(float phase) { return 2 * std::fmod(phase, 1.0f) - 1; }

class Clip {
 public:
  Clip(const char* name, float seconds) : c_(std::make_shared<AudioClip>()) {
    c_->set_name(name);
    c_->samples.assign(static_cast<std::size_t>(seconds * kRate), 0.0f);
  }
  std::size_t size() const { return c_->samples.size(); }
  float& at(std::size_t i) { return c_->samples[i]; }
  template <class F>  // f(t seconds) -> sample, added in
  void add(float start, float seconds, F f) {
    const std::size_t a = static_cast<std::size_t>(start * kRate);
    // A part that runs past the end is cut: "click" lasts 0.04 s, so its 0.05 s burst stops there.
    const std::size_t n = std::min(size(), a + static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = a; i < n; ++i) at(i) += f(static_cast<float>(i - a) / kRate);
  }
  void done() {
    float peak = 0;
    for (float s : c_->samples) peak = std::max(peak, std::fabs(s));
    // Only loud clips are scaled, and as a whole, so the balance of their layers stays: a peak of
    // 1.9 halves every sample.
    if (peak > 0.95f)
      for (float& s : c_->samples) s *= 0.95f / peak;
    assets::add(AudioClip::kAssetKind, Ref<AudioClip>(c_));
  }

 private:
  std::shared_ptr<AudioClip> c_;
};

void tone(const char* name, float seconds, float f0, float f1, float level, bool sq = false) {
  Clip c(name, seconds);
  float phase = 0;
  c.add(0, seconds, [&](float t) {
    const float f = f0 + (f1 - f0) * t / seconds;
    // The phase is summed step by step because the pitch glides. With sin(2 * kPi * f * t) the
    // sweep would run at twice the slope and overshoot f1.
    phase += f / kRate;
    // Fades in over 5 ms and out over the last 25 ms, so neither end clicks.
    const float env = attack(t, 0.005f) * std::min(1.0f, (seconds - t) * 40);
    return level * env * (sq ? 0.5f * square(phase) : std::sin(2 * kPi * phase));
  });
  c.done();
}

void shot(const char* name, uint32_t seed, float seconds, float cutoff, float crack, float thump_hz,
          float tail) {
  Clip c(name, seconds);
  Noise n(seed);
  LowPass lp(cutoff);
  c.add(0, seconds, [&](float t) {
    const float body = lp(n.next()) * decay(t, tail);
    const float snap = n.next() * decay(t, crack) * 0.5f;
    // The t * (1 - t) makes the pitch fall as thump_hz * (1 - 2t): 140 Hz drops to 42 Hz at 0.35
    // s. Past 0.5 s it would turn back up, but the decay has made it inaudible by then.
    const float thump = std::sin(2 * kPi * thump_hz * t * (1 - t)) * decay(t, 18);
    return body * 1.6f + snap + thump * 0.7f;
  });
  c.done();
}

void clicks(const char* name, uint32_t seed, float seconds, std::initializer_list<float> at, float cutoff) {
  Clip c(name, seconds);
  Noise n(seed);
  for (float s : at) {
    // A new filter for each click starts from silence, while the noise runs on, so the clicks
    // differ.
    LowPass lp(cutoff);
    c.add(s, 0.05f, [&](float t) { return (n.next() - lp(n.next())) * decay(t, 120) * 0.9f; });
  }
  c.done();
}

void arpeggio(const char* name, float step, std::initializer_list<int> notes, float level, bool sq) {
  // Notes ring 0.4 s beyond their step and overlap the next ones; the extra 0.4 s leaves room for
  // the last. Three notes at 0.09 s make 0.67 s.
  const float seconds = step * static_cast<float>(notes.size()) + 0.4f;
  Clip c(name, seconds);
  float start = 0;
  for (int m : notes) {
    const float f = note(m);
    c.add(start, step + 0.4f, [&](float t) {
      const float env = attack(t, 0.004f) * decay(t, 6);
      return level * env *
             (sq ? 0.4f * square(f * t) : std::sin(2 * kPi * f * t) + 0.3f * std::sin(4 * kPi * f * t));
    });
    start += step;
  }
  c.done();
}

void growl(const char* name, uint32_t seed, float seconds, float f0, float f1, float wobble) {
  Clip c(name, seconds);
  Noise n(seed);
  LowPass lp(1800);
  float phase = 0;
  c.add(0, seconds, [&](float t) {
    const float k = t / seconds;
    // A glide from f0 to f1 with a vibrato of 8% either way: 180 to 60 Hz is at 120 halfway, give
    // or take 9.6.
    const float f = (f0 + (f1 - f0) * k) * (1 + 0.08f * std::sin(2 * kPi * wobble * t));
    phase += f / kRate;
    const float env = attack(t, 0.02f) * (1 - k);
    return env * lp(saw(phase) * 0.8f + n.next() * 0.3f) * 1.4f;
  });
  c.done();
}

void explosion() {
  Clip c("explosion", 1.8f);
  Noise n(7);
  LowPass lp(900), lp2(140);
  c.add(0, 1.8f, [&](float t) {
    // The 140 Hz filter removes most of the noise's energy, hence the large gain; done brings down
    // any excess in the sum.
    const float rumble = lp2(n.next()) * 3.0f * decay(t, 1.8f);
    const float blast = lp(n.next()) * decay(t, 4.5f) * 1.6f;
    const float boom = std::sin(2 * kPi * 48 * t) * decay(t, 3) * 0.6f;
    return rumble + blast + boom;
  });
  c.done();
}

void hostage_call() {
  Clip c("hostage_call", 1.1f);
  float phase = 0;
  LowPass lp(1400);
  // Two cries of 0.4 s with a 0.05 s gap. The envelope is zero at both ends of each, so the phase
  // and filter state carried into the second cause no click.
  for (float start : {0.0f, 0.45f}) {
    c.add(start, 0.4f, [&](float t) {
      const float f = 260 + 60 * std::sin(kPi * t / 0.4f) + 6 * std::sin(2 * kPi * 6 * t);
      phase += f / kRate;
      const float env = std::sin(kPi * t / 0.4f);
      return env * lp(saw(phase)) * 1.2f;
    });
  }
  c.done();
}

// A loop of `bars` bars of four beats; notes are placed so that the end joins the start.
void music(const char* name, float bpm, const int (&chords)[4][3], int bass_oct, bool drums, uint32_t seed) {
  const float beat = 60.0f / bpm;
  // Four bars of four beats: 120 bpm gives 0.5 s a beat and 8 s in all.
  const float seconds = beat * 16;
  Clip c(name, seconds);
  Noise n(seed);
  for (int bar = 0; bar < 4; ++bar) {
    const float t0 = beat * 4 * static_cast<float>(bar);
    for (int k = 0; k < 3; ++k) {
      const float f = note(chords[bar][k]);
      c.add(t0, beat * 4, [&](float t) {
        // Each chord rises over 0.3 s and falls over its last 0.25 s, reaching zero at bar lines
        // and at the loop's seam.
        const float env = attack(t, 0.3f) * std::min(1.0f, (beat * 4 - t) * 4);
        return 0.12f * env * (std::sin(2 * kPi * f * t) + 0.25f * std::sin(2 * kPi * 2.005f * f * t));
      });
    }
    for (int b = 0; b < 4; ++b) {
      const float f = note(chords[bar][0] - 12 * bass_oct);
      c.add(t0 + beat * static_cast<float>(b), beat,
            [&](float t) { return 0.28f * decay(t, 5) * attack(t, 0.01f) * std::sin(2 * kPi * f * t); });
      // Picks chord notes in the order 0, 2, 1, 0 in the first bar and 1, 0, 2, 1 in the second,
      // an octave up and half a beat late.
      const int arp = chords[bar][(b * 2 + bar) % 3] + 12;
      c.add(t0 + beat * (static_cast<float>(b) + 0.5f), beat * 0.45f,
            [&, f = note(arp)](float t) { return 0.07f * decay(t, 9) * square(f * t); });
      if (drums) {
        // The hat sounds on every beat, the kick on the first and third, its pitch falling from 72
        // to 48 Hz over the 0.2 s.
        c.add(t0 + beat * static_cast<float>(b), 0.2f, [&](float t) {
          const float kick =
              (b % 2 == 0) ? std::sin(2 * kPi * 60 * t * (1.2f - t)) * decay(t, 20) * 0.5f : 0.0f;
          const float hat = n.next() * decay(t, 60) * 0.12f;
          return kick + hat;
        });
      }
    }
  }
  c.done();
}

// Kept by hand in step with the names init registers: a new sound needs an entry in both.
const char* const kNames[] = {
    "beep",         "timer_beep",    "pistol_shot",   "rifle_shot",    "shotgun_shot",  "sniper_shot",
    "laser_shot",   "flare_shot",    "reload",        "empty",         "explosion",     "footstep",
    "click",        "open",          "close",         "purchase",      "failure",       "badge",
    "sector_clear", "hostage_call",  "alien_death_1", "alien_death_2", "alien_death_3", "start",
    "bonus",        "headshot",      "pickup",        "impact",        "hurt",          "flare_burn",
    "menu_music",   "mission_music", "kill_confirm"};

}  // namespace

// The array has no null terminator, so callers need count to find its end.
const char* const* builtin_clip_names(std::size_t& count) {
  count = std::size(kNames);
  return kNames;
}

void init() {
  // "beep" stands for the whole set: once it is registered, later calls do nothing.
  if (assets::find(AudioClip::kAssetKind, "beep")) return;
  tone("beep", 0.15f, 880, 880, 0.5f);
  tone("timer_beep", 0.1f, 1320, 1320, 0.45f, true);
  shot("pistol_shot", 1, 0.35f, 2500, 90, 140, 14);
  shot("rifle_shot", 2, 0.3f, 4200, 120, 110, 18);
  shot("shotgun_shot", 3, 0.6f, 1800, 60, 80, 7);
  shot("sniper_shot", 4, 0.8f, 5000, 150, 70, 5);
  tone("laser_shot", 0.3f, 1800, 300, 0.45f, true);
  {
    Clip c("flare_shot", 0.5f);
    Noise n(5);
    LowPass lp(600);
    c.add(0, 0.5f, [&](float t) { return lp(n.next()) * 2.5f * attack(t, 0.02f) * decay(t, 6); });
    c.done();
  }
  clicks("reload", 6, 0.7f, {0.05f, 0.3f, 0.5f}, 2000);
  clicks("empty", 8, 0.08f, {0.0f}, 4000);
  explosion();
  {
    Clip c("footstep", 0.12f);
    Noise n(9);
    LowPass lp(350);
    c.add(0, 0.12f, [&](float t) { return lp(n.next()) * 3.0f * decay(t, 35); });
    c.done();
  }
  clicks("click", 10, 0.04f, {0.0f}, 6000);
  tone("open", 0.22f, 420, 900, 0.4f);
  tone("close", 0.22f, 900, 420, 0.4f);
  arpeggio("purchase", 0.09f, {84, 88, 91}, 0.45f, false);
  arpeggio("failure", 0.16f, {52, 47}, 0.5f, true);
  arpeggio("badge", 0.08f, {72, 76, 79, 84, 88}, 0.4f, false);
  arpeggio("sector_clear", 0.18f, {67, 72, 76, 79, 84}, 0.45f, true);
  hostage_call();
  growl("alien_death_1", 11, 0.7f, 180, 60, 9);
  growl("alien_death_2", 12, 0.85f, 240, 50, 13);
  growl("alien_death_3", 13, 0.6f, 140, 45, 6);
  arpeggio("start", 0.2f, {60, 64, 67, 72}, 0.45f, false);
  arpeggio("bonus", 0.07f, {79, 83, 86, 91}, 0.4f, false);
  shot("headshot", 14, 0.3f, 6000, 200, 300, 20);
  arpeggio("pickup", 0.06f, {76, 83}, 0.4f, false);
  shot("impact", 15, 0.15f, 3000, 150, 200, 30);
  growl("hurt", 16, 0.3f, 220, 160, 20);
  // A kill is told from a hit by ear as well: a short bright chime over the gunfire.
  arpeggio("kill_confirm", 0.05f, {91, 98}, 0.4f, false);
  {
    Clip c("flare_burn", 2.0f);
    Noise n(17);
    LowPass lp(1200);
    // The flicker moves the level between 0.6 and 1 and completes 14 whole cycles in 2 s, so its
    // end meets its start.
    c.add(0, 2.0f, [&](float t) { return lp(n.next()) * 0.9f * (0.8f + 0.2f * std::sin(2 * kPi * 7 * t)); });
    c.done();
  }
  // One row per bar, as note numbers; the first of each row also gives the bass, two octaves down:
  // 57 becomes 33, or 55 Hz.
  static const int menu[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
  static const int mission[4][3] = {{50, 53, 57}, {46, 50, 53}, {48, 51, 55}, {45, 49, 52}};
  music("menu_music", 96, menu, 2, false, 18);
  music("mission_music", 120, mission, 2, true, 19);
}

}  // namespace mf::engine::audio
