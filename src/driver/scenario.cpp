// The scenario driver: a script's commands and conditions, run line by line against the game.
#include "driver/scenario.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "driver/script_hooks.h"
#include "driver/script_line.h"
#include "driver/state_dump.h"
#include "driver/target.h"
#include "driver/values.h"
#include "engine/core/guard.h"
#include "engine/core/input_state.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/input/bindings.h"
#include "engine/physics/bullet_physics.h"
#include "engine/ui/ui_driver.h"
#include "engine/ui/ui_engine.h"
#include "platform/audio.h"
#include "platform/component.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/quality.h"
#include "platform/random.h"
#include "platform/time.h"

namespace mf::app {

namespace {

using Words = std::vector<Word>;
// The fixed step, in seconds, of the frames run by "seconds" and "until", and the default step of
// "frames".
constexpr double kFrame = 1.0 / 60.0;
// Game seconds that "until" waits when the line gives no limit: 30 s is 1800 frames.
constexpr double kDefaultWithin = 30.0;

// Accepts a word only if the whole of it is a decimal number that fits: "12x", "+5", an empty word
// and an overflow are refused. After a refusal `out` may already hold the leading digits, so
// callers must not use it.
bool parse_int(std::string_view s, long long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

// The copy gives strtod the terminating zero that a string_view lacks. The finite test turns away
// "nan", "inf" and overflows such as "1e999", which strtod itself would accept.
bool parse_float(std::string_view s, double& out) {
  if (s.empty()) return false;
  std::string copy(s);
  char* end = nullptr;
  out = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size() && std::isfinite(out);
}

// Rebuilds the words from `from` up to but not including `to`, for messages. Quotes are put back,
// so a quoted word reads as it did in the script.
std::string join(const Words& w, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to && i < w.size(); ++i) {
    if (i > from) s += ' ';
    s += w[i].quoted ? "\"" + w[i].text + "\"" : w[i].text;
  }
  return s;
}

// The result of a condition: it held, it did not (with what was seen), or it could not be asked.
struct Outcome {
  // Held is the default, which is why held() can return an empty Outcome.
  enum { Held, NotHeld, Error } state = Held;
  std::string got;  // NotHeld: what was seen; Error: what is wrong

  static Outcome held() { return {}; }
  static Outcome saw(std::string got) { return {NotHeld, std::move(got)}; }
  static Outcome error(std::string why) { return {Error, std::move(why)}; }
};

// Strings keep their quotes, so a message tells the text "5" from the number 5.
std::string shown(const nlohmann::json& v) {
  return v.is_string() ? "\"" + v.get<std::string>() + "\"" : v.dump();
}

// Runs one script from its first line to its last. run() splits a line into words, execute() picks
// the handler, and handlers report trouble through fail(), which counts it and lets the script go
// on. Conditions go through evaluate(), which neither prints nor counts: cmd_expect asks once,
// cmd_until asks again after each frame. Input set by a command waits in the input state until
// frame() runs the world and then takes back taps and axis moves.
class Driver {
 public:
  // Listens to the log from construction on, so the "log" conditions also see lines written before
  // "start". The line arrives as a view and is copied to outlive the call.
  Driver(Launch& launch, std::string file) : launch_(launch), file_(std::move(file)) {
    sink_ = log::add_sink([this](LogLevel, std::string_view line) {
      std::lock_guard lock(log_mutex_);
      log_lines_.emplace_back(line);
    });
  }
  // The sink captures `this`, so it is removed here, before the members it writes to are
  // destroyed.
  ~Driver() { log::remove_sink(sink_); }

  // Returns 0 when nothing failed, 1 when at least one line failed, and 2 when the script could
  // not be opened, in which case nothing has run.
  int run(const std::string& dump_file) {
    std::ifstream in(file_);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read the script\n", file_.c_str());
      return 2;
    }
    sdk_script_begin();
    std::string text;
    Words words;
    while (std::getline(in, text)) {
      // Counted before the line is split, so blank and malformed lines count too and fail() names
      // the right place.
      ++line_;
      std::string error;
      if (!split_words(text, words, error)) {
        fail(error);
        continue;
      }
      // execute() reads the first word without checking, so a line without words must stop here.
      if (!words.empty()) execute(words);
    }
    // The closing dump comes before the tally, so a dump that cannot be written shows in the count
    // and in the exit status.
    if (!dump_file.empty() && !write_state(dump_file)) fail("dump: cannot write " + dump_file);
    std::printf("%d passed, %d failed\n", passed_, failed_);
    std::fflush(stdout);
    return failed_ > 0 ? 1 : 0;
  }

 private:
  using Handler = void (Driver::*)(const Words&);
  // One row of the command table. With both flags false the command may come before or after
  // "start".
  struct Command {
    const char* name;
    bool needs_game;  // only after start
    bool setup;       // only before start
    Handler handler;
  };

  // Records a failure at the current line without stopping the script. The flush puts the message
  // out at once, so it is not lost if a later command brings the process down.
  void fail(const std::string& message) {
    std::printf("%s:%d: %s\n", file_.c_str(), line_, message.c_str());
    std::fflush(stdout);
    ++failed_;
  }

