// The game's sounds, read from data/sound/: effects decode whole on a background thread after
// start-up (or on first use, whichever comes first); music under music/ and effects of a couple of
// seconds or more stream while they play.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/audio/streams.h"
#include "platform/audio.h"
#include "platform/log.h"

namespace mf::engine::audio {

namespace {

namespace fs = std::filesystem;

// Effects this long or longer (the objectives read out, stings, explosions, hums) are kept encoded
// and streamed: held whole they would take more memory than all the short ones together.
constexpr double kStreamSeconds = 2.0;

// Replaces whatever out held. An empty file counts as read, so callers find out from the probe
// that it holds no sound.
bool read_file(const fs::path& path, std::vector<unsigned char>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// An effect that is registered by name before its data is loaded. The background loader and
// start_voice or start_free_voice may all call ready() on the same clip; the first to arrive
// decodes and the others wait for it, so the sound fields are filled in before any caller goes on
// to use them.
class FileClip : public AudioClip {
 public:
  explicit FileClip(fs::path path) : path_(std::move(path)) {}
  void ready() const override {
    // decode returns normally on failure too, which uses up the flag: a bad file is logged once
    // and not tried again at each play. The cast is needed because ready() is const yet fills in
    // the clip.
    std::call_once(once_, [this] { const_cast<FileClip*>(this)->decode(); });
  }

 private:
  // Ends in one of three states: encoded bytes in ogg for streaming, samples in pcm16, or neither
  // after an error. The clip's fields are set only once the step before them has succeeded, so a
  // failure leaves no half-filled clip.
  void decode() {
    std::vector<unsigned char> data;
    if (!read_file(path_, data)) {
      log::error(str(path_.string(), ": cannot be read; the sound \"", name(), "\" stays silent"));
      return;
    }
    auto bad = [this] {
      log::error(
          str(path_.string(), ": not a readable Ogg Vorbis file; the sound \"", name(), "\" stays silent"));
    };
    int rate = 0, channels = 0;
    std::size_t frames = 0;
    if (!streams::probe(data.data(), data.size(), frames, channels, rate)) return bad();
    // Compares frames rather than dividing, so a rate of 0 does no harm here. At 44100 Hz the
    // limit is 88200 frames, and a clip of exactly that length is streamed.
    if (static_cast<double>(frames) >= kStreamSeconds * rate) {
      sample_rate = rate;
      ogg_frames = frames;
      ogg_channels = channels;
      ogg = std::make_shared<const std::vector<unsigned char>>(std::move(data));
      return;
    }
    std::vector<int16_t> pcm;
    // Short effects are held as one channel, which the mixer pans to both sides; streamed clips
    // keep their channel count.
    if (!streams::decode_mono(data.data(), data.size(), pcm, rate)) return bad();
    sample_rate = rate;
    pcm16 = std::move(pcm);
  }
  fs::path path_;
  mutable std::once_flag once_;
};

// Decodes every effect once, in the order they were found, unless asked to stop.
struct Loader {
  std::thread thread;
  std::atomic<bool> stop{false};
  // Waits for the clip being decoded, since stop is looked at only between clips. The flag is
  // cleared after the join so that the next thread does not quit at once.
  void finish() {
    stop = true;
    if (thread.joinable()) thread.join();
    stop = false;
  }
  // Destroying a std::thread that is still joinable ends the program, so an exit during loading
  // has to join first.
  ~Loader() { finish(); }
};
Loader g_loader;

// The names that must exist after init, whether or not a file backs them. Files outside this list
// are registered as well.
const char* const kNames[] = {"beep",
                              "timer_beep",
                              "pistol_shot",
                              "rifle_shot",
                              "shotgun_shot",
                              "sniper_shot",
                              "laser_shot",
                              "flare_shot",
                              "mg_shot",
                              "smg_shot",
                              "magnum_shot",
                              "plasma_shot",
                              "knife_swing",
                              "reload",
                              "reload_out",
                              "reload_in",
                              "reload_rack",
                              "empty",
                              "explosion",
                              "footstep",
                              "footstep_sand_2",
                              "footstep_sand_3",
                              "footstep_metal_1",
                              "footstep_metal_2",
                              "jump",
                              "land",
                              "click",
                              "open",
                              "close",
                              "door_open",
                              "door_close",
                              "purchase",
                              "failure",
                              "badge",
                              "sector_clear",
                              "hostage_call",
                              "alien_alert",
                              "alien_attack",
                              "alien_death_1",
                              "alien_death_2",
                              "alien_death_3",
                              "start",
                              "bonus",
                              "headshot",
                              "kill_confirm",
                              "hit_body",
                              "hit_head",
                              "pickup",
                              "impact",
                              "impact_sand",
                              "impact_metal",
                              "impact_flesh",
                              "hurt",
                              "heartbeat",
                              "flare_burn",
                              "drone_hum",
                              "voice_kill_all",
                              "voice_briefcase",
                              "voice_drones",
                              "voice_hold",
                              "voice_bomb",
                              "voice_rescue",
                              "voice_reach",
                              "voice_sector_secured",
                              "voice_mission_failed",
                              "menu_music",
                              "mission_music",
                              "fight_music",
                              "win_sting",
                              "lose_sting"};

}  // namespace

const char* const* builtin_clip_names(std::size_t& count) {
  count = std::size(kNames);
  return kNames;
}

void init(const std::string& data_root) {
  // "beep" serves as the mark of an earlier run: it is in kNames, so init always leaves a clip of
  // that name, even a silent one. Clearing the assets removes the mark and lets init run again.
  if (assets::find(AudioClip::kAssetKind, "beep")) return;
  // The old thread must be joined before a new one is assigned to g_loader.thread; assigning over
  // a joinable thread terminates the program.
  g_loader.finish();
  const fs::path dir = fs::path(data_root) / "sound";
  std::vector<std::shared_ptr<FileClip>> effects;
  std::error_code ec;
  // With an error code passed in, a missing directory gives an empty loop instead of an exception,
  // and the error is logged below.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file() || e.path().extension() != ".ogg") continue;
    auto c = std::make_shared<FileClip>(e.path());
    c->set_name(e.path().stem().string());
    effects.push_back(c);
  }
  if (ec) log::error(str(dir.string(), ": cannot be read (", ec.message(), "); the game runs without sound"));
  // Directory order is unspecified; sorting makes the order of registration and decoding
  // repeatable.
  std::sort(effects.begin(), effects.end(),
            [](const auto& a, const auto& b) { return a->name() < b->name(); });
  for (const auto& c : effects)
    assets::add(AudioClip::kAssetKind, Ref<AudioClip>(std::shared_ptr<AudioClip>(c)));

