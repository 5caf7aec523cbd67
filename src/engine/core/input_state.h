#pragma once
// The one choke point for input: backends and the scenario driver write here, game code reads
// through platform/input.h. Edges (pressed / released) last for the frame after they happen; a key
// that goes down and up again before a frame reads it still reads as down for that one frame, and
// goes up at its end (a tap shorter than a frame is not lost).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"

namespace mf::engine {

class InputState {
 public:
  InputState();
  // Finds an id by name; false if unknown.
  bool lookup(std::string_view name, input::Id& out) const;
  const std::string& name(input::Id id) const { return names_[id]; }
  std::size_t count() const { return names_.size(); }
  bool is_axis(input::Id id) const { return id >= first_axis_; }
  // The last key or mouse button (not a virtual button) that went down this frame, or 0xFFFF.
  input::Id key_pressed_now() const { return key_pressed_; }

  void set_down(input::Id id, bool down);
  // Clears this frame's press of `id`: something (a panel's keyboard handling) has used it.
  void consume(input::Id id) {
    if (id < kMax) pressed_[id] = false;
  }
  void set_axis(input::Id id, float value);
  void end_frame();
  void reset();

  bool held(input::Id id) const { return id < kMax && down_[id]; }
  bool pressed(input::Id id) const { return id < kMax && pressed_[id]; }
  bool released(input::Id id) const { return id < kMax && released_[id]; }
  float axis(input::Id id) const { return id < kMax ? axes_[id] : 0.0f; }

  static constexpr std::size_t kMax = 192;

 private:
  std::vector<std::string> names_;
  input::Id first_axis_ = 0;
  input::Id first_button_ = 0;
  input::Id key_pressed_ = 0xFFFF;
  std::array<bool, kMax> down_{}, pressed_{}, released_{}, release_due_{};
  std::array<float, kMax> axes_{};
};

InputState& input_state();

}  // namespace mf::engine
