/*
 * Merges the open controllers into one reading and passes it through a single mapper into the
 * input state. start() brings up SDL's controller support and opens the pads already present,
 * handle() keeps the list in step with SDL's plug and unplug events, and update() reads the list,
 * applies it and sends rumble back. stop() releases held input before it closes the pads.
 */
#include "engine/desktop/gamepads.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace mf::engine::desktop {

namespace {

float stick_axis(SDL_GameController* c, SDL_GameControllerAxis a) {
  // SDL's range is lopsided, -32768 to 32767, so the negative end divides to slightly below -1 and
  // needs the clamp.
  return std::clamp(float(SDL_GameControllerGetAxis(c, a)) / 32767.0f, -1.0f, 1.0f);
}
// Some pads rest their triggers at the bottom of the range: below zero reads as released.
float trigger_axis(SDL_GameController* c, SDL_GameControllerAxis a) {
  return std::clamp(float(SDL_GameControllerGetAxis(c, a)) / 32767.0f, 0.0f, 1.0f);
}
float length(vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

}  // namespace

bool Gamepads::start() {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    log::warn(str("gamepads: not available (SDL: ", SDL_GetError(), ")"));
    return false;
  }
  // Set only after a successful init, so stop() quits the subsystem just when it was brought up
  // here.
  started_ = true;
  // Plugged in before the start: SDL also sends an added event for each, which open() skips.
  for (int i = 0; i < SDL_NumJoysticks(); ++i) open(i);
  return true;
}

void Gamepads::stop(InputState& in) {
  mapper_.release(in);
  for (auto* c : pads_) SDL_GameControllerClose(c);
  pads_.clear();
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  started_ = false;
}

void Gamepads::open(int device_index) {
  if (!SDL_IsGameController(device_index)) return;
  // Device indices shift as pads come and go; the instance id stays with one connection, so
  // duplicates are found by it.
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  for (auto* c : pads_)
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return;
  SDL_GameController* c = SDL_GameControllerOpen(device_index);
  if (!c) {
    log::warn(str("gamepad: cannot open device ", device_index, " (SDL: ", SDL_GetError(), ")"));
    return;
  }
  const char* name = SDL_GameControllerName(c);
  log::info(str("gamepad: ", name ? name : "controller", " connected"));
  pads_.push_back(c);
}

bool Gamepads::handle(const SDL_Event& e, InputState& in) {
  if (e.type == SDL_CONTROLLERDEVICEADDED) {
    // SDL puts a device index in `which` for an added event, but an instance id for a removed one.
    open(e.cdevice.which);
    return true;
  }
  if (e.type != SDL_CONTROLLERDEVICEREMOVED) return false;
  for (auto it = pads_.begin(); it != pads_.end(); ++it) {
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) != e.cdevice.which) continue;
    const char* name = SDL_GameControllerName(*it);
    log::info(str("gamepad: ", name ? name : "controller", " disconnected"));
    SDL_GameControllerClose(*it);
    pads_.erase(it);
    // Whatever the pad held is let go, or the player would keep walking or firing.
    if (pads_.empty()) mapper_.release(in);
    // erase() has invalidated the iterator, so the loop must end here.
    break;
  }
  return true;
}

gamepad::Reading Gamepads::read() const {
  gamepad::Reading r;
  // The position in this table is the index into Reading::buttons, so its order must match the
  // mapper's numbering.
  static constexpr SDL_GameControllerButton kButtons[gamepad::kButtons] = {
      SDL_CONTROLLER_BUTTON_A,
      SDL_CONTROLLER_BUTTON_B,
      SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y,
      SDL_CONTROLLER_BUTTON_BACK,
      SDL_CONTROLLER_BUTTON_GUIDE,
      SDL_CONTROLLER_BUTTON_START,
      SDL_CONTROLLER_BUTTON_LEFTSTICK,
      SDL_CONTROLLER_BUTTON_RIGHTSTICK,
      SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
      SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_DPAD_UP,
      SDL_CONTROLLER_BUTTON_DPAD_DOWN,
      SDL_CONTROLLER_BUTTON_DPAD_LEFT,
      SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
  // Several pads act as one: buttons add up, each stick follows the pad that pushes it furthest.
  for (auto* c : pads_) {
    // SDL's Y axis grows downwards; the minus makes pushing up positive.
    const vec2 left(stick_axis(c, SDL_CONTROLLER_AXIS_LEFTX), -stick_axis(c, SDL_CONTROLLER_AXIS_LEFTY));
    const vec2 right(stick_axis(c, SDL_CONTROLLER_AXIS_RIGHTX), -stick_axis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    // A stick is taken whole from one pad: (0.6, 0) and (0, 0.8) give (0, 0.8), not a mix of both.
    if (length(left) > length(r.left)) r.left = left;
    if (length(right) > length(r.right)) r.right = right;
    r.left_trigger = std::max(r.left_trigger, trigger_axis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    r.right_trigger = std::max(r.right_trigger, trigger_axis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    for (int b = 0; b < gamepad::kButtons; ++b)
      r.buttons[std::size_t(b)] =
          r.buttons[std::size_t(b)] || SDL_GameControllerGetButton(c, kButtons[b]) != 0;
  }
  return r;
}

void Gamepads::update(float dt, bool panel, InputState& in) {
  float strength = 0, seconds = 0;
  // Asked for before the empty check, so take_rumble() runs even with no pad connected.
  const bool rumble = gamepad::take_rumble(strength, seconds);
  if (pads_.empty()) return;
  mapper_.apply(read(), dt, panel, in);
  if (!rumble) return;
  // Strength must lie in 0..1 to fit 16 bits: 0.5 gives 32767 for the low-frequency motor and
  // 16383 for the high one.
  const auto level = static_cast<Uint16>(strength * 65535.0f);
  const auto ms = static_cast<Uint32>(seconds * 1000.0f);
  for (auto* c : pads_) SDL_GameControllerRumble(c, level, static_cast<Uint16>(level / 2), ms);
}

}  // namespace mf::engine::desktop