  void execute(const Words& w) {
    // clang-format off
    static const Command kCommands[] = {
        {"seed", false, true, &Driver::cmd_seed},
        {"memory", false, true, &Driver::cmd_memory},
        {"online", false, false, &Driver::cmd_online},
        {"offline", false, false, &Driver::cmd_online},
        {"build", false, true, &Driver::cmd_build},
        {"setting", false, true, &Driver::cmd_setting},
        {"prefs", false, false, &Driver::cmd_prefs},
        {"start", false, false, &Driver::cmd_start},
        {"load", true, false, &Driver::cmd_load},
        {"frames", true, false, &Driver::cmd_frames},
        {"seconds", true, false, &Driver::cmd_seconds},
        {"until", true, false, &Driver::cmd_until},
        {"expect", false, false, &Driver::cmd_expect},
        {"call", true, false, &Driver::cmd_call},
        {"set", false, false, &Driver::cmd_set},
        {"key", true, false, &Driver::cmd_key},
        {"hold", true, false, &Driver::cmd_key},
        {"release", true, false, &Driver::cmd_key},
        {"axis", true, false, &Driver::cmd_axis},
        {"click", true, false, &Driver::cmd_widget},
        {"slider", true, false, &Driver::cmd_widget},
        {"toggle", true, false, &Driver::cmd_widget},
        {"trigger", true, false, &Driver::cmd_contact},
        {"collide", true, false, &Driver::cmd_contact},
        {"dump", false, false, &Driver::cmd_dump},
        {"add", true, false, &Driver::cmd_add},
        {"pointer", true, false, &Driver::cmd_pointer},
    };
    // clang-format on
    const std::string& name = w[0].text;
    // The hooks see the line before the table does, so a hook that claims a name wins over a
    // built-in command of that name. The first hook to return true ends the search; it has handled
    // the line even when it leaves an error, which then counts as one failure.
    std::string hook_error;
    if (run_sdk_command(w, hook_error) || run_kit_command(w, hook_error) ||
        run_autopilot_command(w, hook_error)) {
      if (!hook_error.empty()) fail(hook_error);
      return;
    }
    for (const auto& c : kCommands) {
      if (name != c.name) continue;
      // "start" carries neither flag, so a second "start" gets past these checks and is refused in
      // its own handler.
      if (c.needs_game && !launch_.started()) {
        fail("\"" + name + "\" needs the game running; put \"start\" before it");
      } else if (c.setup && launch_.started()) {
        fail("\"" + name + "\" sets up the run and must come before \"start\"");
      } else {
        (this->*c.handler)(w);
      }
      return;
    }
    fail("unknown command \"" + name + "\"");
  }

  // Checks the word count, command name included: "seed N" is 2 to 2. A false result has already
  // been reported, so the caller just returns.
  bool arity(const Words& w, std::size_t lo, std::size_t hi, const char* usage) {
    if (w.size() >= lo && w.size() <= hi) return true;
    fail(std::string("usage: ") + usage);
    return false;
  }

  // Runs one frame; keys tapped with `key` go up after the frame that saw them go down.
  void frame(double dt) {
    // The world runs first, while tapped keys are still down and moved axes still hold their
    // values; clearing them earlier would hide them from the game.
    engine::World::get().frame(dt);
    auto& input = engine::input_state();
    for (auto id : taps_) {
      input.set_down(id, false);
      // Applied again after the release, so the buttons and axes bound to the key follow it up as
      // well.
      engine::input_bindings::apply_key(engine::input_bindings::active(), input, id);
    }
    taps_.clear();
    // An axis goes back to 0 after one frame, so a longer move needs an "axis" line before each
    // frame.
    for (auto id : moved_axes_) input.set_axis(id, 0);
    moved_axes_.clear();
  }

  // ---- set-up ----

  void cmd_seed(const Words& w) {
    long long n = 0;
    if (!arity(w, 2, 2, "seed N")) return;
    // Negative numbers are refused before the cast, which would wrap -1 to the largest 64-bit
    // seed.
    if (!parse_int(w[1].text, n) || n < 0)
      return fail("seed: expected a whole number, got \"" + w[1].text + "\"");
    random::seed(static_cast<uint64_t>(n));
  }

  void cmd_memory(const Words& w) {
    long long mb = 0;
    if (!arity(w, 2, 2, "memory MB")) return;
    // The upper bound, 1073741824, fits an int, so the cast below cannot lose anything.
    if (!parse_int(w[1].text, mb) || mb < 0 || mb > (1 << 30)) {
      return fail("memory: expected megabytes, got \"" + w[1].text + "\"");
    }
    device::set_memory_mb(static_cast<int>(mb));
  }

  void cmd_online(const Words& w) {
    // Both commands share this handler, and the command word itself is the value.
    if (arity(w, 1, 1, "online | offline")) device::set_online(w[0].text == "online");
  }

  void cmd_build(const Words& w) {
    if (!arity(w, 2, 2, "build debug|release")) return;
    if (w[1].text != "debug" && w[1].text != "release") {
      return fail("build: expected debug or release, got \"" + w[1].text + "\"");
    }
    device::set_debug_build(w[1].text == "debug");
  }

  // setting KEY VALUE: a text setting for this run, as if data/settings.json said so.
  void cmd_setting(const Words& w) {
    if (arity(w, 3, 3, "setting KEY VALUE")) engine::settings::set_text(w[1].text, w[2].text);
  }

