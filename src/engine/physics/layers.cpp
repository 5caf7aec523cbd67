// The layer collision table: which layers touch. All pairs touch unless data/physics.json says not.
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/physics/bullet_physics.h"
#include "platform/log.h"

namespace mf {

namespace {
// Row a holds the mask of layers that layer a touches. The table stays symmetric because changes
// are written to both rows of a pair.
uint32_t g_table[32];
// While this is false the rows are still zero, which would read as nothing touching, so readers
// must test it and answer that layers collide.
bool g_table_ready = false;

void fill_all() {
  for (uint32_t& row : g_table) row = physics::kAllLayers;
  g_table_ready = true;
}

bool in_range(int layer) { return layer >= 0 && layer < 32; }
bool in_range_wide(std::int64_t layer) { return layer >= 0 && layer < 32; }
}  // namespace

namespace physics {

void ignore_layer_collision(int a, int b, bool ignore) {
  if (!in_range(a) || !in_range(b)) {
    // Names the layer that is out of range, or the first one if both are.
    log::error(str("physics: ignore_layer_collision: layer ", in_range(a) ? b : a, " is not in 0..31"));
    return;
  }
  // The first change needs full rows to clear bits from, and raises the flag that makes readers
  // use them.
  if (!g_table_ready) fill_all();
  if (ignore) {
    g_table[a] &= ~mask_of(b);
    g_table[b] &= ~mask_of(a);
  } else {
    g_table[a] |= mask_of(b);
    g_table[b] |= mask_of(a);
  }
  // Lets a running world take up the new table; with no world the table alone changes.
  if (auto* p = engine::physics::current()) p->refilter();
}

bool layers_collide(int a, int b) {
  if (!in_range(a) || !in_range(b)) return false;
  return !g_table_ready || (g_table[a] & mask_of(b)) != 0;
}

uint32_t collision_mask(int layer) {
  if (!in_range(layer)) return 0;
  return g_table_ready ? g_table[layer] : kAllLayers;
}

}  // namespace physics

namespace engine::physics {

namespace {

// Read wide: get<int>() would wrap 4294967296 + 3 to layer 3.
bool layer_number(const nlohmann::json& v, int& out) {
  if (!v.is_number_integer()) return false;
  // The value is tested in the type it is stored in, before narrowing. A negative such as -1 is
  // stored signed and fails the wide range check.
  if (v.is_number_unsigned() ? v.get<std::uint64_t>() > 31u : !in_range_wide(v.get<std::int64_t>()))
    return false;
  out = static_cast<int>(v.get<std::int64_t>());
  return true;
}

}  // namespace

void reset_layer_table() { fill_all(); }

// Adds the file's pairs to the table as it stands, without resetting it. A file that cannot be
// opened gives false with no log, and a missing "ignore" key is fine. A bad pair is logged and
// skipped: [[3, 4], [3, 99]] still applies 3 with 4, then returns false.
bool load_layer_table(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  // The last argument turns exceptions off, so bad JSON comes back as a discarded value.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    log::error(path + ": not a JSON object; the layer table stays as it is");
    return false;
  }
  bool ok = true;
  const auto it = doc.find("ignore");
  if (it == doc.end()) return true;
  if (!it->is_array()) {
    log::error(path + ": /ignore: expected an array of [layer, layer] pairs");
    return false;
  }
  for (std::size_t i = 0; i < it->size(); ++i) {
    const auto& pair = (*it)[i];
    int layers[2] = {0, 0};
    bool good = pair.is_array() && pair.size() == 2;
    for (std::size_t k = 0; good && k < 2; ++k) good = layer_number(pair[k], layers[k]);
    if (!good) {
      log::error(str(path, ": /ignore/", i, ": expected two layer numbers in 0..31, got ",
                     pair.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
      ok = false;
      continue;
    }
    mf::physics::ignore_layer_collision(layers[0], layers[1], true);
  }
  return ok;
}

}  // namespace engine::physics

}  // namespace mf
