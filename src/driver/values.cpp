// Script words and field values turned into each other, and values compared for checks.
#include "driver/values.h"

#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/scene/value_io.h"

namespace mf::app {

// Moves values between script words, typed storage and JSON, with JSON as the common form.
// word_value() makes JSON from a word, assign_value() writes it into storage and read_value()
// brings storage back as JSON, so same_value() can compare what is wanted with what is there. The
// typed work is left to the engine's value functions.
nlohmann::json word_value(const Word& word) {
  if (word.quoted) return word.text;
  const std::string& t = word.text;
  if (t == "true") return true;
  if (t == "false") return false;
  if (t == "null") return nullptr;
  if (!t.empty() && (t[0] == '[' || t[0] == '{' || t[0] == '-' || t[0] == '.' ||
                     std::isdigit(static_cast<unsigned char>(t[0])))) {
    // Parsing runs without exceptions, so text that only starts like JSON, such as 3rd, comes back
    // discarded and stays text.
    auto parsed = nlohmann::json::parse(t, nullptr, false);
    if (!parsed.is_discarded()) return parsed;
  }
  return t;
}

std::string assign_value(const TypeDesc& type, void* storage, const nlohmann::json& value) {
  engine::WorldResolver resolver;
  engine::ValueContext ctx;
  ctx.resolver = &resolver;
  // A failed read may leave part of a value written; check first so a bad `set` changes nothing.
  if (!engine::read_value(type, nullptr, value, ctx, "") ||
      !engine::read_value(type, storage, value, ctx, "")) {
    std::string why;
    for (std::string_view e : ctx.errors) {
      if (e.substr(0, 3) == "/: ") e.remove_prefix(3);
      why += (why.empty() ? "" : "; ") + std::string(e);
    }
    return why;
  }
  return "";
}

nlohmann::json read_value(const TypeDesc& type, const void* storage) {
  return engine::write_value(type, storage);
}

bool same_value(const nlohmann::json& want, const nlohmann::json& got) {
  if (want.is_number() && got.is_number()) {
    // The tolerance is absolute and, through the recursion below, holds for nested numbers too:
    // [1, 2] equals [1.00005, 2.0].
    return std::fabs(want.get<double>() - got.get<double>()) <= 1e-4;
  }
  if (want.is_array() && got.is_array()) {
    if (want.size() != got.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (!same_value(want[i], got[i])) return false;
    }
    return true;
  }
  if (want.is_object() && got.is_object()) {
    // With equal sizes, finding each wanted key also proves that `got` has no extra ones.
    if (want.size() != got.size()) return false;
    for (auto it = want.begin(); it != want.end(); ++it) {
      auto g = got.find(it.key());
      if (g == got.end() || !same_value(*it, *g)) return false;
    }
    return true;
  }
  return want == got;
}

}  // namespace mf::app