  void cmd_prefs(const Words& w) {
    if (w.size() == 2 && w[1].text == "clear") return PrefsStore::DeleteAll();
    if (w.size() != 4 || (w[1].text != "int" && w[1].text != "float")) {
      return fail("usage: prefs clear | prefs int KEY V | prefs float KEY V");
    }
    if (w[1].text == "int") {
      long long v = 0;
      // The range is checked while the number is still 64 bits wide; after the cast an overflow
      // could no longer be seen.
      if (!parse_int(w[3].text, v) || v < INT32_MIN || v > INT32_MAX) {
        return fail("prefs int: expected a 32-bit whole number, got \"" + w[3].text + "\"");
      }
      PrefsStore::SetInt(w[2].text, static_cast<int32_t>(v));
    } else {
      double v = 0;
      if (!parse_float(w[3].text, v))
        return fail("prefs float: expected a number, got \"" + w[3].text + "\"");
      PrefsStore::SetFloat(w[2].text, static_cast<float>(v));
    }
  }

  // ---- running ----

  void cmd_start(const Words& w) {
    if (!arity(w, 1, 2, "start [SCENE]")) return;
    if (launch_.started()) return fail("start: the game has already started");
    // Called before the launch, so the hook side knows of the start even when the scene then fails
    // to load.
    sdk_script_started();
    if (!launch_.start(w.size() == 2 ? w[1].text : ""))
      fail("start: the scene did not load (see the log above)");
  }

  void cmd_load(const Words& w) {
    if (!arity(w, 2, 2, "load SCENE")) return;
    if (!engine::World::get().load_now(w[1].text)) fail("load: scene \"" + w[1].text + "\" did not load");
  }

  void cmd_frames(const Words& w) {
    if (!arity(w, 2, 3, "frames N [DT]")) return;
    long long n = 0;
    double dt = kFrame;
    if (!parse_int(w[1].text, n) || n < 0) return fail("frames: expected a count, got \"" + w[1].text + "\"");
    // A step of 0 is refused and one of exactly 1 second is allowed. Without a third word the step
    // stays at kFrame.
    if (w.size() == 3 && (!parse_float(w[2].text, dt) || dt <= 0 || dt > 1)) {
      return fail("frames: expected a frame time in seconds (0 to 1), got \"" + w[2].text + "\"");
    }
    for (long long i = 0; i < n; ++i) frame(dt);
  }

  void cmd_seconds(const Words& w) {
    double s = 0;
    if (!arity(w, 2, 2, "seconds S")) return;
    if (!parse_float(w[1].text, s) || s < 0)
      return fail("seconds: expected seconds, got \"" + w[1].text + "\"");
    // Rounds to the nearest whole frame: 0.5 s is 30 frames, 0.01 s is 0.6 and so 1 frame, and
    // 0.008 s is 0.48 and so none.
    const long long n = std::llround(s / kFrame);
    for (long long i = 0; i < n; ++i) frame(kFrame);
  }

  void cmd_until(const Words& w) {
    std::size_t end = w.size();
    double within = kDefaultWithin;
    // Only an unquoted "within" as the last word but one is the limit; in quotes it stays part of
    // the condition.
    if (end >= 3 && w[end - 2].text == "within" && !w[end - 2].quoted) {
      if (!parse_float(w[end - 1].text, within) || within < 0) {
        return fail("until: expected seconds after \"within\", got \"" + w[end - 1].text + "\"");
      }
      end -= 2;
    }
    // Tested after the limit is cut off, so "until within 5" counts as having no condition.
    if (end < 2) return fail("usage: until CONDITION [within S]");
    const Words cond(w.begin() + 1, w.begin() + static_cast<std::ptrdiff_t>(end));
    // The condition is tested before the first frame and once after each, so a limit of 1 s means
    // up to 60 frames and 61 tests. A condition that already holds costs no frame, and "within 0"
    // tests once without running any.
    const long long limit = std::llround(within / kFrame);
    Outcome last;
    for (long long i = 0;; ++i) {
      // An Error does not end the wait: the target may not exist yet and appear some frames later.
      // Only the last outcome is reported.
      last = evaluate(cond);
      if (last.state == Outcome::Held) {
        ++passed_;
        return;
      }
      // A game that has asked to quit gets no more frames, so the wait ends early with what was
      // last seen.
      if (i >= limit || engine::World::get().quit_requested()) break;
      frame(kFrame);
    }
    const std::string what = join(cond, 0, cond.size());
    if (last.state == Outcome::Error)
      return fail(mf::str("expected ", what, " within ", within, " s, but ", last.got));
    fail(mf::str("expected ", what, " within ", within, " s, got ", last.got));
  }

  void cmd_expect(const Words& w) {
    if (w.size() < 2) return fail("usage: expect CONDITION");
    // Tested once, in the state the last command left; no frame runs here. The copy drops the
    // command word so that evaluate() finds the condition's name first.
    const Words cond(w.begin() + 1, w.end());
    const Outcome o = evaluate(cond);
    if (o.state == Outcome::Held) {
      ++passed_;
    } else if (o.state == Outcome::Error) {
      fail("expect " + join(cond, 0, cond.size()) + ": " + o.got);
    } else {
      fail("expected " + join(cond, 0, cond.size()) + ", got " + o.got);
    }
  }

