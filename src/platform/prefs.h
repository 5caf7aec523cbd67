#pragma once
// PrefsStore: the persistent store of named 32-bit ints and floats. An absent key reads as 0 / 0.0;
// a key read as the other type than it was written reads as absent (and the log says so once per key).
// Writes persist before they return.
#include <cstdint>
#include <string_view>

namespace mf {

// A key read on the per-frame path (main thread only): its value is kept and looked up again only
// after the store was written (any key) or its backend changed.
class PrefKey {
 public:
  // The key keeps a view of name, so name must outlive it (a string literal).
  explicit constexpr PrefKey(std::string_view name) : name_(name) {}
  std::string_view name() const { return name_; }

 private:
  friend class PrefsStore;
  std::string_view name_;
  mutable uint64_t int_seen_ = 0, float_seen_ = 0;  // store generation of the kept value; 0: none
  mutable int32_t int_ = 0;
  mutable float float_ = 0;
};

// The game's side of the store: static calls on whatever backend is installed. Any thread may call
// the string-keyed operations.
class PrefsStore {
 public:
  // The int (or float) at key; 0 when absent or written as the other type. The PrefKey forms keep
  // the value between writes (main thread only).
  static int32_t GetInt(std::string_view key);
  static int32_t GetInt(const PrefKey& key);
  static float GetFloat(const PrefKey& key);
  // Writes key as an int, replacing a value of either type.
  static void SetInt(std::string_view key, int32_t value);
  // Floats, as GetInt and SetInt are for ints.
  static float GetFloat(std::string_view key);
  static void SetFloat(std::string_view key, float value);

  // Not used by the game; for set-up, tests and the scenario driver.
  // Whether key holds a value of either type; DeleteAll removes every key.
  static bool HasKey(std::string_view key);
  static void DeleteAll();
};

// The backend PrefsStore delegates to; the engine installs one at start (SQLite or in-memory).
class PrefsBackend {
 public:
  virtual ~PrefsBackend() = default;
  // True and the value when key holds one of that type; false (out untouched) otherwise.
  virtual bool get_int(std::string_view key, int32_t& out) const = 0;
  virtual bool get_float(std::string_view key, float& out) const = 0;
  // Writes key as this type, replacing a value of either type; a persistent backend has stored it
  // when the call returns.
  virtual void set_int(std::string_view key, int32_t value) = 0;
  virtual void set_float(std::string_view key, float value) = 0;
  // Whether key holds a value of either type; clear removes every key.
  virtual bool has(std::string_view key) const = 0;
  virtual void clear() = 0;
};

// Installs the backend (not owned); nullptr restores the built-in in-memory store.
void set_prefs_backend(PrefsBackend* backend);
// The installed backend, or the built-in in-memory store when none is installed.
PrefsBackend& prefs_backend();
// Restores the built-in store if backend is the installed one (backends call it when destroyed, so
// PrefsStore never reaches a dead backend); otherwise does nothing.
void release_prefs_backend(PrefsBackend* backend);

}  // namespace mf
