// store_writer DIR: opens the SQLite prefs store in DIR and counts up from the stored "counter" for ever,
// writing "counter" (int) and "counter_f" (float) and then printing the value, one flushed line per
// value, only after both writes returned. The durability test kills it with SIGKILL at random moments
// and checks that the store holds at least the last value printed.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "engine/store/sqlite_prefs.h"
#include "platform/prefs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: store_writer DIR\n");
    return 2;
  }
  auto store = mf::engine::SqlitePrefs::open(argv[1]);
  if (!store->persistent()) return 3;  // the store logged why
  mf::set_prefs_backend(store.get());

  int32_t value = mf::PrefsStore::GetInt("counter");
  // Never outlive a test that died without killing us (a closed pipe also ends us, by SIGPIPE).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    ++value;
    mf::PrefsStore::SetInt("counter", value);
    mf::PrefsStore::SetFloat("counter_f", static_cast<float>(value));
    if (!store->persistent()) return 4;
    std::printf("%d\n", value);
    std::fflush(stdout);
  }
  return 0;
}