  void cmd_call(const Words& w) {
    if (!arity(w, 3, 4, "call TARGET OP [ARG]")) return;
    Target t;
    std::string error;
    if (!resolve_target(w[1].text, t, error)) return fail("call: " + error);
    auto c = t.as_component();
    if (!c) return fail("call: " + w[1].text + " is not a component");
    const OpDesc* op = c->info().op(w[2].text);
    if (!op) {
      // Operations come first: a routine is started only when no operation has that name and no
      // argument was given.
      if (c->info().routine(w[2].text) && w.size() == 3) {
        c->start_routine(w[2].text);
        return;
      }
      return fail("call: " + c->class_name() + " has no operation \"" + w[2].text + "\"");
    }
    OpArg arg;
    arg.kind = op->arg;
    // Fails in both directions: an operation without an argument given a fourth word, and one with
    // an argument given only three.
    if ((op->arg == ArgKind::None) != (w.size() == 3)) {
      return fail(mf::str("call: ", c->class_name(), ".", op->name, " takes ",
                          op->arg == ArgKind::None ? "no argument" : arg_kind_name(op->arg)));
    }
    if (op->arg == ArgKind::Int) {
      long long v = 0;
      // Checked in 64 bits, so a number too large for an int is reported and never cut down to
      // another value.
      if (!parse_int(w[3].text, v) || v < INT32_MIN || v > INT32_MAX) {
        return fail("call: " + op->name + " takes a whole number, got \"" + w[3].text + "\"");
      }
      arg.i = static_cast<int>(v);
    } else if (op->arg == ArgKind::Float) {
      double v = 0;
      if (!parse_float(w[3].text, v))
        return fail("call: " + op->name + " takes a number, got \"" + w[3].text + "\"");
      arg.f = static_cast<float>(v);
    } else if (op->arg == ArgKind::String) {
      arg.s = w[3].text;
    }
    Component* raw = c.get();
    engine::guarded(raw, op->name, [&] { op->call(*raw, arg); });
  }

  void cmd_set(const Words& w) {
    if (!arity(w, 3, 3, "set TARGET VALUE")) return;
    Target t;
    std::string error;
    if (!resolve_target(w[1].text, t, error)) return fail("set: " + error);
    if (!t.is_value()) return fail("set: " + w[1].text + " is not a field or a static");
    // A static needs no object, so it can be set before the game starts; a field belongs to a
    // component of the running game.
    if (!t.is_static && !launch_.started()) return fail("set: fields can be set once the game has started");
    // The word is turned into a typed value, and the target's type decides whether it fits. An
    // empty result means it was stored.
    error = assign_value(*t.type, t.storage, word_value(w[2]));
    if (!error.empty()) fail("set " + w[1].text + ": " + error);
  }

  // axis NAME V: an axis ("Mouse X" in pixels) reads V for the next frame, as a mouse moved then.
  void cmd_axis(const Words& w) {
    if (!arity(w, 3, 3, "axis NAME V")) return;
    auto& input = engine::input_state();
    input::Id id = 0;
    double v = 0;
    // An unknown name and the name of a key give the same message, since neither can take an axis
    // value.
    if (!input.lookup(w[1].text, id) || !input.is_axis(id)) return fail("unknown axis \"" + w[1].text + "\"");
    if (!parse_float(w[2].text, v)) return fail("axis: \"" + w[2].text + "\" is not a number");
    input.set_axis(id, static_cast<float>(v));
    // Noted so that frame() puts the axis back to 0 once the game has seen it.
    moved_axes_.push_back(id);
  }

  void cmd_key(const Words& w) {
    if (!arity(w, 2, 2, "key|hold|release NAME")) return;
    auto& input = engine::input_state();
    input::Id id = 0;
    if (!input.lookup(w[1].text, id)) return fail("unknown key or button \"" + w[1].text + "\"");
    if (input.is_axis(id)) return fail("\"" + w[1].text + "\" is an axis, not a key");
    const std::string& verb = w[0].text;
    // "key" and "hold" both press. They differ only in the tap list below: a held key stays down
    // over frames until a "release" line.
    input.set_down(id, verb != "release");
    // A key also moves the buttons and axes it is bound to, as on the desktop ("R" is "Reload").
    engine::input_bindings::apply_key(engine::input_bindings::active(), input, id);
    if (verb == "key") taps_.push_back(id);
  }

