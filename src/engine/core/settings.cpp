#include "engine/core/settings.h"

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

}  // namespace

namespace engine::settings {

bool load_text(const std::string& text, const std::string& name) {
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    log::error(str(name, ": not valid JSON: ", e.what()));
    parsed = nlohmann::json::object();
  }
  const bool ok = parsed.is_object();
  if (!ok && !parsed.is_null()) log::error(str(name, ": expected an object of settings"));
  std::lock_guard lock(g_mutex);
  g_settings = ok ? std::move(parsed) : nlohmann::json::object();
  g_name = name;
  return ok && !g_settings.empty();
}

bool load(const std::string& file) {
  std::ifstream in(file);
  if (!in) {
    log::error(str(file, ": cannot read the settings file; using defaults"));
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
  log::warn(str(g_name, ": setting \"", key, "\" ", v ? "is not text" : "is missing", "; using \"", fallback,
                "\""));
  return std::string(fallback);
}

double number(std::string_view key, double fallback) {
  std::lock_guard lock(g_mutex);
  const auto* v = lookup(key);
  if (v && v->is_number()) return v->get<double>();
  log::warn(
      str(g_name, ": setting \"", key, "\" ", v ? "is not a number" : "is missing", "; using ", fallback));
  return fallback;
}

std::vector<std::string> texts(std::string_view key) {
  std::lock_guard lock(g_mutex);
  std::vector<std::string> out;
  const auto* v = lookup(key);
  if (!v) return out;
  if (!v->is_array()) {
    log::warn(str(g_name, ": setting \"", key, "\" is not a list"));
    return out;
  }
  for (const auto& e : *v) {
    if (e.is_string()) {
      out.push_back(e.get<std::string>());
    } else {
      log::warn(str(g_name, ": setting \"", key, "\" holds a non-text entry; skipped"));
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
