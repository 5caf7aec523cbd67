#pragma once
// The player's options as the kit, the effects and the desktop read them. The game's options
// screen fills them from the store; everything here keeps its built-in behaviour at the defaults.
// Plain values read on the per-frame path (main thread), no lookups.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/math.h"

namespace mf::options {

// Window, full screen (the display's own mode) or borderless (full screen at the desktop's mode).
enum WindowMode : int { Windowed = 0, Fullscreen = 1, Borderless = 2 };

struct Look {
  float mouse = 1;  // times the walker's own mouse sensitivity
  float zoom = 1;   // times that again while zoomed
  bool invert_x = false, invert_y = false;
  // Horizontal at 16:9, degrees; the camera rig turns it into its vertical angle.
  float fov = 97;
  bool head_bob = true;
  bool screen_shake = true;
};

struct Show {
  bool reduced_flashes = false;  // flashes and full-screen pulses held to a soft tint
  bool colour_blind = false;     // enemy markers in a colour-blind-safe hue
  bool subtitles = true;         // voice lines written out as they play
  bool captions = false;         // important sounds written out (an alien alert behind you, the countdown)
  Color crosshair{1, 1, 1, 1};
  float crosshair_size = 1;  // times the crosshair's own size
};

struct Display {
  int mode = Windowed;
  int width = 0, height = 0;  // 0: the size the window opened with
  bool vsync = true;
  int frame_cap = 0;  // frames per second; 0: none
  bool show_fps = false;
  bool raw_mouse = true;  // mouse look without the system's acceleration, where SDL offers it
};

Look& look();
Show& show();
// Changed through set_display so the desktop sees each change once.
const Display& display();
void set_display(const Display& d);
// Rises with every set_display.
uint32_t display_generation();

// The sizes the screen offers, smallest first (the desktop lists its display's modes; until then,
// and headless, the common 16:9 sizes).
struct Size {
  int width = 0, height = 0;
};
const std::vector<Size>& resolutions();
void set_resolutions(std::vector<Size> sizes);

// The hue hostile markers take with the colour-blind option: a bright amber that stays apart from the
// friends' blue for every common kind of colour blindness (red turns dark or brown for many).
inline constexpr Color kEnemySafe{1.0f, 0.78f, 0.0f, 1};
// A hostile marker's colour: its own, or kEnemySafe with the colour-blind option.
Color enemy_colour(Color own);

// The mission's on-screen touch controls the player may move and resize (the gun arrows and the
// gun's picture move as one).
enum TouchControl : int {
  TouchJoystick,
  TouchFire,
  TouchFireLeft,
  TouchZoom,
  TouchJump,
  TouchSprint,
  TouchReload,
  TouchGuns,
  kTouchControls
};

// Where the player put one: x > 0 is the centre's distance from the screen's left edge, x < 0 minus
// its distance from the right edge, y the same from the bottom (> 0) or top (< 0), canvas units;
// x = y = 0 is the shipped place. scale times the shipped size.
struct TouchPlace {
  float x = 0, y = 0, scale = 1;
};
const std::array<TouchPlace, kTouchControls>& touch_layout();
void set_touch_layout(const std::array<TouchPlace, kTouchControls>& layout);
// Rises with every change of the layout, so the HUD lays its controls out again only then.
uint32_t touch_generation();

// Vertical angle in degrees for a horizontal one at 16:9.
float vertical_fov(float horizontal_16_9);
float horizontal_fov(float vertical);

}  // namespace mf::options
