// The store's reading of what is on disk. The input either becomes rows of any kind and value type,
// written with bound parameters into a store file (the decoding of every value), or is taken as the
// raw file itself (the damaged-store path). Either way the store opens, never crashes, and a key it
// reads back as an int or a float is one it could have written.
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/store/sqlite_prefs.h"
#include "fuzz_support.h"

namespace {

std::filesystem::path g_dir;

void write_rows(FuzzedDataProvider& in, const std::string& file, std::vector<std::string>& keys) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  // The store's own schema, or, now and then, a foreign one.
  const bool foreign = in.ConsumeIntegralInRange<int>(0, 15) == 0;
  sqlite3_exec(db,
               foreign
                   ? "CREATE TABLE prefs(key, kind, value)"
                   : "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL CHECK(kind IN "
                     "(0, 1)), value) WITHOUT ROWID; PRAGMA user_version = 1;",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)", -1, &stmt,
                     nullptr);
  const int rows = in.ConsumeIntegralInRange<int>(0, 24);
  for (int i = 0; i < rows && stmt != nullptr && in.remaining_bytes() > 0; ++i) {
    keys.push_back(in.ConsumeRandomLengthString(40));
    sqlite3_bind_text(stmt, 1, keys.back().data(), static_cast<int>(keys.back().size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(stmt, 2, in.ConsumeIntegralInRange<int>(-1, 2));
    switch (in.ConsumeIntegralInRange<int>(0, 4)) {
      case 0:
        sqlite3_bind_int64(stmt, 3, in.ConsumeIntegral<int64_t>());
        break;
      case 1:
        sqlite3_bind_double(stmt, 3, in.ConsumeFloatingPoint<double>());
        break;
      case 2: {
        const std::string t = in.ConsumeRandomLengthString(16);
        sqlite3_bind_text(stmt, 3, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        break;
      }
      case 3: {
        const std::string b = in.ConsumeRandomLengthString(16);
        sqlite3_bind_blob(stmt, 3, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        break;
      }
      default:
        sqlite3_bind_null(stmt, 3);
    }
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mf::fuzz::quiet_log();
  g_dir = mf::fuzz::scratch("store");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(g_dir, ec))
    std::filesystem::remove_all(entry, ec);
  const std::string file = (g_dir / "prefs.db").string();
  std::vector<std::string> keys;
  FuzzedDataProvider in(data, size);
  if (in.ConsumeBool()) {
    write_rows(in, file, keys);
  } else {
    const auto bytes = in.ConsumeRemainingBytesAsString();
    mf::fuzz::write_file(file, bytes);
    keys = {"Coins", "levelCount", ""};
  }
  auto prefs = mf::engine::SqlitePrefs::open(g_dir.string());
  for (const auto& key : keys) {
    int32_t i = 0;
    float f = 0;
    const bool is_int = prefs->get_int(key, i);
    const bool is_float = prefs->get_float(key, f);
    if (is_int && is_float) __builtin_trap();  // a key has one type
    (void)prefs->has(key);
  }
  // Writing after a damaged open must work from memory at least.
  prefs->set_int("fuzz.written", 7);
  int32_t back = 0;
  if (!prefs->get_int("fuzz.written", back) || back != 7) __builtin_trap();
  return 0;
}
