#include "engine/store/sqlite_prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/log.h"

namespace mf::engine {
namespace fs = std::filesystem;

namespace {

constexpr int kKindInt = 0;
constexpr int kKindFloat = 1;

// The whole schema. `value` has no declared type, so SQLite keeps each value as bound (INTEGER for an
// int, REAL for a float, NULL for a NaN float, which SQLite cannot store as REAL); `kind` is the type the
// key has for PrefsStore.
constexpr const char* kSchema =
    "CREATE TABLE prefs("
    "key TEXT PRIMARY KEY NOT NULL, "
    "kind INTEGER NOT NULL CHECK(kind IN (0, 1)), "
    "value) WITHOUT ROWID;"
    "PRAGMA user_version = 1;";

constexpr const char* kUpsert =
    "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";

constexpr const char* kDeleteAll = "DELETE FROM prefs";

std::string errno_text(int err) { return std::generic_category().message(err); }

// SQLite's message for rc, with the operating system's reason when the failure came from a system call.
std::string describe(sqlite3* db, int rc) {
  std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const int primary = rc & 0xff;
  if (db != nullptr && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM)) {
    const int sys = sqlite3_system_errno(db);
    if (sys != 0) text += " (" + errno_text(sys) + ")";
  }
  return text;
}

// Failures that mean the file itself is bad, as opposed to the file being unreachable or locked.
bool is_damage(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

int open_db(const std::string& file, int flags, sqlite3** out) {
  *out = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), out, flags, nullptr);
  if (*out != nullptr) {
    sqlite3_extended_result_codes(*out, 1);
    // Another process of the game may hold the write lock for a moment.
    sqlite3_busy_timeout(*out, 2000);
  }
  return rc;
}

void close_raw(sqlite3*& db) {
  if (db != nullptr) sqlite3_close_v2(db);
  db = nullptr;
}

void remove_quietly(const std::string& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

// Makes a rename or a new file in dir survive a power cut (best effort).
void sync_dir(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void sync_file(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string utc_timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
  return text;
}

// Runs the integrity check, then loads every row into `into` (cleared first). Damaged covers a failed
// check, a file that is not a database, and a database without the prefs table; Unusable covers
// everything else (locked, unreadable), where the file may well be fine.
enum class Inspection { Ok, Damaged, Unusable };

Inspection inspect(sqlite3* db, MemoryPrefs& into, std::string& why) {
  sqlite3_stmt* stmt = nullptr;
  auto failed = [&](int rc) {
    why = describe(db, rc);
    sqlite3_finalize(stmt);
    return is_damage(rc) ? Inspection::Damaged : Inspection::Unusable;
  };

  int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return failed(rc);
  std::string verdict;
  int problems = 0;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (problems++ == 0) verdict = text != nullptr ? text : "";
  }
  if (rc != SQLITE_DONE) return failed(rc);
  sqlite3_finalize(stmt);
  stmt = nullptr;
  if (problems != 1 || verdict != "ok") {
    why = str("integrity check failed: ", verdict, problems > 1 ? str(" (and ", problems - 1, " more)") : "");
    return Inspection::Damaged;
  }

  rc = sqlite3_prepare_v2(db, "SELECT key, kind, value FROM prefs", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    // An empty (e.g. truncated to zero) file or another program's database: not a prefs store.
    if ((rc & 0xff) == SQLITE_ERROR) {
      why = str("not a prefs database (", sqlite3_errmsg(db), ")");
      return Inspection::Damaged;
    }
    return failed(rc);
  }
  into.clear();
  int skipped = 0;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* key_data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    const std::string_view key(key_data != nullptr ? key_data : "", sqlite3_column_bytes(stmt, 0));
    const int kind = sqlite3_column_int(stmt, 1);
    const int type = sqlite3_column_type(stmt, 2);
    if (kind == kKindInt && type == SQLITE_INTEGER) {
      const sqlite3_int64 value = sqlite3_column_int64(stmt, 2);
      if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
        into.set_int(key, static_cast<int32_t>(value));
        continue;
      }
    } else if (kind == kKindFloat && (type == SQLITE_FLOAT || type == SQLITE_INTEGER)) {
      into.set_float(key, static_cast<float>(sqlite3_column_double(stmt, 2)));
      continue;
    } else if (kind == kKindFloat && type == SQLITE_NULL) {
      into.set_float(key, std::numeric_limits<float>::quiet_NaN());
      continue;
    }
    ++skipped;  // Not written by this code; keep the rest of the store.
  }
  if (rc != SQLITE_DONE) return failed(rc);
  sqlite3_finalize(stmt);
  if (skipped > 0)
    log::warn(
        str("prefs: ignored ", skipped, " row(s) of unexpected type in ", sqlite3_db_filename(db, "main")));
  return Inspection::Ok;
}

