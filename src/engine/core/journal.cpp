/*
 * Records what each poll delivers as text lines, and reads such a file back into events that can
 * be delivered again. While recording, begin_poll() opens a frame, the input functions add lines
 * until end_poll(), and stop_recording() closes the file with the frame count. For replay, load()
 * checks the whole text and builds one flat event list with a slice per frame, and apply() sends
 * one slice through the input, screen and UI calls. The recorder is a single global, so one
 * recording runs at a time.
 */
#include "engine/core/journal.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/core/input_state.h"
#include "engine/render/render_state.h"
#include "engine/ui/ui_backend.h"
#include "engine/ui/ui_engine.h"
#include "platform/log.h"

namespace mf::engine::journal {

namespace {

constexpr const char* kMagic = "marsfront-journal 1";

// A non-null `out` means a recording is running. `in_poll` is true only between begin_poll() and
// end_poll() and gates the input lines.
struct Recorder {
  std::FILE* out = nullptr;
  std::string file;
  bool in_poll = false;
  bool write_failed = false;
  unsigned long long frames = 0;
  // What the last poll left, so a poll writes only what it changed.
  int width = 0, height = 0;
  bool lock_freed = false, touch_seen = false;
};
Recorder g_rec;

// Hex floats: the replay reads back the very bits that were written.
void put(const char* format, auto... args) {
  // Only the first failure is logged, so a full disk does not fill the log on each line.
  if (std::fprintf(g_rec.out, format, args...) < 0 && !g_rec.write_failed) {
    g_rec.write_failed = true;
    log::error(str("journal: cannot write ", g_rec.file, ": ", std::strerror(errno)));
  }
}

}  // namespace

bool record_to(const std::string& file, const Header& header, std::string& error) {
  // A recording still running gets its end line before the state is replaced.
  if (g_rec.out) stop_recording();
  g_rec = Recorder{};
  g_rec.out = std::fopen(file.c_str(), "w");
  if (!g_rec.out) {
    error = str("journal: cannot write ", file, ": ", std::strerror(errno));
    return false;
  }
  g_rec.file = file;
  put("%s\nseed %llu\n", kMagic, static_cast<unsigned long long>(header.seed));
  if (header.level >= 0) put("level %d\n", header.level);
  if (!header.scene.empty()) put("scene %s\n", header.scene.c_str());
  put("offline %d\nscreen %d %d\ntouch %d\n", header.offline ? 1 : 0, header.width, header.height,
      header.touch_seen ? 1 : 0);
  // Hex floats read back to the very same value.
  for (const auto& o : header.options) put("option %s %a\n", o.key.c_str(), o.value);
  // The header already states these values, so end_poll() writes them again only once they differ.
  g_rec.width = header.width;
  g_rec.height = header.height;
  g_rec.touch_seen = header.touch_seen;
  return true;
}

bool recording() { return g_rec.out != nullptr; }

void stop_recording() {
  if (!g_rec.out) return;
  put("end %llu\n", g_rec.frames);
  // Buffered text may reach the disk only here, so a write error can first show up on closing.
  if (std::fclose(g_rec.out) != 0 && !g_rec.write_failed)
    log::error(str("journal: cannot write ", g_rec.file, ": ", std::strerror(errno)));
  g_rec.out = nullptr;
  g_rec.in_poll = false;
}

void begin_poll(double dt) {
  if (!g_rec.out) return;
  put("frame %a\n", dt);
  ++g_rec.frames;
  // Taken afresh at each poll, so a change the game made between polls is not written. Size and
  // touch are compared with the last written values instead.
  g_rec.lock_freed = render::screen_state().lock_freed;
  g_rec.in_poll = true;
}

void end_poll() {
  if (!g_rec.out) return;
  g_rec.in_poll = false;
  const auto& s = render::screen_state();
  if (s.width != g_rec.width || s.height != g_rec.height) {
    g_rec.width = s.width;
    g_rec.height = s.height;
    put("s %d %d\n", s.width, s.height);
  }
  if (s.lock_freed != g_rec.lock_freed) put("l %d\n", s.lock_freed ? 1 : 0);
  if (ui::touch_seen() != g_rec.touch_seen) {
    g_rec.touch_seen = ui::touch_seen();
    put("t %d\n", g_rec.touch_seen ? 1 : 0);
  }
}

bool capturing() { return g_rec.in_poll; }

void key(input::Id id, bool down) {
  // The name is written, not the id, so a journal still reads correctly after ids shift.
  if (g_rec.in_poll) put("k %s %d\n", input_state().name(id).c_str(), down ? 1 : 0);
}

void axis(input::Id id, float value) {
  // The value comes first because an axis name may hold spaces and is read as the rest of the
  // line.
  if (g_rec.in_poll) put("a %a %s\n", double(value), input_state().name(id).c_str());
}

void pointer(Pointer what, int pointer_id, vec2 pos) {
  if (g_rec.in_poll) put("p %c %d %a %a\n", char(what), pointer_id, double(pos.x), double(pos.y));
}

void app_state(bool foreground) {
  if (g_rec.in_poll) put("f %d\n", foreground ? 1 : 0);
}

namespace {

bool parse_flag(std::istringstream& in, bool& out) {
  int v = -1;
  if (!(in >> v) || (v != 0 && v != 1)) return false;
  out = v == 1;
  return true;
}

bool parse_hex(std::istringstream& in, double& out) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  // strtod reads the hex form that %a writes, which stream extraction does not do dependably. The
  // whole word must be used up: "0x1p-3" gives 0.125, "0x1p-3z" is refused, and so are infinities
  // and NaN.
  out = std::strtod(word.c_str(), &end);
  return end && *end == '\0' && std::isfinite(out);
}

bool parse_float(std::istringstream& in, float& out) {
  double d = 0;
  // The limit turns down absurd values before they are narrowed to float.
  if (!parse_hex(in, d) || std::fabs(d) > 1e7) return false;
  out = static_cast<float>(d);
  return true;
}

}  // namespace