  // pointer down|move|up N TARGET [DX DY]: finger (or mouse) N at the widget's centre, moved by DX, DY
  // screen pixels (y down), through the same hit-testing as a real touch.
  void cmd_pointer(const Words& w) {
    constexpr const char* kUsage = "pointer down|move|up N TARGET [DX DY]";
    if (w.size() != 4 && w.size() != 6) return fail(std::string("usage: ") + kUsage);
    const std::string& phase = w[1].text;
    long long n = 0;
    double dx = 0, dy = 0;
    // Fingers are numbered 0 to 9. Offsets are parsed only when both are present; otherwise they
    // stay 0 and the pointer lands on the centre.
    if ((phase != "down" && phase != "move" && phase != "up") || !parse_int(w[2].text, n) || n < 0 || n > 9 ||
        (w.size() == 6 && (!parse_float(w[4].text, dx) || !parse_float(w[5].text, dy))))
      return fail(std::string("usage: ") + kUsage);
    auto o = object_at(w[3].text);
    auto r = o ? o->get_component<UiRect>() : Ref<UiRect>{};
    if (!r) return fail("pointer: no widget at " + w[3].text);
    // Laid out as the last frame drew it.
    engine::ui::DrawList list;
    // The list is not used afterwards. Collecting it at the current screen size comes before the
    // widget's rectangle is read, so that the position matches the layout.
    const vec2 size = engine::ui::screen_size();
    engine::ui::collect(list, static_cast<int>(size.x), static_cast<int>(size.y));
    const vec4 box = r->screen_rect();
    // The rectangle is a corner and a size: (100, 50, 40, 20) with an offset of 5, 0 gives the
    // point (125, 60).
    const vec2 at(box.x + box.z / 2 + static_cast<float>(dx), box.y + box.w / 2 + static_cast<float>(dy));
    const int id = static_cast<int>(n);
    if (phase == "down") {
      engine::ui::pointer_down(id, at);
    } else if (phase == "move") {
      engine::ui::pointer_move(id, at);
    } else {
      engine::ui::pointer_up(id, at);
    }
  }

  // add CLASS /object/path: a component placed as scene data would place it (awake, then start).
  void cmd_add(const Words& w) {
    if (!arity(w, 3, 3, "add CLASS /object/path")) return;
    const ClassInfo* cls = registry::find(w[1].text);
    if (!cls) return fail("add: no component class \"" + w[1].text + "\"");
    // The leading slash is required, so only the path form works here and not the other ways of
    // naming a target.
    if (w[2].text.empty() || w[2].text[0] != '/')
      return fail("add: expected an object path, got \"" + w[2].text + "\"");
    auto o = object_at(w[2].text);
    if (!o) return fail("add: no object at " + w[2].text);
    if (!o->add_component(*cls)) fail("add: " + cls->name + " cannot be added to " + o->path());
  }

  void cmd_dump(const Words& w) {
    // Nothing is written when the word count is wrong; arity() has reported that already, so it
    // makes one failure and not two.
    if (arity(w, 2, 2, "dump FILE") && !write_state(w[1].text)) fail("dump: cannot write " + w[1].text);
  }

  // click TARGET, slider TARGET V, toggle TARGET on|off: as a player would, refused when they could not.
  void cmd_widget(const Words& w) {
    const std::string& verb = w[0].text;
    // Picks the expected count by verb, since "click" takes no value and the other two take one.
    if (verb == "click" ? !arity(w, 2, 2, "click TARGET")
                        : !arity(w, 3, 3, verb == "slider" ? "slider TARGET V" : "toggle TARGET on|off")) {
      return;
    }
    Target t;
    std::string error;
    if (!resolve_target(w[1].text, t, error)) return fail(verb + ": " + error);
    auto c = t.as_component();
    if (verb == "click") {
      auto button = c.as<Button>();
      if (!button) return fail("click: " + w[1].text + " is not a button");
      // The three UI calls return the reason they refused, or an empty string, so a refused action
      // ends as one failure at the bottom of this handler.
      error = engine::ui::click(*button);
    } else if (verb == "slider") {
      auto slider = c.as<Slider>();
      double v = 0;
      if (!slider) return fail("slider: " + w[1].text + " is not a slider");
      if (!parse_float(w[2].text, v)) return fail("slider: expected a number, got \"" + w[2].text + "\"");
      error = engine::ui::slide(*slider, static_cast<float>(v));
    } else {
      auto toggle = c.as<Toggle>();
      if (!toggle) return fail("toggle: " + w[1].text + " is not a toggle");
      if (w[2].text != "on" && w[2].text != "off")
        return fail("toggle: expected on or off, got \"" + w[2].text + "\"");
      error = engine::ui::set_toggle(*toggle, w[2].text == "on");
    }
    if (!error.empty()) fail(verb + " " + w[1].text + ": " + error);
  }

  // trigger enter|exit TARGET BODY, collide enter|exit TARGET BODY: what the physics engine would send.
  void cmd_contact(const Words& w) {
    const std::string& verb = w[0].text;
    if (!arity(w, 4, 4,
               verb == "trigger" ? "trigger enter|exit TARGET BODY" : "collide enter|exit TARGET BODY")) {
      return;
    }
    if (w[1].text != "enter" && w[1].text != "exit") {
      return fail(verb + ": expected enter or exit, got \"" + w[1].text + "\"");
    }
    Target volume, body;
    std::string error;
    // Stops at the first target that fails, so the message is about that one.
    if (!resolve_target(w[2].text, volume, error) || !resolve_target(w[3].text, body, error)) {
      return fail(verb + ": " + error);
    }
    auto a = volume.as_object(), b = body.as_object();
    // When neither is an object, the first one is named.
    if (!a || !b) return fail(verb + ": " + (a ? w[3].text : w[2].text) + " is not an object");
    const bool enter = w[1].text == "enter";
    // The result tells whether an event went out. Without the check below, a contact that changed
    // nothing would pass unnoticed.
    const bool sent = verb == "trigger" ? engine::physics::simulate_trigger(*a, *b, enter)
                                        : engine::physics::simulate_collision(*a, *b, enter);
    if (!sent)
      fail(mf::str(verb, " ", w[1].text, ": nothing sent (", a->path(), " and ", b->path(),
                   enter ? " already touch" : " do not touch", ", or one has no collider)"));
  }

