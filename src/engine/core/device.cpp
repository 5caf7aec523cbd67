// The device answers: memory from the machine, connectivity assumed, build type from the compiler.
#include "platform/device.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "engine/core/world.h"
#include "platform/log.h"

extern char** environ;

namespace mf::device {

namespace {

int machine_memory_mb() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  long long kb = 0;
  while (meminfo >> key >> kb) {
    if (key == "MemTotal:") return static_cast<int>(kb / 1024);
    meminfo.ignore(256, '\n');
  }
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && page > 0 ? static_cast<int>(static_cast<long long>(pages) * page / (1024 * 1024)) : 0;
}

#ifdef NDEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

std::atomic<int> g_memory_mb{-1};
std::atomic<bool> g_online{true};
std::atomic<bool> g_debug{kDebugBuild};
std::atomic<bool> g_opener{true};
std::mutex g_url_mutex;
std::string g_last_url;

bool allowed_scheme(std::string_view url) {
  for (std::string_view scheme : {"http://", "https://", "market://"}) {
    if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
  }
  return false;
}

}  // namespace

int memory_mb() {
  int mb = g_memory_mb.load();
  if (mb < 0) {
    mb = machine_memory_mb();
    g_memory_mb.store(mb);
  }
  return mb;
}
bool online() { return g_online.load(); }
bool debug_build() { return g_debug.load(); }
void set_memory_mb(int mb) { g_memory_mb.store(mb < 0 ? 0 : mb); }
void set_online(bool on) { g_online.store(on); }
void set_debug_build(bool debug) { g_debug.store(debug); }
void set_opener_enabled(bool enabled) { g_opener.store(enabled); }

std::string last_opened_url() {
  std::lock_guard lock(g_url_mutex);
  return g_last_url;
}

bool open_url(std::string_view url) {
  // Control characters could smuggle a second argument into the opener's own parsing.
  bool clean = allowed_scheme(url);
  for (char ch : url) clean = clean && static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f;
  if (!clean) {
    log::error(str("open address: refused \"", url, "\" (only http, https and market addresses open)"));
    return false;
  }
  {
    std::lock_guard lock(g_url_mutex);
    g_last_url.assign(url);
  }
  log::info(str("open address: ", url));
  if (!g_opener.load()) return true;
  std::string arg(url);
  char prog[] = "xdg-open";
  char* argv[] = {prog, arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) != 0) {
    log::error(str("open address: could not start xdg-open for ", url));
    return false;
  }
  // The opener returns at once after handing over; reap it so it leaves no zombie.
  int status = 0;
  waitpid(pid, &status, 0);
  return true;
}

void quit() { engine::World::get().request_quit(); }

}  // namespace mf::device