// Each line sets `ok` when it parses and leaves `event` true only if it belongs to a frame; the
// checks after the chain then apply to all kinds. The first bad line ends the load, so no partial
// journal is returned.
std::optional<Journal> load(const std::string& file, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = str("journal: cannot read ", file);
    return std::nullopt;
  }
  Journal j;
  std::string line;
  int number = 0;
  bool ended = false;
  auto fail = [&](const std::string& what) {
    error = str("journal ", file, " line ", number, ": ", what);
    return std::nullopt;
  };
  if (!std::getline(in, line) || line != kMagic) {
    number = 1;
    return fail(str("expected \"", kMagic, "\""));
  }
  number = 1;
  while (std::getline(in, line)) {
    ++number;
    if (ended) return fail("text after the end line");
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    Event e;
    bool event = true;
    bool ok = true;
    if (kind == "seed") {
      ok = static_cast<bool>(words >> j.header.seed);
      event = false;
    } else if (kind == "level") {
      ok = static_cast<bool>(words >> j.header.level) && j.header.level >= 0;
      event = false;
    } else if (kind == "scene") {
      ok = static_cast<bool>(words >> j.header.scene);
      event = false;
    } else if (kind == "offline") {
      ok = parse_flag(words, j.header.offline);
      event = false;
    } else if (kind == "screen") {
      ok = static_cast<bool>(words >> j.header.width >> j.header.height) && j.header.width > 0 &&
           j.header.height > 0;
      event = false;
    } else if (kind == "touch") {
      ok = parse_flag(words, j.header.touch_seen);
      event = false;
    } else if (kind == "option") {
      Header::Option o;
      o.line = number;
      // Options are accepted only before the first frame line, since they must be in place when
      // play starts.
      ok = static_cast<bool>(words >> o.key) && parse_hex(words, o.value) && j.frames.empty();
      if (ok) j.header.options.push_back(std::move(o));
      event = false;
    } else if (kind == "frame") {
      Frame f;
      ok = parse_hex(words, f.dt) && f.dt >= 0;
      // Events are appended in file order, so a frame's slice starts at the current size. Frames
      // with 2, 0 and 3 events get first = 0, 2, 2 and count = 2, 0, 3.
      f.first = static_cast<uint32_t>(j.events.size());
      if (ok) j.frames.push_back(f);
      event = false;
    } else if (kind == "end") {
      uint64_t frames = 0;
      ok = static_cast<bool>(words >> frames);
      // A mismatch shows that frame lines were lost or added, even though the end line is there.
      if (ok && frames != j.frames.size())
        return fail(str("the end line counts ", frames, " frames, the journal holds ", j.frames.size()));
      ended = true;
      event = false;
    } else if (kind == "k" || kind == "a") {
      e.kind = kind[0];
      std::string name;
      if (kind == "k") {
        words >> name;
        ok = parse_flag(words, e.flag);
      } else {
        ok = parse_float(words, e.x);
        std::getline(words >> std::ws, name);  // axis names have spaces ("Mouse X")
      }
      // Names become ids here, so an unknown one fails the load and not the middle of a replay.
      if (ok && !input_state().lookup(name, e.id)) return fail(str("unknown key or axis \"", name, "\""));
    } else if (kind == "p") {
      e.kind = 'p';
      std::string what;
      // Pointer ids run from 0 to 15, and the letter must be one of the values of Pointer.
      ok = static_cast<bool>(words >> what >> e.pointer) && what.size() == 1 &&
           std::strchr("dmuhg", what[0]) != nullptr && e.pointer >= 0 && e.pointer < 16 &&
           parse_float(words, e.x) && parse_float(words, e.y);
      if (ok) e.what = what[0];
    } else if (kind == "s") {
      e.kind = 's';
      int w = 0, h = 0;
      // Sizes travel in the event's float fields, which hold whole numbers up to 16384 exactly.
      ok = static_cast<bool>(words >> w >> h) && w > 0 && h > 0 && w <= 16384 && h <= 16384;
      e.x = float(w), e.y = float(h);
    } else if (kind == "l" || kind == "t" || kind == "f") {
      e.kind = kind[0];
      ok = parse_flag(words, e.flag);
    } else {
      return fail(str("unknown line \"", line, "\""));
    }
    std::string extra;
    // Leftover words make a line invalid. Axis lines are exempt because their name has taken the
    // rest of the line.
    if (ok && kind != "a" && (words >> extra)) ok = false;
    if (!ok) return fail(str("cannot read \"", line, "\""));
    if (event) {
      // The event is counted on the last frame, so one must exist before back() is used.
      if (j.frames.empty()) return fail("an event before the first frame line");
      j.events.push_back(e);
      ++j.frames.back().count;
    }
  }
  if (!ended) return fail("the journal ends without its end line (cut short?)");
  return j;
}

