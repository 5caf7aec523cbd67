/*
 * Keeps preferences in a map in memory, each value tagged as an int32 or a float. The typed
 * getters and setters go through one get template and one set, and each access to the map holds
 * the mutex, so calls from several threads do not interleave inside it.
 */
#include "engine/store/memory_prefs.h"

namespace mf::engine {

// Runs before the members are destroyed, so the map and mutex still exist during this call.
MemoryPrefs::~MemoryPrefs() { release_prefs_backend(this); }

// Leaves out untouched when it returns false, so a caller may preset a default there.
template <class T>
bool MemoryPrefs::get(std::string_view key, T& out) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return false;
  // A key read as the other type than it was written reads as absent.
  const T* value = std::get_if<T>(&it->second);
  if (value == nullptr) return false;
  out = *value;
  return true;
}

// Replaces the type along with the value: after set_float on a key that held an int, get_int finds
// nothing.
void MemoryPrefs::set(std::string_view key, Value value) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it != values_.end()) {
    it->second = value;
  } else {
    values_.emplace(std::string(key), value);
  }
}

bool MemoryPrefs::get_int(std::string_view key, int32_t& out) const { return get(key, out); }
bool MemoryPrefs::get_float(std::string_view key, float& out) const { return get(key, out); }
void MemoryPrefs::set_int(std::string_view key, int32_t value) {
  set(key, Value(std::in_place_type<int32_t>, value));
}
void MemoryPrefs::set_float(std::string_view key, float value) {
  set(key, Value(std::in_place_type<float>, value));
}

bool MemoryPrefs::has(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return values_.find(key) != values_.end();
}

void MemoryPrefs::clear() {
  std::lock_guard lock(mutex_);
  values_.clear();
}

std::size_t MemoryPrefs::size() const {
  std::lock_guard lock(mutex_);
  return values_.size();
}

void MemoryPrefs::assign(const MemoryPrefs& other) {
  // Without this test the next line would lock the same mutex twice.
  if (&other == this) return;
  // Takes both locks without risk of deadlock, even if another thread assigns in the opposite
  // direction.
  std::scoped_lock lock(mutex_, other.mutex_);
  values_ = other.values_;
}

}  // namespace mf::engine
