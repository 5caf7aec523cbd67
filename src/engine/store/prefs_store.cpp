// PrefsStore's static operations (declared in platform/prefs.h): each one delegates to the installed
// backend.
#include "platform/prefs.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_set>

#include "engine/store/memory_prefs.h"
#include "platform/log.h"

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

// Keys already reported as read with the wrong type. A key is reported once per run, so a per-frame
// read neither floods the log nor allocates after its first report.
class WrongTypeReports {
 public:
  void report(std::string_view key, const char* stored, const char* wanted) {
    {
      std::lock_guard lock(mutex_);
      if (reported_.find(key) != reported_.end()) return;
      reported_.emplace(key);
    }
    // An error, so release builds (which keep only errors) still say it.
    log::error(str("prefs: key \"", key, "\" holds ", stored, " but was read as ", wanted,
                   "; it reads as absent (0)"));
  }

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
  };
  std::mutex mutex_;
  std::unordered_set<std::string, KeyHash, std::equal_to<>> reported_;
};

// Never destroyed, like the built-in store: a read during static destruction may still report.
WrongTypeReports& wrong_type_reports() {
  static WrongTypeReports* const reports = new WrongTypeReports();
  return *reports;
}

// After a read that found no value of the wanted type: a key that is there holds the other type.
void check_type(const PrefsBackend& backend, std::string_view key, const char* stored, const char* wanted) {
  if (backend.has(key)) wrong_type_reports().report(key, stored, wanted);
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
  const PrefsBackend& backend = prefs_backend();
  int32_t value = 0;
  if (backend.get_int(key, value)) return value;
  check_type(backend, key, "a float", "an int");
  return 0;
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
  const PrefsBackend& backend = prefs_backend();
  float value = 0.0f;
  if (backend.get_float(key, value)) return value;
  check_type(backend, key, "an int", "a float");
  return 0.0f;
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