  // Music is read and probed right here on the calling thread, but kept encoded whatever its
  // length. If the directory is missing the loop is empty, and the tracks listed in kNames are
  // reported further down.
  for (const auto& e : fs::directory_iterator(dir / "music", ec)) {
    if (!e.is_regular_file() || e.path().extension() != ".ogg") continue;
    auto data = std::make_shared<std::vector<unsigned char>>();
    auto c = std::make_shared<AudioClip>();
    c->set_name(e.path().stem().string());
    if (!read_file(e.path(), *data) ||
        !streams::probe(data->data(), data->size(), c->ogg_frames, c->ogg_channels, c->sample_rate)) {
      log::error(str(e.path().string(), ": not a readable Ogg Vorbis file; the music \"", c->name(),
                     "\" stays silent"));
      // The clip is not registered, so a listed name gets an empty one below.
      continue;
    }
    c->ogg = std::move(data);
    assets::add(AudioClip::kAssetKind, Ref<AudioClip>(c));
  }
  // A missing sound is an empty clip, so that scenes naming it still load and it stays silent.
  for (const char* name : kNames) {
    // An effect whose file exists but cannot be decoded passes this test, as it was registered
    // undecoded; its error comes from decode.
    if (assets::find(AudioClip::kAssetKind, name)) continue;
    log::error(str(dir.string(), ": no sound \"", name, "\" (", name, ".ogg); it stays silent"));
    auto c = std::make_shared<AudioClip>();
    c->set_name(name);
    assets::add(AudioClip::kAssetKind, Ref<AudioClip>(c));
  }
  // Started last, when registration is over. The thread owns its own references to the effects, so
  // clearing the assets meanwhile does not free a clip under it.
  g_loader.thread = std::thread([effects = std::move(effects)] {
    for (const auto& c : effects) {
      if (g_loader.stop) return;
      c->ready();
    }
  });
}

// Does nothing when no thread is running, so it can be called repeatedly. It joins the same thread
// object that init replaces, so the two must not run at the same time.
void wait_loaded() {
  if (g_loader.thread.joinable()) g_loader.thread.join();
}

}  // namespace mf::engine::audio
