#pragma once
// The input journal: what each frame's poll delivered (keys, axes, pointer events, screen and
// pointer-lock changes) with the frame's time step, as text lines, so a desktop run can be played
// back headless to the same state. Only what arrives during a poll is written: the game's own
// writes to the input state (panels using a key, scripts) happen again by themselves on replay.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/math.h"

namespace mf::engine::journal {

// What the run started from; a replay starts the same way.
struct Header {
  uint64_t seed = 0;
  int level = -1;     // a mission started straight away, else -1
  std::string scene;  // else the first scene ("" for the default)
  bool offline = false;
  int width = 1280, height = 720;
  bool touch_seen = false;
  // The player's options that change play, in their stored form ("option KEY VALUE" lines); the
  // replay writes them into its store before the first frame. `line` is where each was read.
  struct Option {
    std::string key;
    double value = 0;
    int line = 0;
  };
  std::vector<Option> options;
};

// Opens `file` and writes the header; false with `error` when it cannot be written.
bool record_to(const std::string& file, const Header& header, std::string& error);
bool recording();
// Writes the closing line with the frame count and closes the file.
void stop_recording();

// Around the present's poll: the frame's time step, then whatever the poll delivers.
void begin_poll(double dt);
void end_poll();

// Taps at the input choke points; nothing happens unless a poll is being recorded.
bool capturing();
void key(input::Id id, bool down);
void axis(input::Id id, float value);
enum class Pointer : char { Down = 'd', Move = 'm', Up = 'u', Hover = 'h', Gone = 'g' };
void pointer(Pointer what, int pointer_id, vec2 pos);
void app_state(bool foreground);

struct Event {
  char kind =
      0;  // 'k' key, 'a' axis, 'p' pointer, 's' screen size, 'l' pointer freed, 't' touch, 'f' app state
  char what = 0;  // pointer: Pointer's letter
  uint16_t id = 0;
  int pointer = 0;
  float x = 0, y = 0;
  bool flag = false;
};
struct Frame {
  double dt = 0;
  uint32_t first = 0, count = 0;  // in Journal::events
};
struct Journal {
  Header header;
  std::vector<Frame> frames;
  std::vector<Event> events;
};

// Reads a journal; nullopt with `error` naming the file, the line and what is wrong.
std::optional<Journal> load(const std::string& file, std::string& error);

// Delivers one frame's events as its poll did. `app_state` receives focus changes (may be empty).
using AppStateFn = void (*)(bool foreground);
void apply(const Journal& journal, const Frame& frame, AppStateFn app_state);

// 64-bit FNV-1a of a text: the state hash printed at the end of a recorded or replayed run.
uint64_t hash_text(const std::string& text);

}  // namespace mf::engine::journal
