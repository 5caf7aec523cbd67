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
//   prefs database) is set aside as prefs.db.corrupt-<UTC timestamp> (the log names it) and the backup
//   prefs.db.bak is restored. A missing prefs.db (deleted, or a dangling symlink) is restored from the
//   backup too, and the log names both files. After each clean open the backup is refreshed, except by
//   an empty store: that never replaces a backup holding data. The backup is one snapshot written to
//   its own file (no journal, -wal or -shm file of its own), and is left out, with a warning, where it
//   would not fit or would leave the store too little room for its own -wal and -shm files; it is then
//   tried again as the store closes and frees them.
// - Every file the store makes is written under a temporary name, synced and renamed into place, and
//   the backup is never touched by a repair, so a process killed at any moment loses nothing: a repair
//   under way is marked by prefs.db.repair and done again by the next open.
// - When the store cannot be written (read-only file, folder or file system, full disk, locked by
//   another process, prefs.db a folder) it is still read (or, when even that fails, the backup is), one
//   error names the file and the reason, and play goes on in memory. Later writes try again, at most
//   once per retry interval, and the destructor tries once more; the first that gets through stores
//   every change kept meanwhile.
// Thread-safe: reads take one uncontended mutex; writes are serialised.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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
  // If set: the errno (ENOSPC, EROFS, EACCES, ...) with which the file system refuses to let the store
  // write `file` (the database, its folder, a backup or temporary copy), or 0 to let it. Stands for a
  // read-only folder or a full disk where permissions cannot (tests run as root).
  std::function<int(const std::string& file)> write_error;
  // If set: called before each step of open, repair and backup that changes a file, with its name.
  std::function<void(const char* step)> before_step;
  // While writes do not reach the database, the least time between two tries to write again.
  std::chrono::milliseconds retry_interval{5000};
  // How long opening or writing waits for another process's lock.
  int busy_timeout_ms = 2000;
};

class SqlitePrefs final : public PrefsBackend {
 public:
  // Opens (creating if needed) <dir>/prefs.db, repairing it as described above. Never returns null: a
  // store that cannot be opened or written works from memory and has logged why.
  static std::unique_ptr<SqlitePrefs> open(const std::string& dir, const SqliteOptions& opts = {});
  // Uninstalls itself if installed, tries once more to store the changes kept in memory, closes the
  // database, and backs it up when the open found no room to.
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
  // True while writes reach the database (false from a "cannot write" error until a retry gets through).
  bool persistent() const { return persistent_.load(std::memory_order_acquire); }

 private:
  enum class Health { Ok, Damaged, Unusable };

  SqlitePrefs(std::string path, const SqliteOptions& opts);
  void start();
  Health open_and_load(bool read_only, std::string& why);
  bool prepare_writer(std::string& why);
  void recover(const std::string& why);
  bool restore_backup_to(const std::string& target, std::string& why);
  bool build_fresh(const std::string& file, std::string& why);
  void use_backup_in_memory(std::string_view reason);
  void take_backup();
  void take_backup_after_close();
  // Writes the image of a database as the backup; false (and logged) when it cannot.
  bool write_backup(unsigned char* image, std::size_t size, bool at_close);
  void close_db();
  void step(const char* name) const;
  // The errno with which writing `file` fails before it is tried (the test seam), or 0.
  int write_error(const std::string& file) const;
  // Logs the one "cannot write" error and keeps changes in memory from then on. Caller holds
  // write_mutex_ or is start().
  void stop_writing(std::string_view reason);
  // Runs one prepared write statement; on failure stops writing.
  void run_write(sqlite3_stmt* stmt);
  void write_value(std::string_view key, int kind, int32_t int_value, float float_value);
  // While not writing: tries to write again when the retry interval has passed (or always when forced),
  // storing every change kept meanwhile. Caller holds write_mutex_.
  void retry_writing(bool forced);
  bool reopen_for_writing();
  bool flush_pending();

  std::string path_;
  SqliteOptions opts_;
  MemoryPrefs memory_;
  std::mutex write_mutex_;
  std::atomic<bool> persistent_{true};
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_all_ = nullptr;
  // False while memory_ holds the backup (or nothing) because the database itself could not be read.
  bool loaded_ = false;
  // Changes made while writes did not reach the database, and whether the store was cleared meanwhile.
  MemoryPrefs pending_;
  bool pending_clear_ = false;
  // The backup at open found no room: try again once the database is closed.
  bool backup_at_close_ = false;
  std::chrono::steady_clock::time_point next_retry_{};
};

}  // namespace mf::engine
