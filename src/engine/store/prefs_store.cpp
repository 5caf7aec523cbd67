// PrefsStore's static operations (declared in platform/prefs.h): each one delegates to the installed
// backend.
#include "platform/prefs.h"

#include <atomic>

#include "engine/store/memory_prefs.h"

namespace mf {
namespace {

// nullptr means the built-in store. Acquire/release so a backend set up on one thread is seen whole on
// another.
constinit std::atomic<PrefsBackend*> g_backend{nullptr};

// Raised by every write and backend change; kept PrefKey values older than it are read again.
constinit std::atomic<uint64_t> g_generation{1};

void changed() { g_generation.fetch_add(1, std::memory_order_acq_rel); }

// The built-in in-memory store. Never destroyed, so a read during static destruction is still safe.
PrefsBackend& builtin_backend() {
  static engine::MemoryPrefs* const store = new engine::MemoryPrefs();
  return *store;
}

}  // namespace

void set_prefs_backend(PrefsBackend* backend) {
  g_backend.store(backend, std::memory_order_release);
  changed();
}

PrefsBackend& prefs_backend() {
  PrefsBackend* backend = g_backend.load(std::memory_order_acquire);
  return backend != nullptr ? *backend : builtin_backend();
}

void release_prefs_backend(PrefsBackend* backend) {
  if (backend == nullptr) return;
  if (g_backend.compare_exchange_strong(backend, nullptr, std::memory_order_acq_rel)) changed();
}

int32_t PrefsStore::GetInt(std::string_view key) {
  int32_t value = 0;
  return prefs_backend().get_int(key, value) ? value : 0;
}

namespace {
template <class T>
T kept(std::string_view name, uint64_t& seen, T& value, T (*read)(std::string_view)) {
  const uint64_t now = g_generation.load(std::memory_order_acquire);
  if (seen != now) {
    value = read(name);
    seen = now;
  }
  return value;
}
}  // namespace

int32_t PrefsStore::GetInt(const PrefKey& key) {
  return kept<int32_t>(key.name_, key.int_seen_, key.int_, &PrefsStore::GetInt);
}

float PrefsStore::GetFloat(const PrefKey& key) {
  return kept<float>(key.name_, key.float_seen_, key.float_, &PrefsStore::GetFloat);
}

void PrefsStore::SetInt(std::string_view key, int32_t value) {
  prefs_backend().set_int(key, value);
  changed();
}

float PrefsStore::GetFloat(std::string_view key) {
  float value = 0.0f;
  return prefs_backend().get_float(key, value) ? value : 0.0f;
}

void PrefsStore::SetFloat(std::string_view key, float value) {
  prefs_backend().set_float(key, value);
  changed();
}

bool PrefsStore::HasKey(std::string_view key) { return prefs_backend().has(key); }

void PrefsStore::DeleteAll() {
  prefs_backend().clear();
  changed();
}

}  // namespace mf