// Creates an empty prefs database at `file`: built as file.new and renamed into place, so `file`, once
// it exists, always holds the schema (a kill half-way leaves only file.new, removed at the next open).
bool create_fresh(const std::string& file, std::string& why) {
  const std::string tmp = file + ".new";
  remove_quietly(tmp);
  remove_quietly(tmp + "-journal");
  sqlite3* db = nullptr;
  int rc = open_db(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    why = "cannot create it: " + describe(db, rc);
    close_raw(db);
    remove_quietly(tmp);
    return false;
  }
  close_raw(db);
  std::error_code ec;
  fs::rename(tmp, file, ec);
  if (ec) {
    why = "cannot create it: " + ec.message();
    remove_quietly(tmp);
    return false;
  }
  sync_dir(fs::path(file).parent_path());
  return true;
}

}  // namespace

SqlitePrefs::SqlitePrefs(std::string path, const SqliteOptions& opts) : path_(std::move(path)), opts_(opts) {}

std::unique_ptr<SqlitePrefs> SqlitePrefs::open(const std::string& dir, const SqliteOptions& opts) {
  std::unique_ptr<SqlitePrefs> store(new SqlitePrefs((fs::path(dir) / "prefs.db").string(), opts));
  store->start();
  return store;
}

SqlitePrefs::~SqlitePrefs() {
  release_prefs_backend(this);
  close_db();
}

void SqlitePrefs::start() {
  const fs::path file(path_);
  const fs::path dir = file.parent_path();
  std::error_code ec;
  if (!opts_.read_only) {
    if (!dir.empty()) fs::create_directories(dir, ec);
    if (ec) return stop_writing(str("cannot create its directory ", dir.string(), ": ", ec.message()));
    // Leftovers of a creation, restore or backup that a killed process did not finish.
    for (const char* leftover : {".new", ".new-journal", ".new-wal", ".new-shm", ".bak.tmp",
                                 ".bak.tmp-journal", ".bak.tmp-wal", ".bak.tmp-shm"})
      remove_quietly(path_ + leftover);
  }

  const bool exists = fs::exists(file, ec);
  if (ec) return stop_writing(str("cannot reach it: ", ec.message()));
  // A start that did not open the database as it was left takes no backup: the backup keeps the
  // last store known good.
  bool clean = true;
  if (!exists) {
    const std::string backup = path_ + ".bak";
    const bool has_backup = fs::exists(backup, ec);
    // A dangling symlink reads as missing too; say so, since the player may have moved its target.
    const std::string missing = fs::is_symlink(fs::symlink_status(file, ec))
                                    ? str("is a symlink to the missing ", fs::read_symlink(file, ec).string())
                                    : std::string("is missing");
    if (opts_.read_only) {
      if (has_backup) {
        log::error(str("prefs: ", path_, " ", missing, "; using the backup ", backup, " in memory"));
        load_backup_into_memory();
      }
      return stop_writing("it does not exist and the store was opened read-only");
    }
    // A WAL left without its database belongs to no database we have: never let SQLite replay it.
    remove_quietly(path_ + "-wal");
    remove_quietly(path_ + "-shm");
    std::string why;
    if (has_backup) {
      clean = false;
      if (restore_backup(why)) {
        log::error(str("prefs: ", path_, " ", missing, "; restored it from the backup ", backup));
      } else {
        log::error(str("prefs: ", path_, " ", missing, " and the backup ", backup, " cannot be restored (",
                       why, "); starting with an empty store and keeping the backup"));
        if (!create_fresh(path_, why)) return stop_writing(why);
      }
    } else if (!create_fresh(path_, why)) {
      return stop_writing(why);
    }
  }

  std::string why;
  Health health = open_and_load(path_, opts_.read_only, why);
  if (health == Health::Damaged) {
    clean = false;
    close_db();
    recover(why);
    if (!persistent()) return;  // recover() fell back to memory and said why
    health = open_and_load(path_, false, why);
  }
  if (health != Health::Ok) {
    close_db();
    memory_.clear();
    return stop_writing(why);
  }
  configure();
  if (clean && persistent()) take_backup();
}