  // ---- conditions ----

  Outcome evaluate(const Words& c) {
    // The first matching kind returns. Both callers make sure that there is at least one word, so
    // c[0] exists. A malformed condition gives Error and not NotHeld, so a typing mistake does not
    // read as a wrong game state.
    const std::string& kind = c[0].text;
    // The count includes the condition's own name: "scene NAME" is 2.
    auto want = [&](std::size_t n) { return c.size() == n; };
    if (kind == "prefs") {
      if (!want(4) || (c[1].text != "int" && c[1].text != "float"))
        return Outcome::error("usage: prefs int|float KEY V");
      double v = 0;
      if (!parse_float(c[3].text, v)) return Outcome::error("expected a number, got \"" + c[3].text + "\"");
      if (c[1].text == "int") {
        // Compared as a double, which holds a 32-bit integer exactly, so an expected 2.5 can never
        // match.
        const int32_t got = PrefsStore::GetInt(c[2].text);
        return got == v ? Outcome::held() : Outcome::saw(std::to_string(got));
      }
      const float got = PrefsStore::GetFloat(c[2].text);
      // The stored value is a float and the expected one a double: 0.1 differs between the two by
      // about 1.5e-9, so equality would fail.
      return std::fabs(got - v) <= 1e-4 ? Outcome::held() : Outcome::saw(mf::str(got));
    }
    if (kind == "scene") {
      if (!want(2)) return Outcome::error("usage: scene NAME");
      const auto& got = engine::World::get().active_scene_name();
      return got == c[1].text ? Outcome::held() : Outcome::saw("\"" + got + "\"");
    }
    if (kind == "timescale") {
      double v = 0;
      if (!want(2) || !parse_float(c[1].text, v)) return Outcome::error("usage: timescale V");
      return std::fabs(time::scale() - v) <= 1e-4 ? Outcome::held() : Outcome::saw(mf::str(time::scale()));
    }
    if (kind == "listener") {
      double v = 0;
      if (!want(2) || !parse_float(c[1].text, v)) return Outcome::error("usage: listener V");
      const float got = audio::listener_volume();
      return std::fabs(got - v) <= 1e-4 ? Outcome::held() : Outcome::saw(mf::str(got));
    }
    if (kind == "count") {
      long long n = 0;
      if (!want(4) || c[1].text != "tag" || !parse_int(c[3].text, n))
        return Outcome::error("usage: count tag TAG N");
      const auto got = static_cast<long long>(GameObject::find_all_with_tag(c[2].text).size());
      return got == n ? Outcome::held() : Outcome::saw(std::to_string(got));
    }
    // A "no" followed by another word is not taken here and ends as an unknown condition.
    if (kind == "log" || (kind == "no" && c.size() >= 2 && c[1].text == "log")) {
      const bool negate = kind == "no";
      if (c.size() != (negate ? 3u : 2u))
        return Outcome::error(negate ? "usage: no log \"TEXT\"" : "usage: log \"TEXT\"");
      const std::string& text = c.back().text;
      std::string found;
      {
        // Held only for the search. The matching line is copied out, so the outcome is built after
        // the lock is released.
        std::lock_guard lock(log_mutex_);
        for (const auto& l : log_lines_) {
          // A part of a line is enough, and lines are kept for the whole run: once a text has been
          // logged, "no log" with that text fails from then on.
          if (l.find(text) != std::string::npos) {
            found = l;
            break;
          }
        }
      }
      if (negate) return found.empty() ? Outcome::held() : Outcome::saw("the line \"" + found + "\"");
      return !found.empty() ? Outcome::held() : Outcome::saw("no such line");
    }
    if (kind == "active" || kind == "interactable") {
      if (!want(3) || (c[2].text != "true" && c[2].text != "false"))
        return Outcome::error("usage: " + kind + " TARGET true|false");
      Target t;
      std::string error;
      if (!resolve_target(c[1].text, t, error)) return Outcome::error(error);
      const bool expect = c[2].text == "true";
      bool got = false;
      if (kind == "active") {
        // A component must be enabled as well as active; an object only has to be active along
        // with its parents. A target that is a value goes the object way.
        if (!t.is_value() && t.component) {
          got = t.component->is_active_and_enabled();
        } else {
          auto o = t.as_object();
          if (!o) return Outcome::error(c[1].text + " is not an object or component");
          got = o->active_in_hierarchy();
        }
      } else {
        // Asked of an object, the flag comes from the first of its components that has one, so the
        // path of a button's object is enough.
        auto v = field_of(t, {"interactable"});
        if (!v.is_boolean()) return Outcome::error(c[1].text + " has no interactable flag");
        got = v.get<bool>();
      }
      return got == expect ? Outcome::held() : Outcome::saw(got ? "true" : "false");
    }
    // A pose gets the first try. An empty answer means that the line is about an ordinary field
    // and goes on below, where five words are a usage error.
    if (kind == "value" && (want(3) || want(5))) {
      if (auto o = transform_value(c); o.has_value()) return *o;
    }
    if (kind == "text" || kind == "value" || kind == "volume") {
      if (!want(3)) return Outcome::error("usage: " + kind + " TARGET V");
      Target t;
      std::string error;
      if (!resolve_target(c[1].text, t, error)) return Outcome::error(error);
      nlohmann::json got;
      if (kind == "text") {
        got = field_of(t, {"text"});
      } else if (kind == "volume") {
        got = field_of(t, {"volume"});
      } else {
        // "value" is preferred, and "fillAmount" serves components that have no such field.
        got = field_of(t, {"value", "fillAmount"});
      }
      // "Discarded" marks a field that was not found, which keeps it apart from a field that holds
      // null.
      if (got.is_discarded()) return Outcome::error(c[1].text + " has no " + kind);
      // Text is compared as a string even when it looks like a number, so a label showing 5
      // matches the word 5. The other kinds convert the word first.
      const nlohmann::json expect = kind == "text" ? nlohmann::json(c[2].text) : word_value(c[2]);
      return same_value(expect, got) ? Outcome::held() : Outcome::saw(shown(got));
    }
    if (kind == "gone") {
      if (!want(2)) return Outcome::error("usage: gone TARGET");
      bool gone = false;
      std::string error;
      // Has its own lookup because resolve_target() reports a target it cannot find as an error,
      // while here absence is the wanted answer.
      if (!target_gone(c[1].text, gone, error)) return Outcome::error(error);
      return gone ? Outcome::held() : Outcome::saw("it is still in the scene");
    }
    if (kind == "played") return played(c);
    if (kind == "quality" && want(3) && c[1].text == "preset") {
      // The name is checked first, so a misspelt preset is an error and not a mismatch.
      if (!quality::parse_preset(c[2].text)) return Outcome::error("usage: quality preset low|medium|high");
      const std::string_view got = quality::preset_name(quality::current_preset());
      return got == c[2].text ? Outcome::held() : Outcome::saw(std::string(got));
    }
    if (kind == "quality") {
      long long n = 0;
      if (!want(3) || (c[1].text != "texture" && c[1].text != "lights") || !parse_int(c[2].text, n))
        return Outcome::error("usage: quality texture|lights N");
      const int got = c[1].text == "texture" ? quality::texture_reduction() : quality::pixel_light_count();
      return got == n ? Outcome::held() : Outcome::saw(std::to_string(got));
    }
    // Hook conditions come last, so built-in names win here, the other way round from commands.
    // Only Unknown falls through to the message below.
    if (const HookCheck h = check_sdk_condition(c); h.state != HookCheck::Unknown) {
      if (h.state == HookCheck::Held) return Outcome::held();
      return h.state == HookCheck::NotHeld ? Outcome::saw(h.got) : Outcome::error(h.got);
    }
    return Outcome::error("unknown condition \"" + kind + "\"");
  }

