/*
 * Keeps one JSON tree of settings and answers typed lookups in it by dotted key. The loaders
 * replace the whole tree and set_text patches a single value; they and the getters lock the same
 * mutex, and the getters return copies, so a result outlives later changes. A value of the wrong
 * type is logged with the file's name and the key's path, and the caller gets its fallback, or a
 * list without that value, instead of an exception.
 */
#include "engine/core/settings.h"

#include <cmath>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/log.h"
#include "platform/settings.h"

namespace mf {

namespace {

std::mutex g_mutex;
nlohmann::json g_settings = nlohmann::json::object();
std::string g_name = "settings";

// The caller must hold g_mutex for as long as it uses the result, which points into g_settings.
// "ads.banner_unit" steps into "ads", then "banner_unit"; an empty key gives the whole tree, and a
// step into anything but an object gives null.
const nlohmann::json* lookup(std::string_view key) {
  const nlohmann::json* at = &g_settings;
  while (!key.empty()) {
    const auto dot = key.find('.');
    const std::string part(key.substr(0, dot));
    if (!at->is_object()) return nullptr;
    auto it = at->find(part);
    if (it == at->end()) return nullptr;
    at = &*it;
    key = dot == std::string_view::npos ? std::string_view{} : key.substr(dot + 1);
  }
  return at;
}

// "ads.banner_unit" as the JSON pointer "/ads/banner_unit", for messages in the loaders' form.
std::string pointer(std::string_view key) {
  std::string out = "/";
  for (char c : key) out += c == '.' ? '/' : c;
  return out;
}

// The replace handler matters because dump throws on invalid UTF-8 by default, and set_text stores
// its bytes unchecked.
std::string shown(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

namespace engine::settings {

bool load_text(const std::string& text, const std::string& name) {
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // Also a number beyond a double (1e999), which the library reports as out of range.
    log::error(str(name, ": not valid JSON: ", e.what()));
    parsed = nlohmann::json::object();
  }
  const bool ok = parsed.is_object();
  // Text that failed to parse has become an empty object by now, so it is not reported a second
  // time.
  if (!ok && !parsed.is_null()) log::error(str(name, ": expected an object of settings"));
  std::lock_guard lock(g_mutex);
  g_settings = ok ? std::move(parsed) : nlohmann::json::object();
  g_name = name;
  return ok && !g_settings.empty();
}

void set_text(const std::string& key, const std::string& value) {
  std::lock_guard lock(g_mutex);
  nlohmann::json* at = &g_settings;
  std::string_view rest = key;
  while (true) {
    const auto dot = rest.find('.');
    const std::string part(rest.substr(0, dot));
    // A plain value in the way gives place to an object: setting "a.b" while "a" is 5 drops the 5.
    if (!at->is_object()) *at = nlohmann::json::object();
    at = &(*at)[part];
    if (dot == std::string_view::npos) break;
    rest = rest.substr(dot + 1);
  }
  *at = value;
}

bool load(const std::string& file) {
  std::ifstream in(file);
  if (!in) {
    log::error(str(file, ": cannot read the settings file; using defaults"));
    // Loading an empty object clears earlier settings, records the file name for later messages,
    // and returns false.
    return load_text("{}", file);
  }
  std::stringstream text;
  text << in.rdbuf();
  return load_text(text.str(), file);
}

}  // namespace engine::settings

namespace settings {

std::string text(std::string_view key, std::string_view fallback) {
  std::lock_guard lock(g_mutex);
  const auto* v = lookup(key);
  if (v && v->is_string()) return v->get<std::string>();
  // A value of the wrong type is a mistake in the file; a missing one may be meant.
  (v ? log::error
     : log::warn)(str(g_name, ": ", pointer(key), ": ", v ? "expected text, got " + shown(*v) : "missing",
                      "; using \"", fallback, "\""));
  return std::string(fallback);
}

double number(std::string_view key, double fallback, double lo, double hi) {
  std::lock_guard lock(g_mutex);
  const auto* v = lookup(key);
  if (v && v->is_number()) {
    const double d = v->get<double>();
    // Both bounds are allowed. A value outside them is not clamped: 12 in a range of 0..10 gives
    // the fallback, not 10.
    if (std::isfinite(d) && d >= lo && d <= hi) return d;
    log::error(
        str(g_name, ": ", pointer(key), ": ", shown(*v), " is outside ", lo, "..", hi, "; using ", fallback));
    return fallback;
  }
  (v ? log::error
     : log::warn)(str(g_name, ": ", pointer(key), ": ", v ? "expected a number, got " + shown(*v) : "missing",
                      "; using ", fallback));
  return fallback;
}

std::vector<std::string> texts(std::string_view key) {
  std::lock_guard lock(g_mutex);
  std::vector<std::string> out;
  const auto* v = lookup(key);
  if (!v) return out;
  if (!v->is_array()) {
    log::error(str(g_name, ": ", pointer(key), ": expected a list of text, got ", shown(*v)));
    return out;
  }
  for (std::size_t i = 0; i < v->size(); ++i) {
    const auto& e = (*v)[i];
    if (e.is_string()) {
      out.push_back(e.get<std::string>());
    } else {
      // Skipped entries close up, so ["a", 3, "b"] yields two texts and "b" moves to index 1.
      log::error(str(g_name, ": ", pointer(key), "/", i, ": expected text, got ", shown(e), "; skipped"));
    }
  }
  return out;
}

bool has(std::string_view key) {
  std::lock_guard lock(g_mutex);
  return lookup(key) != nullptr;
}

}  // namespace settings
}  // namespace mf