SqlitePrefs::Health SqlitePrefs::open_and_load(const std::string& file, bool read_only, std::string& why) {
  int rc = open_db(file, read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, &db_);
  if (rc != SQLITE_OK && !read_only) {
    // No write access at all: still read what the player has.
    close_db();
    rc = open_db(file, SQLITE_OPEN_READONLY, &db_);
  }
  if (rc != SQLITE_OK) {
    why = "cannot open it: " + describe(db_, rc);
    close_db();
    return Health::Unusable;
  }
  switch (inspect(db_, memory_, why)) {
    case Inspection::Ok:
      return Health::Ok;
    case Inspection::Damaged:
      return Health::Damaged;
    case Inspection::Unusable:
      break;
  }
  why = "cannot read it: " + why;
  return Health::Unusable;
}

void SqlitePrefs::configure() {
  if (sqlite3_db_readonly(db_, "main") == 1) {
    std::string reason;
    if (opts_.read_only) {
      reason = "the file was opened read-only (SqliteOptions::read_only)";
    } else if (const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC); fd < 0) {
      reason = errno_text(errno);
    } else {
      ::close(fd);
      reason = "SQLite opened it read-only";
    }
    return stop_writing(reason);
  }

  std::string mode;
  int rc = sqlite3_exec(
      db_, "PRAGMA journal_mode = WAL",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] != nullptr ? values[0] : "";
        return 0;
      },
      &mode, nullptr);
  if (rc != SQLITE_OK) return stop_writing(describe(db_, rc));
  if (mode != "wal") log::warn(str("prefs: ", path_, " cannot use a WAL journal; journal mode is ", mode));
  rc = sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK && opts_.max_page_count > 0) {
    // A PRAGMA takes no bound parameters; the value is an int, not text.
    rc = sqlite3_exec(db_, str("PRAGMA max_page_count = ", opts_.max_page_count).c_str(), nullptr, nullptr,
                      nullptr);
  }
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v3(db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v3(db_, kDeleteAll, -1, SQLITE_PREPARE_PERSISTENT, &delete_all_, nullptr);
  if (rc != SQLITE_OK) stop_writing(describe(db_, rc));
}

void SqlitePrefs::recover(const std::string& why) {
  std::string aside = path_ + ".corrupt-" + utc_timestamp();
  for (int n = 2; fs::exists(aside); ++n)
    aside = path_ + ".corrupt-" + utc_timestamp() + "-" + std::to_string(n);
  std::error_code ec;
  if (!opts_.read_only) fs::rename(path_, aside, ec);
  if (opts_.read_only || ec) {
    const std::string cause = opts_.read_only ? "the store was opened read-only" : ec.message();
    log::error(str("prefs: ", path_, " is damaged (", why, ") and cannot be moved aside: ", cause,
                   "; using the backup ", path_, ".bak in memory"));
    load_backup_into_memory();
    return stop_writing(str("the damaged database cannot be moved aside: ", cause));
  }
  // Its journal goes with it (a stale WAL must not be replayed onto the restored copy).
  for (const char* suffix : {"-wal", "-journal"}) {
    if (fs::exists(path_ + suffix)) fs::rename(path_ + suffix, aside + suffix, ec);
  }
  remove_quietly(path_ + "-shm");
  log::error(str("prefs: ", path_, " is damaged (", why, "); moved it aside to ", aside));

  std::string backup_why;
  if (restore_backup(backup_why)) {
    log::info(
        str("prefs: restored ", path_, " from the backup ", path_, ".bak taken at the last clean start"));
    return;
  }
  log::error(str("prefs: cannot restore the backup ", path_, ".bak (", backup_why,
                 "); starting with an empty store"));
  std::string create_why;
  if (!create_fresh(path_, create_why)) stop_writing(create_why);
}

bool SqlitePrefs::restore_backup(std::string& why) {
  const std::string backup = path_ + ".bak";
  const std::string tmp = path_ + ".new";
  std::error_code ec;
  if (!fs::exists(backup, ec)) {
    why = "there is none";
    return false;
  }
  fs::copy_file(backup, tmp, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    why = "cannot copy it: " + ec.message();
    remove_quietly(tmp);
    return false;
  }
  sync_file(tmp);
  // Check the copy before it takes the database's place.
  sqlite3* db = nullptr;
  int rc = open_db(tmp, SQLITE_OPEN_READWRITE, &db);
  Inspection verdict = Inspection::Unusable;
  if (rc == SQLITE_OK) {
    MemoryPrefs scratch;
    verdict = inspect(db, scratch, why);
  } else {
    why = describe(db, rc);
  }
  close_raw(db);
  if (verdict == Inspection::Ok) fs::rename(tmp, path_, ec);
  if (verdict != Inspection::Ok || ec) {
    if (verdict == Inspection::Ok) why = "cannot move it into place: " + ec.message();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) remove_quietly(tmp + suffix);
    return false;
  }
  sync_dir(fs::path(path_).parent_path());
  return true;
}

