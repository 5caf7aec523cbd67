/*
 * Keeps the player's options in g_values and moves them between the store and the running game.
 * load() reads and checks what is stored, then apply_all() hands the result to the look, display,
 * audio, controller and touch code; set() and set_touch() limit a new value, keep it, write it and
 * apply again. Key and button bindings live in input::binding and are loaded and saved beside the
 * table. The render scale stands apart: quality holds its live value, and the quality choice asks
 * for the stored one through render_scale_override().
 */
#include "store/options.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/prefs.h"
#include "platform/quality.h"

namespace mf::player_options {

namespace {

// Canvas units a touch control's centre may be from its edge: past any real screen, so a value
// beyond it is damage, not a big window; the HUD keeps the control on screen whatever is stored.
constexpr float kTouchReach = 16384;
// Half to twice the shipped size: smaller is hard to hit, larger covers the view.
constexpr float kTouchMin = 0.5f, kTouchMax = 2;

// The rows must stand in the order of Id, because setting() uses the id as the row index. After
// the kind come min, max and default. The touch rows follow touch_id(): control 3 with TouchY
// gives TouchFirst + 3 * 3 + 1, which is the "opt.touch.zoom.y" row at TouchFirst + 10.
constexpr std::array<Setting, kCount> kTable = {{
    {MouseSensitivity, "opt.mouse.sensitivity", LogFloat, 0.1f, 10, 1, "SENSITIVITY"},
    {ZoomSensitivity, "opt.mouse.zoom", LogFloat, 0.1f, 10, 1, "ZOOM SENSITIVITY"},
    {InvertY, "opt.mouse.invert_y", Bool, 0, 1, 0, "INVERT Y"},
    {InvertX, "opt.mouse.invert_x", Bool, 0, 1, 0, "INVERT X"},
    {RawMouse, "opt.mouse.raw", Bool, 0, 1, 1, "RAW MOTION"},
    {FieldOfView, "opt.view.fov", Int, 60, 110, 97, "FIELD OF VIEW"},
    {HeadBob, "opt.view.head_bob", Bool, 0, 1, 1, "HEAD BOB"},
    {ScreenShake, "opt.view.shake", Bool, 0, 1, 1, "SCREEN SHAKE"},
    {WindowMode, "opt.display.mode", Choice, 0, 2, 0, "WINDOW"},
    // 0 x 0: the size the window opened with.
    {ResolutionWidth, "opt.display.width", Int, 0, 16384, 0, "RESOLUTION"},
    {ResolutionHeight, "opt.display.height", Int, 0, 16384, 0, "RESOLUTION"},
    {Vsync, "opt.display.vsync", Bool, 0, 1, 1, "VSYNC"},
    {FrameCap, "opt.display.frame_cap", Int, 0, 144, 0, "FRAME CAP"},
    {ShowFps, "opt.display.show_fps", Bool, 0, 1, 0, "SHOW FRAME RATE"},
    {MasterVolume, "opt.sound.master", Float, 0, 1, 1, "MASTER VOLUME"},
    {Subtitles, "opt.sound.subtitles", Bool, 0, 1, 1, "SUBTITLES"},
    {SoundCaptions, "opt.access.captions", Bool, 0, 1, 0, "SOUND CAPTIONS"},
    {ColourBlind, "opt.access.colour_blind", Bool, 0, 1, 0, "COLOUR-BLIND ENEMY MARKERS"},
    {CrosshairColour, "opt.access.crosshair_colour", Choice, 0, 5, 0, "CROSSHAIR COLOUR"},
    {CrosshairSize, "opt.access.crosshair_size", Float, 0.5f, 2, 1, "CROSSHAIR SIZE"},
    {ReducedFlashes, "opt.access.reduced_flashes", Bool, 0, 1, 0, "REDUCED FLASHES"},
    // Read by the quality choice after its preset (render_scale_override), not by load().
    {RenderScale, "opt.display.render_scale", Float, 0.5f, 1, 1, "RENDER SCALE"},
    {PadSensitivity, "opt.pad.sensitivity", LogFloat, 0.1f, 10, 1, "STICK SENSITIVITY"},
    {PadDeadZone, "opt.pad.dead_zone", Float, 0, 0.9f, 0.15f, "DEAD ZONE"},
    {PadCurve, "opt.pad.curve", Float, 1, 3, 2, "RESPONSE CURVE"},
    {PadInvertY, "opt.pad.invert_y", Bool, 0, 1, 0, "STICK INVERT Y"},
    {Rumble, "opt.pad.rumble", Bool, 0, 1, 1, "RUMBLE"},
    {static_cast<Id>(TouchFirst + 0), "opt.touch.joystick.x", Float, -kTouchReach, kTouchReach, 0,
     "JOYSTICK X"},
    {static_cast<Id>(TouchFirst + 1), "opt.touch.joystick.y", Float, -kTouchReach, kTouchReach, 0,
     "JOYSTICK Y"},
    {static_cast<Id>(TouchFirst + 2), "opt.touch.joystick.scale", Float, kTouchMin, kTouchMax, 1,
     "JOYSTICK SIZE"},
    {static_cast<Id>(TouchFirst + 3), "opt.touch.fire.x", Float, -kTouchReach, kTouchReach, 0, "FIRE X"},
    {static_cast<Id>(TouchFirst + 4), "opt.touch.fire.y", Float, -kTouchReach, kTouchReach, 0, "FIRE Y"},
    {static_cast<Id>(TouchFirst + 5), "opt.touch.fire.scale", Float, kTouchMin, kTouchMax, 1, "FIRE SIZE"},
    {static_cast<Id>(TouchFirst + 6), "opt.touch.fire_left.x", Float, -kTouchReach, kTouchReach, 0,
     "LEFT FIRE X"},
    {static_cast<Id>(TouchFirst + 7), "opt.touch.fire_left.y", Float, -kTouchReach, kTouchReach, 0,
     "LEFT FIRE Y"},
    {static_cast<Id>(TouchFirst + 8), "opt.touch.fire_left.scale", Float, kTouchMin, kTouchMax, 1,
     "LEFT FIRE SIZE"},
    {static_cast<Id>(TouchFirst + 9), "opt.touch.zoom.x", Float, -kTouchReach, kTouchReach, 0, "ZOOM X"},
    {static_cast<Id>(TouchFirst + 10), "opt.touch.zoom.y", Float, -kTouchReach, kTouchReach, 0, "ZOOM Y"},
    {static_cast<Id>(TouchFirst + 11), "opt.touch.zoom.scale", Float, kTouchMin, kTouchMax, 1, "ZOOM SIZE"},
    {static_cast<Id>(TouchFirst + 12), "opt.touch.jump.x", Float, -kTouchReach, kTouchReach, 0, "JUMP X"},
    {static_cast<Id>(TouchFirst + 13), "opt.touch.jump.y", Float, -kTouchReach, kTouchReach, 0, "JUMP Y"},
    {static_cast<Id>(TouchFirst + 14), "opt.touch.jump.scale", Float, kTouchMin, kTouchMax, 1, "JUMP SIZE"},
    {static_cast<Id>(TouchFirst + 15), "opt.touch.sprint.x", Float, -kTouchReach, kTouchReach, 0, "SPRINT X"},
    {static_cast<Id>(TouchFirst + 16), "opt.touch.sprint.y", Float, -kTouchReach, kTouchReach, 0, "SPRINT Y"},
    {static_cast<Id>(TouchFirst + 17), "opt.touch.sprint.scale", Float, kTouchMin, kTouchMax, 1,
     "SPRINT SIZE"},
    {static_cast<Id>(TouchFirst + 18), "opt.touch.reload.x", Float, -kTouchReach, kTouchReach, 0, "RELOAD X"},
    {static_cast<Id>(TouchFirst + 19), "opt.touch.reload.y", Float, -kTouchReach, kTouchReach, 0, "RELOAD Y"},
    {static_cast<Id>(TouchFirst + 20), "opt.touch.reload.scale", Float, kTouchMin, kTouchMax, 1,
     "RELOAD SIZE"},
    {static_cast<Id>(TouchFirst + 21), "opt.touch.guns.x", Float, -kTouchReach, kTouchReach, 0, "GUNS X"},
    {static_cast<Id>(TouchFirst + 22), "opt.touch.guns.y", Float, -kTouchReach, kTouchReach, 0, "GUNS Y"},
    {static_cast<Id>(TouchFirst + 23), "opt.touch.guns.scale", Float, kTouchMin, kTouchMax, 1, "GUNS SIZE"},
}};

// Indexed by options::TouchControl, so the order must follow that enum; the spelling matches the
// NAME part of the touch keys in kTable.
constexpr std::array<std::string_view, options::kTouchControls> kTouchNames = {
    "joystick", "fire", "fire_left", "zoom", "jump", "sprint", "reload", "guns"};

// Indexed by the value of CrosshairColour, in the order of the names in kCrosshairColours. A new
// colour needs a name there, an entry here and a higher max in its kTable row, which now ends at
// 5.
constexpr std::array<Color, kCrosshairColours.size()> kColours = {{
    {1, 1, 1, 1},
    {0.3f, 1, 0.3f, 1},
    {1, 0.95f, 0.2f, 1},
    {0.2f, 0.95f, 1, 1},
    {1, 0.3f, 1, 1},
    {1, 0.25f, 0.2f, 1},
}};

// Starts out with the defaults, so value() has an answer even before load(). kTable is a
// compile-time constant and therefore ready when this initialiser runs.
std::array<float, kCount> g_values = [] {
  std::array<float, kCount> v{};
  for (const Setting& s : kTable) v[static_cast<std::size_t>(s.id)] = s.fallback;
  return v;
}();

// Decides the stored type for read() and write() alike, and whether limit() rounds. Moving a
// setting from one group to the other makes values already stored fail the type check in read(),
// which then falls back to the default.
bool stored_as_int(Kind k) { return k == Bool || k == Int || k == Choice; }

// The stored value, the default when absent; a bad one is logged and replaced by the default.
float read(const Setting& s, bool* refused = nullptr) {
  const PrefsBackend& store = prefs_backend();
  // An absent key is the normal state of an option that was not saved yet, so it is neither logged
  // nor reported through refused.
  if (!store.has(s.key)) return s.fallback;
  float v = 0;
  bool typed = false;
  if (stored_as_int(s.kind)) {
    int32_t i = 0;
    typed = store.get_int(s.key, i);
    v = static_cast<float>(i);
  } else {
    typed = store.get_float(s.key, v);
  }
  if (!typed) {
    log::warn(str("options: stored \"", s.key, "\" is not ", stored_as_int(s.kind) ? "an int" : "a float",
                  "; the default ", s.fallback, " is used"));
    if (refused) *refused = true;
    return s.fallback;
  }
  bool ok = true;
  const float kept = limit(s, v, &ok);
  // A value that limit() had to change is turned down here, not clamped: a stored field of view of
  // 200 gives the default 97, where set() would keep 110.
  if (!ok) {
    log::warn(str("options: stored \"", s.key, "\" = ", v, " is outside ", s.min, "..", s.max,
                  "; the default ", s.fallback, " is used"));
    if (refused) *refused = true;
    return s.fallback;
  }
  return kept;
}

void write(const Setting& s, float v) {
  if (stored_as_int(s.kind)) {
    // The value has been through limit() or is a table default, so it is whole already; rounding
    // keeps the conversion from cutting it down to the integer below.
    PrefsStore::SetInt(s.key, static_cast<int32_t>(std::lround(v)));
  } else {
    PrefsStore::SetFloat(s.key, v);
  }
}

// Pushes the whole set of options each time, whichever one changed, so callers must update
// g_values first. The render scale is not among them; set() and reset_all() pass it to quality
// themselves.
void apply_all() {
  options::Look& look = options::look();
  look.mouse = value(MouseSensitivity);
  look.zoom = value(ZoomSensitivity);
  look.invert_x = on(InvertX);
  look.invert_y = on(InvertY);
  look.fov = value(FieldOfView);
  look.head_bob = on(HeadBob);
  look.screen_shake = on(ScreenShake);
  options::Show& show = options::show();
  show.reduced_flashes = on(ReducedFlashes);
  show.colour_blind = on(ColourBlind);
  show.subtitles = on(Subtitles);
  show.captions = on(SoundCaptions);
  // The index stays inside kColours because CrosshairColour is kept whole and within 0 to 5 before
  // it reaches g_values.
  show.crosshair = kColours[static_cast<std::size_t>(value(CrosshairColour))];
  show.crosshair_size = value(CrosshairSize);
  options::Display d;
  d.mode = static_cast<int>(value(WindowMode));
  d.width = static_cast<int>(value(ResolutionWidth));
  d.height = static_cast<int>(value(ResolutionHeight));
  d.vsync = on(Vsync);
  d.frame_cap = static_cast<int>(value(FrameCap));
  d.show_fps = on(ShowFps);
  d.raw_mouse = on(RawMouse);
  // This runs after every change of an option, so the display is set only when one of its own
  // fields differs; moving the volume slider does not set the window mode again.
  const options::Display& was = options::display();
  if (d.mode != was.mode || d.width != was.width || d.height != was.height || d.vsync != was.vsync ||
      d.frame_cap != was.frame_cap || d.show_fps != was.show_fps || d.raw_mouse != was.raw_mouse)
    options::set_display(d);
  audio::set_master_volume(value(MasterVolume));
  input::GamepadSettings pad;
  pad.sensitivity = value(PadSensitivity);
  pad.dead_zone = value(PadDeadZone);
  pad.curve = value(PadCurve);
  pad.invert_y = on(PadInvertY);
  pad.rumble = on(Rumble);
  input::set_gamepad_settings(pad);
  std::array<options::TouchPlace, options::kTouchControls> touch;
  for (int c = 0; c < options::kTouchControls; ++c) {
    const auto control = static_cast<options::TouchControl>(c);
    touch[static_cast<std::size_t>(c)] = {value(touch_id(control, TouchX)), value(touch_id(control, TouchY)),
                                          value(touch_id(control, TouchScale))};
  }
  options::set_touch_layout(touch);
}

// A touch control with one bad part of its place goes back to its shipped place and size whole:
// half a place is no place. One coordinate 0 and the other not is such damage too.
void load_touch() {
  for (int c = 0; c < options::kTouchControls; ++c) {
    const auto control = static_cast<options::TouchControl>(c);
    bool refused = false;
    std::array<float, 3> v{};
    // All three parts are read even after one is refused, so each bad entry gets its own log line.
    for (int part = 0; part < 3; ++part)
      v[static_cast<std::size_t>(part)] =
          read(setting(touch_id(control, static_cast<TouchPart>(part))), &refused);
    // Exactly one coordinate being 0 is the damage looked for: x = 120 with y = 0 is refused,
    // while 0 with 0 is the shipped place and passes.
    if (!refused && (v[0] == 0) != (v[1] == 0)) {
      log::warn(str("options: stored \"", setting(touch_id(control, TouchX)).key, "\" = ", v[0], " with \"",
                    setting(touch_id(control, TouchY)).key, "\" = ", v[1], " is half a place"));
      refused = true;
    }
    if (refused) {
      log::warn(str("options: the touch control ", kTouchNames[static_cast<std::size_t>(c)],
                    " keeps its shipped place and size"));
      // These are the defaults of the three touch rows. Only g_values is corrected; the store
      // keeps the bad entry until the control is next written.
      v = {0, 0, 1};
    }
    for (int part = 0; part < 3; ++part)
      g_values[static_cast<std::size_t>(touch_id(control, static_cast<TouchPart>(part)))] =
          v[static_cast<std::size_t>(part)];
  }
}

// The key carries the action's name and not its number, so reordering the actions leaves stored
// bindings with the right action. The slot is a plain number, counted from 0.
std::string key_name(int action, int slot) {
  return str("opt.key.", input::binding::name(action), ".", slot);
}

// Takes the stored keys all together or not at all: one unreadable entry, or a set that use()
// refuses, brings back the default keys for every action, so stored and default keys are not mixed
// after an error.
void load_keys() {
  const int n = input::binding::count() * input::binding::kSlots;
  std::vector<input::Id> keys(static_cast<std::size_t>(n));
  const PrefsBackend& store = prefs_backend();
  bool any = false;
  // Must come before the loop, which asks the binding for the default of each slot with nothing
  // stored; without it a second load() would pick up the bindings of the moment instead.
  input::binding::reset();
  for (int a = 0; a < input::binding::count(); ++a) {
    for (int s = 0; s < input::binding::kSlots; ++s) {
      input::Id k = input::binding::key(a, s);  // the default, unless stored
      const std::string name = key_name(a, s);
      int32_t code = 0;
      if (store.has(name)) {
        any = true;
        // -1 is tested apart because it means a slot left empty on purpose, while kNone coming
        // back for another code means that the code names no key.
        if (!store.get_int(name, code) ||
            (code != -1 && input::binding::key_of_code(code) == input::binding::kNone)) {
          log::warn(
              str("options: stored \"", name, "\" = ", code, " is not a key; the default keys are used"));
          input::binding::reset();
          return;
        }
        k = code == -1 ? input::binding::kNone : input::binding::key_of_code(code);
      }
      // The slots of one action lie side by side: with two slots, action 3 and slot 1 land at 3 *
      // 2 + 1 = 7.
      keys[static_cast<std::size_t>(a * input::binding::kSlots + s)] = k;
    }
  }
  if (!any) return;
  // Codes that each name a real key can still be refused as a set, so the answer of use() has to
  // be checked even after the loop has passed them all.
  if (std::string why = input::binding::use(keys.data(), n); !why.empty()) {
    log::warn(str("options: the stored keys are refused (", why, "); the default keys are used"));
    input::binding::reset();
  }
}

std::string pad_name(int action) { return str("opt.pad.button.", input::binding::name(action)); }

// Works as load_keys() does, with one button for each action instead of slots. It is separate so
// that a bad button entry costs the player only the stored buttons and not the keys.
void load_pads() {
  const int n = input::binding::count();
  std::vector<input::Id> pads(static_cast<std::size_t>(n));
  const PrefsBackend& store = prefs_backend();
  bool any = false;
  input::binding::reset_pads();
  for (int a = 0; a < n; ++a) {
    input::Id p = input::binding::pad(a);  // the default, unless stored
    const std::string name = pad_name(a);
    int32_t code = 0;
    if (store.has(name)) {
      any = true;
      if (!store.get_int(name, code) ||
          (code != -1 && input::binding::pad_of_code(code) == input::binding::kNone)) {
        log::warn(str("options: stored \"", name, "\" = ", code,
                      " is not a controller button; the default buttons are used"));
        input::binding::reset_pads();
        return;
      }
      p = code == -1 ? input::binding::kNone : input::binding::pad_of_code(code);
    }
    pads[static_cast<std::size_t>(a)] = p;
  }
  if (!any) return;
  if (std::string why = input::binding::use_pads(pads.data(), n); !why.empty()) {
    log::warn(
        str("options: the stored controller buttons are refused (", why, "); the default buttons are used"));
    input::binding::reset_pads();
  }
}

}  // namespace

const std::array<Setting, kCount>& table() { return kTable; }
// There is no range check: the id must be below kCount.
const Setting& setting(Id id) { return kTable[static_cast<std::size_t>(id)]; }

// Gives both a usable value and a verdict, so each caller picks its policy: set() takes the
// clamped value, read() refuses what was not acceptable. For the field of view (60 to 110), 130
// gives 110 and not acceptable, 97.4 gives 97 and not acceptable, and a NaN or an infinity gives
// the default 97.
float limit(const Setting& s, float v, bool* acceptable) {
  bool ok = std::isfinite(v) && v >= s.min && v <= s.max;
  float out = std::isfinite(v) ? std::fmin(std::fmax(v, s.min), s.max) : s.fallback;
  if (stored_as_int(s.kind)) {
    // Rounding after the clamp cannot leave the range, since the whole-number settings have whole
    // bounds. A half rounds away from zero, so 0.5 turns a Bool on.
    const float whole = std::round(out);
    if (ok && whole != v) ok = false;
    out = whole;
  }
  if (acceptable) *acceptable = ok;
  return out;
}

std::string_view touch_name(options::TouchControl c) { return kTouchNames[static_cast<std::size_t>(c)]; }

// apply_all() comes last because it passes on the touch layout together with the rest. The touch
// rows are left to load_touch(), which judges the three parts of a place together.
void load() {
  for (const Setting& s : kTable)
    if (s.id != RenderScale && s.id < TouchFirst) g_values[static_cast<std::size_t>(s.id)] = read(s);
  load_touch();
  load_keys();
  load_pads();
  apply_all();
}

float value(Id id) {
  // The scale in use, whichever of the preset and the player set it last.
  if (id == RenderScale) return quality::render_scale();
  // What is held here has been limited or is a default, which lets callers cast it to int or use
  // it as an index without a check.
  return g_values[static_cast<std::size_t>(id)];
}

// Checks one value by itself. A touch control's place should go through set_touch() instead, which
// also looks at the two coordinates together.
float set(Id id, float v) {
  const Setting& s = setting(id);
  const float kept = limit(s, v);
  g_values[static_cast<std::size_t>(id)] = kept;
  write(s, kept);
  log::info(str("options: ", s.key, " = ", kept));
  // apply_all() does not carry the render scale, so without this line the new scale would be
  // stored but not seen in this run.
  if (id == RenderScale) quality::set_render_scale(kept);
  apply_all();
  return kept;
}

// With x = 0 and y = 200 neither coordinate is taken over, but the scale is still limited and
// kept. That is milder than load_touch(), which drops the scale as well.
options::TouchPlace set_touch(options::TouchControl c, options::TouchPlace place) {
  options::TouchPlace kept;
  const float x = limit(setting(touch_id(c, TouchX)), place.x),
              y = limit(setting(touch_id(c, TouchY)), place.y);
  // A place on one axis only is none.
  if (x != 0 && y != 0) {
    kept.x = x;
    kept.y = y;
  }
  kept.scale = limit(setting(touch_id(c, TouchScale)), place.scale);
  const std::array<std::pair<TouchPart, float>, 3> parts = {
      {{TouchX, kept.x}, {TouchY, kept.y}, {TouchScale, kept.scale}}};
  // All three parts are in g_values and in the store before the single apply_all() below, so the
  // game does not see a new x with an old y.
  for (const auto& [part, v] : parts) {
    g_values[static_cast<std::size_t>(touch_id(c, part))] = v;
    write(setting(touch_id(c, part)), v);
  }
  log::info(str("options: touch ", touch_name(c), " at ", kept.x, ", ", kept.y, " x ", kept.scale));
  apply_all();
  return kept;
}

void reset_touch() {
  for (int c = 0; c < options::kTouchControls; ++c) set_touch(static_cast<options::TouchControl>(c), {});
}

std::optional<float> render_scale_override() {
  const Setting& s = setting(RenderScale);
  const PrefsBackend& store = prefs_backend();
  float v = 0;
  if (!store.has(s.key)) return std::nullopt;
  if (!store.get_float(s.key, v)) {
    log::warn(
        str("options: stored \"", s.key, "\" is not a float; the quality preset's render scale is used"));
    return std::nullopt;
  }
  // Has to come before limit(): 0 lies below the minimum of 0.5 and would otherwise be logged as a
  // bad value after each choice of a preset.
  if (v == 0) return std::nullopt;
  bool ok = true;
  const float kept = limit(s, v, &ok);
  if (!ok) {
    log::warn(str("options: stored \"", s.key, "\" = ", v, " is outside ", s.min, "..", s.max,
                  "; the quality preset's render scale is used"));
    return std::nullopt;
  }
  return kept;
}

void reset_all() {
  for (const Setting& s : kTable) {
    g_values[static_cast<std::size_t>(s.id)] = s.fallback;
    // Storing the table's default of 1 for the render scale would count as the player's own choice
    // and override the preset at the next start, so it is left out here and gets 0 below.
    if (s.id != RenderScale) write(s, s.fallback);
  }
  PrefsStore::SetFloat(setting(RenderScale).key, 0);
  // The 0 in the store only matters at the next start; the scale in use has to be put back to the
  // preset's separately.
  quality::set_render_scale(quality::preset_settings(quality::current_preset()).render_scale);
  input::binding::reset();
  // save_keys() writes the bindings in use, so it must follow the reset; the other way round the
  // old keys would be stored.
  save_keys();
  input::binding::reset_pads();
  save_pads();
  apply_all();
}

// Slots still at their defaults are written too, so after one save a later change of the default
// keys no longer reaches this player.
void save_keys() {
  for (int a = 0; a < input::binding::count(); ++a) {
    for (int s = 0; s < input::binding::kSlots; ++s)
      PrefsStore::SetInt(key_name(a, s), input::binding::code_of(input::binding::key(a, s)));
  }
}

void save_pads() {
  for (int a = 0; a < input::binding::count(); ++a)
    PrefsStore::SetInt(pad_name(a), input::binding::pad_code_of(input::binding::pad(a)));
}

namespace {
// The settings a replay needs: they turn, aim or move the player, or shake the view.
constexpr Id kPlaySettings[] = {MouseSensitivity, ZoomSensitivity, InvertY,     InvertX,
                                FieldOfView,      HeadBob,         ScreenShake, PadSensitivity,
                                PadDeadZone,      PadCurve,        PadInvertY};
// Those and the touch controls' places, where a recorded touch lands.
bool plays(Id id) {
  // The touch ids stand at the end of Id, so one comparison covers them all. An option added after
  // them would count as changing play as well.
  return id >= TouchFirst ||
         std::find(std::begin(kPlaySettings), std::end(kPlaySettings), id) != std::end(kPlaySettings);
}
}  // namespace

// Takes the values in use and not the stored ones, and lists keys and buttons even at their
// defaults, so a replay does not depend on the defaults or the store of the machine it runs on.
std::vector<StoredValue> play_values() {
  std::vector<StoredValue> out;
  for (const Setting& s : kTable)
    if (plays(s.id)) out.push_back({std::string(s.key), value(s.id)});
  for (int a = 0; a < input::binding::count(); ++a) {
    for (int s = 0; s < input::binding::kSlots; ++s)
      out.push_back({key_name(a, s), double(input::binding::code_of(input::binding::key(a, s)))});
    out.push_back({pad_name(a), double(input::binding::pad_code_of(input::binding::pad(a)))});
  }
  return out;
}

// Touches only the store; g_values and the bindings stay as they are until load(). Stricter than
// set(), it refuses a value instead of bending it, since a changed value would make the replay
// differ.
std::string store_play_value(std::string_view key, double value) {
  for (const Setting& s : kTable) {
    // An option that does not change play, such as "opt.sound.master", is passed over here and
    // ends at the refusal on the last line.
    if (s.key != key || !plays(s.id)) continue;
    bool ok = false;
    const float kept = limit(s, static_cast<float>(value), &ok);
    // The second test demands that the number survives the trip through float unchanged. A double
    // 0.1 is refused for that reason, while 0.1f widened to double, the form play_values() gives,
    // is accepted.
    if (!ok || static_cast<double>(static_cast<float>(value)) != value)
      return str(value, " is outside ", s.min, "..", s.max, " or not a value of ", key);
    write(s, kept);
    return "";
  }
  // The bound of 1e6 keeps the conversion to int within range. A fraction, a NaN or a larger
  // number becomes -2, kept apart from -1, which stands for no key.
  const bool whole = std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e6;
  const int code = whole ? static_cast<int>(value) : -2;
  for (int a = 0; a < input::binding::count(); ++a) {
    for (int s = 0; s < input::binding::kSlots; ++s) {
      if (key_name(a, s) != key) continue;
      // The same test as in load_keys(), made before writing, because one bad code in the store
      // would cost the replay all its stored keys.
      if (code != -1 && input::binding::key_of_code(code) == input::binding::kNone)
        return str(value, " is not a key");
      PrefsStore::SetInt(key, code);
      return "";
    }
    if (pad_name(a) != key) continue;
    if (code != -1 && input::binding::pad_of_code(code) == input::binding::kNone)
      return str(value, " is not a controller button");
    PrefsStore::SetInt(key, code);
    return "";
  }
  return str("no option that changes play is called \"", key, "\"");
}

}  // namespace mf::player_options