  // value TARGET.position|rotation|scale [X,Y,Z] [tolerance T]: the world pose of the target's
  // object; rotations as euler degrees, compared as the angle between the two. Empty when the line
  // is not about a transform (a field of that name comes first).
  std::optional<Outcome> transform_value(const Words& c) {
    const std::string& text = c[1].text;
    // The last dot is used because the target may have dots of its own: "/A.position" splits into
    // "/A" and "position".
    const auto dot = text.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string part = text.substr(dot + 1);
    if (part != "position" && part != "rotation" && part != "scale") return std::nullopt;
    Target whole;
    std::string error;
    // If the full text resolves, a real field has this name and the ordinary path must read it, so
    // the answer is empty.
    if (resolve_target(text, whole, error)) return std::nullopt;
    Target t;
    if (!resolve_target(text.substr(0, dot), t, error)) return Outcome::error(error);
    const auto o = t.as_object();
    if (!o.is_set()) return Outcome::error(text.substr(0, dot) + " is not an object or component");
    // Scene units for position and scale, degrees for rotation.
    double tolerance = 0.01;
    if (c.size() == 5 && (c[3].text != "tolerance" || !parse_float(c[4].text, tolerance) || tolerance < 0))
      return Outcome::error("usage: value TARGET." + part + " [X,Y,Z] [tolerance T]");
    const auto want = word_value(c[2]);
    if (!want.is_array() || want.size() != 3 || !want[0].is_number() || !want[1].is_number() ||
        !want[2].is_number())
      return Outcome::error("expected [X,Y,Z], got " + shown(want));
    const vec3 w(want[0].get<float>(), want[1].get<float>(), want[2].get<float>());
    const Transform& tr = o->transform();
    // For a rotation these euler angles only serve the message; the comparison below uses the
    // quaternions, since different euler triples can mean the same turn.
    const vec3 got = part == "position" ? tr.position() : part == "scale" ? tr.lossy_scale() : tr.euler();
    double off = 0;
    if (part == "rotation") {
      // A quaternion and its negative are the same rotation, hence the absolute value: [0,370,0]
      // matches [0,10,0].
      const float d = std::fabs(glm::dot(euler_to_quat(w), tr.rotation()));
      // Rounding can push the dot product just above 1, where acos gives NaN and the test could
      // not pass. A dot product of 0.7071 gives 2 * 45 = 90 degrees.
      off = glm::degrees(2.0 * std::acos(std::min(1.0f, d)));
    } else {
      // The straight distance, not a limit per axis: being off by 0.03 and 0.04 on two axes gives
      // 0.05.
      off = glm::length(got - w);
    }
    if (off <= tolerance) return Outcome::held();
    return Outcome::saw(mf::str("[", got.x, ",", got.y, ",", got.z, "]"));
  }