void SqlitePrefs::load_backup_into_memory() {
  memory_.clear();
  const std::string backup = path_ + ".bak";
  std::error_code ec;
  if (!fs::exists(backup, ec)) return;
  sqlite3* db = nullptr;
  std::string why;
  if (open_db(backup, SQLITE_OPEN_READONLY, &db) != SQLITE_OK ||
      inspect(db, memory_, why) != Inspection::Ok) {
    memory_.clear();
  }
  close_raw(db);
}

void SqlitePrefs::take_backup() {
  // Built as .bak.tmp and renamed over .bak, so a kill half-way never costs the previous backup.
  const std::string backup = path_ + ".bak";
  const std::string tmp = backup + ".tmp";
  std::error_code ec;
  if (memory_.size() == 0 && fs::exists(backup, ec)) {
    // An empty store never replaces a backup that holds data: the player may yet want it back.
    sqlite3* old = nullptr;
    MemoryPrefs held;
    std::string why;
    const bool keep = open_db(backup, SQLITE_OPEN_READONLY, &old) == SQLITE_OK &&
                      inspect(old, held, why) == Inspection::Ok && held.size() > 0;
    close_raw(old);
    if (keep) return;
  }
  remove_quietly(tmp);
  sqlite3* dst = nullptr;
  int rc = open_db(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &dst);
  if (rc == SQLITE_OK) {
    sqlite3_backup* copy = sqlite3_backup_init(dst, "main", db_, "main");
    if (copy == nullptr) {
      rc = sqlite3_errcode(dst);
    } else {
      rc = sqlite3_backup_step(copy, -1);
      const int finish = sqlite3_backup_finish(copy);
      rc = rc == SQLITE_DONE ? finish : rc;
    }
  }
  // A rollback-journal file, so the backup can be read on its own even where a WAL cannot be set up.
  if (rc == SQLITE_OK) rc = sqlite3_exec(dst, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
  const std::string why = rc == SQLITE_OK ? "" : describe(dst, rc);
  close_raw(dst);
  if (rc == SQLITE_OK) fs::rename(tmp, backup, ec);
  if (rc != SQLITE_OK || ec) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) remove_quietly(tmp + suffix);
    log::warn(
        str("prefs: cannot back up ", path_, " to ", backup, ": ", rc != SQLITE_OK ? why : ec.message()));
    return;
  }
  sync_dir(fs::path(path_).parent_path());
}

void SqlitePrefs::close_db() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(delete_all_);
  upsert_ = nullptr;
  delete_all_ = nullptr;
  close_raw(db_);
}

void SqlitePrefs::stop_writing(std::string_view reason) {
  if (!persistent_.exchange(false, std::memory_order_acq_rel)) return;
  log::error(
      str("prefs: cannot write ", path_, ": ", reason, "; changes are kept in memory only for this run"));
}

void SqlitePrefs::run_write(sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  const std::string why = rc == SQLITE_DONE ? "" : describe(db_, rc);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (rc != SQLITE_DONE) stop_writing(why);
}

void SqlitePrefs::write_value(std::string_view key, int kind, int32_t int_value, float float_value) {
  std::lock_guard lock(write_mutex_);
  if (persistent() && upsert_ != nullptr) {
    // SQLITE_STATIC: the key outlives the step below. An empty view may have no data pointer, which
    // SQLite would bind as NULL.
    sqlite3_bind_text(upsert_, 1, key.empty() ? "" : key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(upsert_, 2, kind);
    if (kind == kKindInt) {
      sqlite3_bind_int(upsert_, 3, int_value);
    } else if (std::isnan(float_value)) {
      sqlite3_bind_null(upsert_, 3);
    } else {
      sqlite3_bind_double(upsert_, 3, float_value);
    }
    run_write(upsert_);
  }
  if (kind == kKindInt) {
    memory_.set_int(key, int_value);
  } else {
    memory_.set_float(key, float_value);
  }
}

bool SqlitePrefs::get_int(std::string_view key, int32_t& out) const { return memory_.get_int(key, out); }
bool SqlitePrefs::get_float(std::string_view key, float& out) const { return memory_.get_float(key, out); }
bool SqlitePrefs::has(std::string_view key) const { return memory_.has(key); }
void SqlitePrefs::set_int(std::string_view key, int32_t value) { write_value(key, kKindInt, value, 0.0f); }
void SqlitePrefs::set_float(std::string_view key, float value) { write_value(key, kKindFloat, 0, value); }

void SqlitePrefs::clear() {
  std::lock_guard lock(write_mutex_);
  if (persistent() && delete_all_ != nullptr) run_write(delete_all_);
  memory_.clear();
}

}  // namespace mf::engine
