#pragma once
// MemoryPrefs: the in-memory prefs backend. It is the null twin of SqlitePrefs (nothing persists), the
// built-in store PrefsStore uses until a backend is installed, and the read copy inside SqlitePrefs.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "platform/prefs.h"

namespace mf::engine {

// Thread-safe: every operation takes one uncontended mutex; reads do not allocate.
class MemoryPrefs final : public PrefsBackend {
 public:
  MemoryPrefs() = default;
  // Restores the built-in store if this one is installed.
  ~MemoryPrefs() override;
  MemoryPrefs(const MemoryPrefs&) = delete;
  MemoryPrefs& operator=(const MemoryPrefs&) = delete;

  // True and the value when key holds an int (get_int) or a float (get_float); false otherwise.
  bool get_int(std::string_view key, int32_t& out) const override;
  bool get_float(std::string_view key, float& out) const override;
  // Writes key with this type, replacing a value of either type.
  void set_int(std::string_view key, int32_t value) override;
  void set_float(std::string_view key, float value) override;
  // True when key holds a value of either type.
  bool has(std::string_view key) const override;
  // Removes every key.
  void clear() override;

  // Number of keys held.
  std::size_t size() const;
  // Replaces every key with those of other.
  void assign(const MemoryPrefs& other);
  // Calls fn(key, value) for every key, value an int32_t or a float, under the lock (fn must not call
  // back into this store).
  template <class Fn>
  void for_each(Fn&& fn) const {
    std::lock_guard lock(mutex_);
    for (const auto& entry : values_)
      std::visit([&](auto held) { fn(std::string_view(entry.first), held); }, entry.second);
  }

 private:
  // Hash that accepts std::string and std::string_view alike, so lookups never build a std::string.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
  };
  using Value = std::variant<int32_t, float>;

  template <class T>
  bool get(std::string_view key, T& out) const;
  void set(std::string_view key, Value value);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Value, KeyHash, std::equal_to<>> values_;
};

}  // namespace mf::engine
