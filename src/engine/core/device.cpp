// The device answers: memory from the machine, connectivity assumed, build type from the compiler.
#include "platform/device.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/core/device_hooks.h"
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
std::string g_last_shared;
std::function<void(const engine::ShareRequest&)> g_chooser;

// Whether `prog` is a program on the PATH: a missing opener is the failure worth telling at once.
bool on_path(std::string_view prog) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    const std::string file = str(dir.empty() ? "." : dir, "/", prog);
    if (access(file.c_str(), X_OK) == 0) return true;
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
  }
  return false;
}

// Starts the desktop's opener on one address, as one argument, and reaps it. posix_spawn waits
// until the child has started the program, and a child that never gets there (seen under the
// sanitizers) must not stop the frame: the spawn runs on a thread of its own. The opener gets
// none of the game's files, so a browser it leaves running holds no pipe of whoever started us.
bool spawn_opener(const std::string& address) {
  if (!on_path("xdg-open")) return false;
  std::thread([address] {
    std::string arg(address);
    char prog[] = "xdg-open";
    char* argv[] = {prog, arg.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (int fd : {0, 1, 2})
      posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, prog, &files, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    if (failed) {
      log::error(str("open address: could not start xdg-open (", std::strerror(failed), ")"));
      return;
    }
    // An opener may take seconds (or hang on a missing browser); no zombie is left.
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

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
  if (!spawn_opener(std::string(url))) {
    log::error(str("open address: could not start xdg-open for ", url));
    return false;
  }
  return true;
}

std::string last_shared_text() {
  std::lock_guard lock(g_url_mutex);
  return g_last_shared;
}

void share(std::string_view text, std::string_view title, std::string_view subject) {
  {
    std::lock_guard lock(g_url_mutex);
    g_last_shared.assign(text);
  }
  log::info(str("share: \"", title, "\" offered \"", text, "\""));
  if (g_chooser) g_chooser({std::string(title), std::string(subject), std::string(text)});
}

void quit() { engine::World::get().request_quit(); }

}  // namespace mf::device

namespace mf::engine {

void set_share_chooser(std::function<void(const ShareRequest&)> chooser) {
  device::g_chooser = std::move(chooser);
}

std::string mailto_address(const std::string& subject, const std::string& text) {
  const auto encode = [](const std::string& in) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : in) {
      if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
          ch == '_' || ch == '.' || ch == '~') {
        out += static_cast<char>(ch);
      } else {
        out += '%';
        out += kHex[ch >> 4];
        out += kHex[ch & 15];
      }
    }
    return out;
  };
  return "mailto:?subject=" + encode(subject) + "&body=" + encode(text);
}

bool open_mail(const std::string& subject, const std::string& text) {
  const std::string address = mailto_address(subject, text);
  if (!device::g_opener.load()) return true;
  if (!device::spawn_opener(address)) {
    log::error("share: could not start xdg-open for the e-mail");
    return false;
  }
  return true;
}

}  // namespace mf::engine
