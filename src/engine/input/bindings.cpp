#include "engine/input/bindings.h"

#include <algorithm>

#include <initializer_list>

namespace mf::engine::input_bindings {

namespace {

::mf::input::Id id_of(const char* name) {
  ::mf::input::Id id = 0;
  input_state().lookup(name, id);
  return id;
}

std::vector<::mf::input::Id> ids(std::initializer_list<const char*> names) {
  std::vector<::mf::input::Id> out;
  for (const char* n : names) out.push_back(id_of(n));
  return out;
}

}  // namespace

const Table& defaults() {
  static const Table t = [] {
    Table table;
    auto button = [&](const char* b, std::initializer_list<const char*> keys) {
      table.buttons.push_back({id_of(b), ids(keys)});
    };
    button("Fire1", {"Mouse0", "LeftControl", "Pad RT"});
    button("Fire2", {"Mouse1", "LeftAlt", "Pad LT"});
    button("Fire3", {"Mouse2"});
    button("Zoom", {"Mouse1", "Pad LT"});
    button("Jump", {"Space", "Pad A"});
    button("Reload", {"R", "Pad X"});
    button("Sprint", {"LeftShift", "Pad LS"});
    button("Crouch", {"C", "Pad B"});
    button("Prone", {"Z"});
    button("Use", {"F"});
    button("Grenade", {"G", "Pad Y"});
    button("Submit", {"Return"});
    button("Cancel", {"Escape"});
    button("LeanLeft", {"Q"});
    button("LeanRight", {"E"});
    table.axes.push_back({id_of("Horizontal"), ids({"A", "Left"}), ids({"D", "Right"})});
    table.axes.push_back({id_of("Vertical"), ids({"S", "Down"}), ids({"W", "Up"})});
    return table;
  }();
  return t;
}

namespace {
bool any_held(const InputState& state, const std::vector<::mf::input::Id>& v) {
  for (auto id : v) {
    if (state.held(id)) return true;
  }
  return false;
}
bool feeds(const std::vector<::mf::input::Id>& v, ::mf::input::Id key) {
  return std::find(v.begin(), v.end(), key) != v.end();
}
}  // namespace

void apply(const Table& table, InputState& state) {
  for (const auto& b : table.buttons) state.set_down(b.button, any_held(state, b.sources));
  for (const auto& a : table.axes) {
    state.set_axis(a.axis,
                   (any_held(state, a.positive) ? 1.0f : 0.0f) - (any_held(state, a.negative) ? 1.0f : 0.0f));
  }
}

void apply_key(const Table& table, InputState& state, ::mf::input::Id key) {
  for (const auto& b : table.buttons) {
    if (feeds(b.sources, key)) state.set_down(b.button, any_held(state, b.sources));
  }
  for (const auto& a : table.axes) {
    if (feeds(a.positive, key) || feeds(a.negative, key)) {
      state.set_axis(
          a.axis, (any_held(state, a.positive) ? 1.0f : 0.0f) - (any_held(state, a.negative) ? 1.0f : 0.0f));
    }
  }
}

}  // namespace mf::engine::input_bindings