// `frame` must come from the same journal, as its range indexes the events unchecked. Events go
// out in recorded order, which matters when a key goes down and up in one frame.
void apply(const Journal& journal, const Frame& frame, AppStateFn app_state) {
  auto& in = input_state();
  auto& screen = render::screen_state();
  for (uint32_t i = frame.first; i < frame.first + frame.count; ++i) {
    const Event& e = journal.events[i];
    const vec2 at(e.x, e.y);
    switch (e.kind) {
      case 'k':
        in.set_down(e.id, e.flag);
        break;
      case 'a':
        in.set_axis(e.id, e.x);
        break;
      case 'p':
        if (e.what == 'd') ui::pointer_down(e.pointer, at);
        if (e.what == 'm') ui::pointer_move(e.pointer, at);
        if (e.what == 'u') ui::pointer_up(e.pointer, at);
        if (e.what == 'h') ui::pointer_hover(at);
        if (e.what == 'g') ui::pointer_gone();
        break;
      case 's':
        // Fullscreen is not part of the journal, so the current setting is passed on.
        render::set_screen_size(int(e.x), int(e.y), screen.fullscreen);
        break;
      case 'l':
        screen.lock_freed = e.flag;
        break;
      case 't':
        ui::set_touch_seen(e.flag);
        break;
      case 'f':
        if (app_state) app_state(e.flag);
        break;
      default:
        break;
    }
  }
}

uint64_t hash_text(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  // Reading bytes as unsigned keeps values above 127 from being sign-extended into the high bits.
  // The multiplication wraps at 64 bits, and an empty text returns the starting value.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace mf::engine::journal