  // played CLIP [on TARGET] [N]: the clip was played once-off (on the target's object), at least
  // once or exactly N times since the run began.
  Outcome played(const Words& c) {
    static const char* kUsage = "usage: played CLIP [on TARGET] [N]";
    if (c.size() < 2) return Outcome::error(kUsage);
    // The index of the next unread word. The optional parts move it on, and anything left at the
    // end is a usage error.
    std::size_t i = 2;
    std::weak_ptr<const GameObject> on;
    bool has_on = false;
    if (c.size() > i && c[i].text == "on" && !c[i].quoted) {
      if (c.size() <= i + 1) return Outcome::error(kUsage);
      Target t;
      std::string error;
      if (!resolve_target(c[i + 1].text, t, error)) return Outcome::error(error);
      const auto o = t.as_object();
      if (!o.is_set()) return Outcome::error(c[i + 1].text + " is not an object or component");
      on = std::static_pointer_cast<const GameObject>(o.shared());
      has_on = true;
      i += 2;
    }
    // -1 means that no count was given. It cannot come from the script, because negative counts
    // are refused.
    long long times = -1;
    if (c.size() > i) {
      if (!parse_int(c[i].text, times) || times < 0) return Outcome::error(kUsage);
      ++i;
    }
    if (c.size() != i) return Outcome::error(kUsage);
    const std::string& name = c[1].text;
    // Without this check a misspelt clip with a count of 0 would hold, since it was never played.
    if (!assets::get<AudioClip>(name)) return Outcome::error("no audio clip \"" + name + "\"");
    long long count = 0;
    std::string heard;
    for (const auto& p : audio::one_shots_played()) {
      // Neither owner ordering before the other means the same owner. This compares identity
      // without locking, so it still works for a source that has been destroyed since it played.
      const bool same_source = !p.source.owner_before(on) && !on.owner_before(p.source);
      if (!p.clip || (has_on && !same_source)) continue;
      if (p.clip->name() == name) ++count;
      // Gathers the names of the clips that were played, within the target's object if one was
      // given, so a failure shows what was heard instead.
      if (heard.find(p.clip->name()) == std::string::npos)
        heard += (heard.empty() ? "" : ", ") + p.clip->name();
    }
    // A count of 0 holds only if the clip was not played, while no count asks for at least one
    // play.
    if (times < 0 ? count > 0 : count == times) return Outcome::held();
    return Outcome::saw(
        mf::str(count, count == 1 ? " time" : " times", heard.empty() ? "" : " (played: " + heard + ")"));
  }

  // The target's own value, or the first of `names` among the fields of the component it stands
  // for; on an object (or a field holding one), among the fields of its components: its button, its
  // text.
  static nlohmann::json field_of(const Target& t, std::initializer_list<const char*> names) {
    const bool holds_object = t.is_value() && t.type->kind == Kind::Object;
    // A plain value is the answer itself, and the names are not looked at.
    if (t.is_value() && t.type->kind != Kind::Component && !holds_object)
      return read_value(*t.type, t.storage);
    std::vector<Ref<Component>> comps;
    if (auto comp = t.as_component(); comp.is_set()) {
      comps.push_back(comp);
    } else if (auto o = t.as_object(); o.is_set()) {
      for (const auto& oc : o->components())
        if (oc && !oc->destroyed()) comps.push_back(oc);
    }
    // Names are the outer loop, so a "value" on a later component wins over a "fillAmount" on an
    // earlier one. Among components with the same field, the first in the object's order wins.
    for (const char* n : names) {
      for (const auto& comp : comps) {
        if (const FieldDesc* f = comp->info().record.field(n))
          return read_value(*f->type, f->address(static_cast<void*>(comp.get())));
      }
    }
    // A field holding an object, asked for its value: the reference itself.
    if (holds_object) return read_value(*t.type, t.storage);
    return nlohmann::json::value_t::discarded;
  }

  // Held by reference, so the launch must outlive the driver.
  Launch& launch_;
  std::string file_;
  // Starts at 0 and is raised before a line is handled, so the first line is 1.
  int line_ = 0;
  int passed_ = 0, failed_ = 0;
  int sink_ = -1;
  // Guards log_lines_, which the log sink fills and the "log" conditions read.
  std::mutex log_mutex_;
  std::vector<std::string> log_lines_;
  // Keys to let go, and axes to put back to 0, after the next frame. Without another frame in the
  // script they stay as they are.
  std::vector<input::Id> taps_;
  std::vector<input::Id> moved_axes_;
};

}  // namespace

// A new driver for the call means fresh counters and an empty log record, and its log sink is gone
// again on return. The result is meant as an exit status.
int run_scenario(Launch& launch, const std::string& file, const std::string& dump_file) {
  Driver driver(launch, file);
  return driver.run(dump_file);
}

}  // namespace mf::app
