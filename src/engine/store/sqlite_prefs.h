#pragma once
// SqlitePrefs: the persistent prefs backend, one SQLite database <dir>/prefs.db.
//
// Use at start:  auto prefs = mf::engine::SqlitePrefs::open(data_dir);  mf::set_prefs_backend(prefs.get());
// and keep `prefs` alive for the run (its destructor uninstalls it).
//
// - Reads come from an in-memory copy loaded at open; they never touch the database.
// - Every write is one SQLite transaction (WAL journal, synchronous NORMAL) committed before the call
//   returns, so a killed process loses nothing it wrote (a power cut may lose the last few).
// - A key has one type: writing it with the other type replaces it; reading it as the other type reads
//   as absent.
// - At open the database gets an integrity check. A damaged one (failed check, truncated, garbage, not a
//   prefs database) is renamed to prefs.db.corrupt-<UTC timestamp> (the log names it) and the backup
//   prefs.db.bak is restored. A missing prefs.db (deleted, or a dangling symlink) is restored from the
//   backup too, and the log names both files. After each clean open the backup is refreshed, except by
//   an empty store: that never replaces a backup holding data.
// - When the store cannot be written (read-only file or file system, no permission, full disk, ...) one
//   error names the file and the reason; from then on writes only update the in-memory copy.
// Thread-safe: reads take one uncontended mutex; writes are serialised.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/store/memory_prefs.h"
#include "platform/prefs.h"

struct sqlite3;
struct sqlite3_stmt;

namespace mf::engine {

// Test seams; the defaults are what the game uses.
struct SqliteOptions {
  // Open the database file read-only, as if the file or its file system were read-only.
  bool read_only = false;
  // If > 0, PRAGMA max_page_count: the database cannot grow past this many pages (at least its size at
  // open), so a write that needs a new page fails as on a full disk.
  int max_page_count = 0;
};

class SqlitePrefs final : public PrefsBackend {
 public:
  // Opens (creating if needed) <dir>/prefs.db, repairing it as described above. Never returns null: a
  // store that cannot be opened or written works from memory and has logged why.
  static std::unique_ptr<SqlitePrefs> open(const std::string& dir, const SqliteOptions& opts = {});
  // Uninstalls itself if installed, then closes the database.
  ~SqlitePrefs() override;
  SqlitePrefs(const SqlitePrefs&) = delete;
  SqlitePrefs& operator=(const SqlitePrefs&) = delete;

  bool get_int(std::string_view key, int32_t& out) const override;
  bool get_float(std::string_view key, float& out) const override;
  void set_int(std::string_view key, int32_t value) override;
  void set_float(std::string_view key, float value) override;
  bool has(std::string_view key) const override;
  void clear() override;

  // The database file, <dir>/prefs.db.
  const std::string& path() const { return path_; }
  // True while writes still reach the database (false after the one "cannot write" error).
  bool persistent() const { return persistent_.load(std::memory_order_acquire); }

 private:
  enum class Health { Ok, Damaged, Unusable };

  SqlitePrefs(std::string path, const SqliteOptions& opts);
  void start();
  Health open_and_load(const std::string& file, bool read_only, std::string& why);
  void configure();
  void recover(const std::string& why);
  bool restore_backup(std::string& why);
  void load_backup_into_memory();
  void take_backup();
  void close_db();
  // Logs the one "cannot write" error and stops writing to the database. Caller holds write_mutex_ or
  // is start().
  void stop_writing(std::string_view reason);
  // Runs one prepared write statement; on failure stops writing.
  void run_write(sqlite3_stmt* stmt);
  void write_value(std::string_view key, int kind, int32_t int_value, float float_value);

  std::string path_;
  SqliteOptions opts_;
  MemoryPrefs memory_;
  std::mutex write_mutex_;
  std::atomic<bool> persistent_{true};
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_all_ = nullptr;
};

}  // namespace mf::engine
