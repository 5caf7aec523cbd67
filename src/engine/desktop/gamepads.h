#pragma once
// The game controllers SDL sees, opened as they are plugged in and closed as they go; their
// reading goes through the gamepad mapper into the input state.
#include <SDL.h>

#include <vector>

#include "engine/input/gamepad.h"

namespace mf::engine::desktop {

class Gamepads {
 public:
  // Opens the controllers already plugged in; false (logged) when SDL's controller support is off.
  bool start();
  void stop(InputState& in);
  // A controller plugged in or out; false for any other event.
  bool handle(const SDL_Event& e, InputState& in);
  // After the keyboard and mouse bindings of a poll: the pads' reading, and any rumble asked for.
  void update(float dt, bool panel, InputState& in);
  std::size_t count() const { return pads_.size(); }

 private:
  void open(int device_index);
  gamepad::Reading read() const;

  std::vector<SDL_GameController*> pads_;
  gamepad::Mapper mapper_;
  bool started_ = false;
};

}  // namespace mf::engine::desktop
