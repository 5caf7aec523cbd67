#pragma once
// The player's options: one table of every setting (its stored key, range and default), read from
// the store at start, written through at each change and applied at once (platform/options.h,
// the audio master, the key bindings). A stored value of the wrong type, not a number or out of
// range is logged with its key and value, and the default is used.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/options.h"

namespace mf::player_options {

enum Kind : int {
  Bool,      // 0 or 1, stored as an int
  Int,       // whole numbers, stored as an int
  Choice,    // an index into the setting's labels, stored as an int
  Float,     // stored as a float
  LogFloat,  // as Float; its slider moves along log10 of the value
};

enum Id : int {
  MouseSensitivity,
  ZoomSensitivity,
  InvertY,
  InvertX,
  RawMouse,
  FieldOfView,
  HeadBob,
  ScreenShake,
  WindowMode,
  ResolutionWidth,
  ResolutionHeight,
  Vsync,
  FrameCap,
  ShowFps,
  MasterVolume,
  Subtitles,
  SoundCaptions,
  ColourBlind,
  CrosshairColour,
  CrosshairSize,
  ReducedFlashes,
  // The share of the screen the world is drawn at; the quality preset's until the player moves it.
  RenderScale,
  // The game controller's sticks and rumble (input::GamepadSettings).
  PadSensitivity,
  PadDeadZone,
  PadCurve,
  PadInvertY,
  Rumble,
  // The on-screen touch controls' places: x, y and scale (options::TouchPlace) for each
  // options::TouchControl in turn. x = y = 0 is the shipped place.
  TouchFirst,
  kCount = TouchFirst + 3 * options::kTouchControls
};

enum TouchPart : int { TouchX, TouchY, TouchScale };
constexpr Id touch_id(options::TouchControl c, TouchPart part) {
  return static_cast<Id>(TouchFirst + 3 * static_cast<int>(c) + static_cast<int>(part));
}
// A touch control's name in its stored keys ("opt.touch.NAME.x").
std::string_view touch_name(options::TouchControl c);

struct Setting {
  Id id;
  std::string_view key;  // in the store; "opt." keeps them apart from the game's own keys
  Kind kind;
  float min, max, fallback;
  std::string_view label;  // on the options screen
};

const std::array<Setting, kCount>& table();
const Setting& setting(Id id);

// The frame caps the screen offers, 0 for none.
inline constexpr std::array<int, 6> kFrameCaps = {0, 30, 60, 90, 120, 144};
// The crosshair colours, by CrosshairColour.
inline constexpr std::array<std::string_view, 6> kCrosshairColours = {"WHITE", "GREEN",   "YELLOW",
                                                                      "CYAN",  "MAGENTA", "RED"};

// Reads every setting and the key bindings from the store and applies them.
void load();
// The value in use.
float value(Id id);
inline bool on(Id id) { return value(id) >= 0.5f; }
// Limits v to the setting (rounding what is whole), stores and applies it; returns what was kept.
float set(Id id, float v);
// Every setting back to its default, stored and applied (the keys too).
void reset_all();

// A touch control's place, limited as each setting is, stored and applied; returns what was kept.
options::TouchPlace set_touch(options::TouchControl c, options::TouchPlace place);
// Every touch control back to its shipped place and size, stored and applied.
void reset_touch();

// The render scale the player set over the preset's, if one is stored (0 in the store: none, as a
// preset choice leaves it); a bad stored value is logged and counts as none.
std::optional<float> render_scale_override();

// Stores the bindings in use under "opt.key.ACTION.SLOT" (the key's stable code, -1 for none).
void save_keys();
// Stores the controller buttons in use under "opt.pad.button.ACTION" (the button's stable code, -1 for none).
void save_pads();

// The options that change play (look, view, keys, controller) in their stored form: what a recorded
// run keeps in its journal so that its replay plays the same.
struct StoredValue {
  std::string key;
  double value = 0;
};
std::vector<StoredValue> play_values();
// Writes one of those into the store, for the next load(); "" when done, else why it is refused
// (not such an option, or a value out of its range).
std::string store_play_value(std::string_view key, double value);

// What v becomes under the setting's rules, and whether it was acceptable as it was.
float limit(const Setting& s, float v, bool* acceptable = nullptr);

}  // namespace mf::player_options
