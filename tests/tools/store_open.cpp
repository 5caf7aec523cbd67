// store_open DIR [STEP]: opens the SQLite prefs store in DIR, as the game does at start, and exits.
// It prints "+" as the open begins, and at the end whether the store can be written and its TotalCoins. With
// STEP n it dies by SIGKILL just before the n-th step of the open that changes a file, after printing that
// step's name. The crash test kills it there or at random moments, and checks that the next open gets all the
// progress back.
//
// Built from the store's own sources alone, so it starts in a few milliseconds even under ASan.
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/store/sqlite_prefs.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: store_open DIR [STEP]\n");
    return 2;
  }
  const long kill_step = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  long seen = 0;
  mf::engine::SqliteOptions opts;
  opts.before_step = [&](const char* step) {
    if (++seen != kill_step) return;
    std::fputs(step, stdout);
    std::fflush(stdout);
    raise(SIGKILL);
  };
  std::fputs("+", stdout);
  std::fflush(stdout);
  auto store = mf::engine::SqlitePrefs::open(argv[1], opts);
  int32_t coins = 0;
  store->get_int("TotalCoins", coins);
  std::printf("persistent %d coins %d\n", store->persistent() ? 1 : 0, coins);
  return 0;
}
