#pragma once
// Desktop keys and mouse buttons feeding the virtual buttons and axes game code reads
// ("Fire1" from the left mouse button, "Horizontal" from A/D and the arrows, ...).
#include <vector>

#include "engine/core/input_state.h"

namespace mf::engine::input_bindings {

struct Binding {
  ::mf::input::Id button;
  std::vector<::mf::input::Id> sources;
};
struct AxisBinding {
  ::mf::input::Id axis;
  std::vector<::mf::input::Id> negative, positive;
};

struct Table {
  std::vector<Binding> buttons;
  std::vector<AxisBinding> axes;
};

// The default desktop table, names resolved once.
const Table& defaults();
// Sets every virtual button and key axis from the keys and mouse buttons held now.
void apply(const Table& table, InputState& state);
// Updates only what `key` feeds, leaving buttons set by hand alone (the scenario driver).
void apply_key(const Table& table, InputState& state, ::mf::input::Id key);

}  // namespace mf::engine::input_bindings
