#include "engine/store/sqlite_prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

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

// While writes do not reach the database, a try to write again waits no longer than this for a lock, so
// a store held by another process does not stall play.
constexpr int kRetryBusyMs = 50;

int open_db(const std::string& file, int flags, sqlite3** out, int busy_ms = 2000) {
  *out = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), out, flags, nullptr);
  if (*out != nullptr) {
    sqlite3_extended_result_codes(*out, 1);
    // Another process of the game may hold the write lock for a moment.
    sqlite3_busy_timeout(*out, busy_ms);
  }
  return rc;
}

// A URI naming file, for the open flags only a URI can give.
std::string file_uri(const std::string& file, const char* query) {
  std::string uri = "file:";
  for (const char c : file) {
    if (c == '%' || c == '?' || c == '#') {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto byte = static_cast<unsigned char>(c);
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xf];
    } else {
      uri += c;
    }
  }
  return uri + "?" + query;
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

// Room a written store needs beside its database: the -shm file (32 KB) and a WAL of a few pages. A
// backup that would leave less would make the store itself unwritable.
constexpr std::uintmax_t kRoomForTheStore = 64 * 1024;

// Free bytes for this process on the file system of dir; the largest value when it cannot tell.
std::uintmax_t free_bytes(const std::string& dir) {
  struct statvfs info {};
  if (::statvfs(dir.empty() ? "." : dir.c_str(), &info) != 0)
    return std::numeric_limits<std::uintmax_t>::max();
  return static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize;
}

// Writes size bytes to a new file (replacing one of that name) and syncs it; 0 or the errno.
int write_synced(const std::string& file, const unsigned char* data, std::size_t size) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int err = 0;
  while (size > 0 && err == 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

// Copies from to a new file to and syncs it; 0 or the errno.
int copy_synced(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = out < 0 ? errno : 0;
  unsigned char buf[16384];
  while (err == 0) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && err == 0;) {
      const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno != EINTR) err = errno;
      if (w > 0) done += w;
    }
  }
  if (out >= 0) {
    if (err == 0 && ::fsync(out) != 0) err = errno;
    if (::close(out) != 0 && err == 0) err = errno;
  }
  ::close(in);
  return err;
}

void remove_with_side_files(const std::string& file) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) remove_quietly(file + suffix);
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

Inspection inspect(sqlite3* db, MemoryPrefs& into, std::string& why, int* code = nullptr) {
  sqlite3_stmt* stmt = nullptr;
  auto failed = [&](int rc) {
    why = describe(db, rc);
    if (code != nullptr) *code = rc;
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

// Binds and runs the upsert for one value; the SQLite result.
int upsert(sqlite3_stmt* stmt, std::string_view key, int kind, int32_t int_value, float float_value) {
  // SQLITE_STATIC: the key outlives the step below. An empty view may have no data pointer, which
  // SQLite would bind as NULL.
  sqlite3_bind_text(stmt, 1, key.empty() ? "" : key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_int(stmt, 2, kind);
  if (kind == kKindInt) {
    sqlite3_bind_int(stmt, 3, int_value);
  } else if (std::isnan(float_value)) {
    sqlite3_bind_null(stmt, 3);
  } else {
    sqlite3_bind_double(stmt, 3, float_value);
  }
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return rc;
}

// The name a damaged database is set aside under: taken from the mark of an interrupted repair when that
// names one, so a repair done twice sets the file aside once.
std::string read_mark(const std::string& mark, const std::string& path) {
  std::ifstream in(mark);
  std::string name;
  std::getline(in, name);
  const std::string prefix = fs::path(path).filename().string() + ".corrupt-";
  if (name.rfind(prefix, 0) != 0 || name.find('/') != std::string::npos) return {};
  return (fs::path(path).parent_path() / name).string();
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
  {
    // A last try, so changes kept in memory reach a store that became writable late in the run.
    std::lock_guard lock(write_mutex_);
    if (!persistent()) retry_writing(true);
  }
  const bool back_up = backup_at_close_;
  close_db();
  if (back_up) take_backup_after_close();
}

void SqlitePrefs::step(const char* name) const {
  if (opts_.before_step) opts_.before_step(name);
}

int SqlitePrefs::write_error(const std::string& file) const {
  return opts_.write_error ? opts_.write_error(file) : 0;
}

void SqlitePrefs::start() {
  const fs::path file(path_);
  const fs::path dir = file.parent_path();
  const std::string backup = path_ + ".bak";
  std::error_code ec;
  const bool may_write = !opts_.read_only && write_error(dir.string()) == 0;
  if (may_write) {
    if (!dir.empty()) fs::create_directories(dir, ec);
    if (ec) return stop_writing(str("cannot create its directory ", dir.string(), ": ", ec.message()));
    // Leftovers of a creation, restore or backup that a killed process did not finish.
    for (const char* leftover : {".new", ".new-journal", ".new-wal", ".new-shm", ".bak.tmp",
                                 ".bak.tmp-journal", ".bak.tmp-wal", ".bak.tmp-shm"})
      remove_quietly(path_ + leftover);
  }

  const fs::file_status status = fs::status(file, ec);
  if (ec && status.type() != fs::file_type::not_found)
    return use_backup_in_memory(str("cannot reach it: ", ec.message()));
  if (fs::is_directory(status))
    return use_backup_in_memory("it is a folder, not a database, and is left as it is");

  std::string why;
  Health health = Health::Unusable;
  // A start that did not open the database as it was left takes no backup: the backup keeps the
  // last store known good.
  bool clean = true;
  if (may_write && fs::exists(path_ + ".repair", ec)) {
    clean = false;
    recover("an earlier repair of it was cut short");
    if (!persistent()) return;  // recover() fell back to memory and said why
    health = open_and_load(false, why);
  } else {
    if (!fs::exists(status)) {
      const bool has_backup = fs::exists(backup, ec);
      // A dangling symlink reads as missing too; say so, since the player may have moved its target.
      const std::string missing =
          fs::is_symlink(fs::symlink_status(file, ec))
              ? str("is a symlink to the missing ", fs::read_symlink(file, ec).string())
              : std::string("is missing");
      if (!may_write) return use_backup_in_memory(str("it ", missing, " and cannot be created"));
      // A WAL left without its database belongs to no database we have: never let SQLite replay it.
      remove_quietly(path_ + "-wal");
      remove_quietly(path_ + "-shm");
      const std::string tmp = path_ + ".new";
      if (has_backup) {
        clean = false;
        if (restore_backup_to(tmp, why)) {
          log::error(str("prefs: ", path_, " ", missing, "; restored it from the backup ", backup));
        } else {
          log::error(str("prefs: ", path_, " ", missing, " and the backup ", backup, " cannot be restored (",
                         why, "); starting with an empty store and keeping the backup"));
          if (!build_fresh(tmp, why)) return stop_writing(why);
        }
      } else if (!build_fresh(tmp, why)) {
        return stop_writing(why);
      }
      step("create");
      fs::rename(tmp, path_, ec);
      if (ec) {
        remove_with_side_files(tmp);
        return stop_writing("cannot create it: " + ec.message());
      }
      sync_dir(dir);
    }
    health = open_and_load(opts_.read_only, why);
    if (health == Health::Damaged) {
      clean = false;
      close_db();
      recover(why);
      if (!persistent()) return;
      health = open_and_load(false, why);
    }
  }
  if (health != Health::Ok) {
    close_db();
    return use_backup_in_memory(why);
  }
  loaded_ = true;
  if (!prepare_writer(why)) return stop_writing(why);
  if (clean) take_backup();
}

SqlitePrefs::Health SqlitePrefs::open_and_load(bool read_only, std::string& why) {
  const int refused = read_only ? 0 : write_error(path_);
  int rc = SQLITE_OK;
  if (read_only || refused != 0) {
    rc = open_db(path_, SQLITE_OPEN_READONLY, &db_, opts_.busy_timeout_ms);
  } else {
    rc = open_db(path_, SQLITE_OPEN_READWRITE, &db_, opts_.busy_timeout_ms);
    if (rc != SQLITE_OK) {
      // No write access at all: still read what the player has.
      close_db();
      rc = open_db(path_, SQLITE_OPEN_READONLY, &db_, opts_.busy_timeout_ms);
    }
  }
  if (rc != SQLITE_OK) {
    why = "cannot open it: " + describe(db_, rc);
    close_db();
    return Health::Unusable;
  }
  int code = SQLITE_OK;
  switch (inspect(db_, memory_, why, &code)) {
    case Inspection::Ok:
      return Health::Ok;
    case Inspection::Damaged:
      return Health::Damaged;
    case Inspection::Unusable:
      break;
  }
  why = "cannot read it: " + why;
  const int primary = code & 0xff;
  std::error_code ec;
  const auto wal_size = fs::file_size(path_ + "-wal", ec);
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || (!ec && wal_size > 0)) return Health::Unusable;
  // A WAL database in a folder that cannot be written, or on a disk with no room left, cannot get its
  // -shm file, so SQLite cannot read it even read-only. With no WAL frames beside it the file alone
  // holds everything: read it as immutable.
  // Whatever that finds, it is never taken for damage.
  close_db();
  if (open_db(file_uri(path_, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &db_,
              opts_.busy_timeout_ms) == SQLITE_OK) {
    std::string immutable_why;
    if (inspect(db_, memory_, immutable_why) == Inspection::Ok) return Health::Ok;
  }
  memory_.clear();
  return Health::Unusable;
}

bool SqlitePrefs::prepare_writer(std::string& why) {
  if (sqlite3_db_readonly(db_, "main") == 1) {
    const std::string dir = fs::path(path_).parent_path().string();
    if (opts_.read_only) {
      why = "the file was opened read-only (SqliteOptions::read_only)";
    } else if (const int refused = write_error(path_); refused != 0) {
      why = errno_text(refused);
    } else if (const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC); fd < 0) {
      why = errno_text(errno);
    } else if (::close(fd); ::access(dir.empty() ? "." : dir.c_str(), W_OK) != 0) {
      why = "its folder cannot be written (" + errno_text(errno) + ")";
    } else if (const std::uintmax_t room = free_bytes(dir); room < kRoomForTheStore) {
      why = str("its disk is full (", room / 1024, " KB free)");
    } else {
      why = "SQLite opened it read-only";
    }
    return false;
  }

  std::string mode;
  int rc = sqlite3_exec(
      db_, "PRAGMA journal_mode = WAL",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0] != nullptr ? values[0] : "";
        return 0;
      },
      &mode, nullptr);
  if (rc == SQLITE_OK && mode != "wal")
    log::warn(str("prefs: ", path_, " cannot use a WAL journal; journal mode is ", mode));
  if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK && opts_.max_page_count > 0) {
    // A PRAGMA takes no bound parameters; the value is an int, not text.
    rc = sqlite3_exec(db_, str("PRAGMA max_page_count = ", opts_.max_page_count).c_str(), nullptr, nullptr,
                      nullptr);
  }
  if (rc == SQLITE_OK && upsert_ == nullptr)
    rc = sqlite3_prepare_v3(db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
  if (rc == SQLITE_OK && delete_all_ == nullptr)
    rc = sqlite3_prepare_v3(db_, kDeleteAll, -1, SQLITE_PREPARE_PERSISTENT, &delete_all_, nullptr);
  if (rc != SQLITE_OK) {
    why = describe(db_, rc);
    return false;
  }
  return true;
}

// Crash-safe: the backup is only read, the replacement is complete and synced before anything moves, the
// damaged file gets its second name by a hard link before the replacement is renamed over it, and the
// mark makes the next open do it all again from the backup if a kill cuts it short.
void SqlitePrefs::recover(const std::string& why) {
  const std::string dir = fs::path(path_).parent_path().string();
  const std::string mark = path_ + ".repair";
  const int refused = opts_.read_only ? 0 : write_error(path_);
  if (opts_.read_only || refused != 0) {
    return use_backup_in_memory(
        str("it is damaged (", why, ") and cannot be repaired: ",
            opts_.read_only ? "the store was opened read-only" : errno_text(refused)));
  }
  std::error_code ec;
  std::string aside = read_mark(mark, path_);
  if (aside.empty()) {
    aside = path_ + ".corrupt-" + utc_timestamp();
    for (int n = 2; fs::exists(aside, ec); ++n)
      aside = path_ + ".corrupt-" + utc_timestamp() + "-" + std::to_string(n);
    const std::string name = fs::path(aside).filename().string() + "\n";
    step("mark");
    int err = write_error(mark);
    if (err == 0) err = write_synced(mark, reinterpret_cast<const unsigned char*>(name.data()), name.size());
    if (err != 0) {
      remove_quietly(mark);
      return use_backup_in_memory(str("it is damaged (", why, ") and cannot be repaired: ", errno_text(err)));
    }
    sync_dir(dir);
  }

  const std::string tmp = path_ + ".new";
  std::string backup_why;
  const bool restored = restore_backup_to(tmp, backup_why);
  std::string create_why;
  if (!restored && !build_fresh(tmp, create_why)) {
    return use_backup_in_memory(str("it is damaged (", why, ") and cannot be repaired: ", create_why));
  }

  if (fs::exists(path_, ec) && !fs::exists(aside, ec)) {
    step("aside");
    if (::link(path_.c_str(), aside.c_str()) != 0) {
      // No hard links here: the mark and the untouched backup cover the moment without prefs.db.
      fs::rename(path_, aside, ec);
      if (ec) {
        remove_with_side_files(tmp);
        return use_backup_in_memory(
            str("it is damaged (", why, ") and cannot be set aside as ", aside, ": ", ec.message()));
      }
    }
  }
  // Its journal goes with it: a stale WAL must never be replayed onto the restored copy.
  for (const char* suffix : {"-wal", "-journal"}) {
    if (!fs::exists(path_ + suffix, ec)) continue;
    step("aside-journal");
    if (fs::exists(aside + suffix, ec)) {
      remove_quietly(path_ + suffix);
    } else {
      fs::rename(path_ + suffix, aside + suffix, ec);
    }
  }
  remove_quietly(path_ + "-shm");
  step("swap");
  fs::rename(tmp, path_, ec);
  if (ec) {
    remove_with_side_files(tmp);
    return use_backup_in_memory(str("it is damaged (", why, ") and cannot be replaced: ", ec.message()));
  }
  sync_dir(dir);
  step("unmark");
  if (!fs::remove(mark, ec) || ec) {
    // A mark left behind would repair the store again at the next start and lose this run's play.
    return use_backup_in_memory(str("the mark of its repair ", mark, " cannot be removed: ", ec.message()));
  }
  sync_dir(dir);

  log::error(str("prefs: ", path_, " is damaged (", why, "); set it aside as ", aside));
  if (restored) {
    log::info(
        str("prefs: restored ", path_, " from the backup ", path_, ".bak taken at the last clean start"));
  } else {
    log::error(str("prefs: cannot restore the backup ", path_, ".bak (", backup_why,
                   "); starting with an empty store"));
  }
}

bool SqlitePrefs::restore_backup_to(const std::string& target, std::string& why) {
  const std::string backup = path_ + ".bak";
  std::error_code ec;
  if (!fs::is_regular_file(backup, ec)) {
    why = fs::exists(backup, ec) ? "it is not a file" : "there is none";
    return false;
  }
  remove_with_side_files(target);
  step("copy-backup");
  int err = write_error(target);
  if (err == 0) err = copy_synced(backup, target);
  if (err != 0) {
    why = "cannot copy it: " + errno_text(err);
    remove_quietly(target);
    return false;
  }
  // Check the copy before it takes the database's place.
  sqlite3* db = nullptr;
  const int rc = open_db(target, SQLITE_OPEN_READWRITE, &db);
  Inspection verdict = Inspection::Unusable;
  if (rc == SQLITE_OK) {
    MemoryPrefs scratch;
    verdict = inspect(db, scratch, why);
  } else {
    why = describe(db, rc);
  }
  close_raw(db);
  if (verdict != Inspection::Ok) {
    remove_with_side_files(target);
    return false;
  }
  return true;
}

// An empty prefs database at `file`, built there whole; the caller renames it into place, so the
// database, once it exists, always holds the schema.
bool SqlitePrefs::build_fresh(const std::string& file, std::string& why) {
  remove_with_side_files(file);
  if (const int refused = write_error(file); refused != 0) {
    why = "cannot create it: " + errno_text(refused);
    return false;
  }
  step("build");
  sqlite3* db = nullptr;
  int rc = open_db(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) why = "cannot create it: " + describe(db, rc);
  close_raw(db);
  if (rc != SQLITE_OK) remove_with_side_files(file);
  return rc == SQLITE_OK;
}

void SqlitePrefs::use_backup_in_memory(std::string_view reason) {
  memory_.clear();
  loaded_ = false;
  const std::string backup = path_ + ".bak";
  std::error_code ec;
  std::string outcome = "; there is no backup to play on with";
  if (fs::is_regular_file(backup, ec)) {
    sqlite3* db = nullptr;
    std::string why;
    if (open_db(backup, SQLITE_OPEN_READONLY, &db) == SQLITE_OK &&
        inspect(db, memory_, why) == Inspection::Ok) {
      outcome = str("; playing on with the backup ", backup);
    } else {
      memory_.clear();
      outcome = str("; the backup ", backup, " cannot be read either");
    }
    close_raw(db);
  }
  stop_writing(str(reason, outcome));
}

void SqlitePrefs::take_backup() {
  const std::string backup = path_ + ".bak";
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
  // A snapshot of the database as one image, WAL included: the copy needs no more room than the
  // database itself (no journal, -wal or -shm file of its own).
  sqlite3_int64 size = 0;
  unsigned char* image = db_ != nullptr ? sqlite3_serialize(db_, "main", &size, 0) : nullptr;
  if (image == nullptr) {
    log::warn(str("prefs: cannot back up ", path_, ": cannot read it: ", sqlite3_errmsg(db_)));
    return;
  }
  write_backup(image, static_cast<std::size_t>(size), false);
  sqlite3_free(image);
}

void SqlitePrefs::take_backup_after_close() {
  std::error_code ec;
  // Only a database closed whole: with a WAL left beside it, the file alone is not the store.
  if (fs::exists(path_ + "-wal", ec) || !fs::is_regular_file(path_, ec)) return;
  const auto size = fs::file_size(path_, ec);
  if (ec) return;
  std::vector<unsigned char> image(static_cast<std::size_t>(size));
  std::ifstream in(path_, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()))) return;
  write_backup(image.data(), image.size(), true);
}

bool SqlitePrefs::write_backup(unsigned char* image, std::size_t size, bool at_close) {
  // Written whole as .bak.tmp, synced and renamed over .bak, so a kill half-way never costs the
  // previous backup.
  const std::string backup = path_ + ".bak";
  const std::string tmp = backup + ".tmp";
  std::error_code ec;
  auto failed = [&](const std::string& why, bool for_room) {
    remove_with_side_files(tmp);
    // An open WAL database holds room for its -wal and -shm files: once closed, the room may do.
    const bool again = for_room && !at_close;
    backup_at_close_ = again;
    log::warn(
        str("prefs: cannot back up ", path_, " to ", backup, ": ", why,
            fs::exists(backup, ec) ? "; the backup of an earlier start is kept" : "; there is no backup yet",
            again ? "; tried again when the store closes" : ""));
    return false;
  };
  const std::string dir = fs::path(path_).parent_path().string();
  if (const std::uintmax_t room = free_bytes(dir); room < size + kRoomForTheStore) {
    return failed(str("it needs ", (size + 1023) / 1024, " KB and would leave too little room (of ",
                      room / 1024, " KB free) for the store's own -wal and -shm files"),
                  true);
  }
  // Marked as a rollback-journal file, so the backup is read on its own with nothing beside it.
  if (size >= 20 && image[18] == 2 && image[19] == 2) image[18] = image[19] = 1;
  step("backup");
  int err = write_error(tmp);
  if (err == 0) err = write_synced(tmp, image, size);
  if (err != 0) {
    return failed(str(errno_text(err), " (it needs ", (size + 1023) / 1024, " KB)"),
                  err == ENOSPC || err == EDQUOT);
  }
  {
    sqlite3* copy = nullptr;
    MemoryPrefs held;
    std::string why;
    const int rc = open_db(tmp, SQLITE_OPEN_READONLY, &copy);
    const Inspection verdict = rc == SQLITE_OK ? inspect(copy, held, why) : Inspection::Unusable;
    close_raw(copy);
    // At close memory may hold changes the full disk kept out of the file.
    if (verdict != Inspection::Ok || (!at_close && held.size() != memory_.size()))
      return failed(str("the copy does not read back (", why, ")"), false);
  }
  step("backup-swap");
  fs::rename(tmp, backup, ec);
  if (ec) return failed(ec.message(), false);
  sync_dir(fs::path(path_).parent_path());
  backup_at_close_ = false;
  if (at_close) log::warn(str("prefs: backed up ", path_, " to ", backup, " as the store closed"));
  return true;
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
  pending_.clear();
  pending_clear_ = false;
  next_retry_ = std::chrono::steady_clock::now() + opts_.retry_interval;
  if (db_ != nullptr) sqlite3_busy_timeout(db_, std::min(opts_.busy_timeout_ms, kRetryBusyMs));
  log::error(str("prefs: cannot write ", path_, ": ", reason,
                 opts_.read_only
                     ? "; changes are kept in memory only for this run"
                     : "; changes are kept in memory and stored if it can be written later in the run"));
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
    const int rc = upsert(upsert_, key, kind, int_value, float_value);
    if (rc != SQLITE_DONE) stop_writing(describe(db_, rc));
  }
  for (MemoryPrefs* into : {&memory_, &pending_}) {
    if (kind == kKindInt) {
      into->set_int(key, int_value);
    } else {
      into->set_float(key, float_value);
    }
    if (persistent()) break;  // pending_ holds only what has not reached the database
  }
  if (!persistent()) retry_writing(false);
}

void SqlitePrefs::retry_writing(bool forced) {
  if (opts_.read_only) return;
  const auto now = std::chrono::steady_clock::now();
  if (!forced && now < next_retry_) return;
  next_retry_ = now + opts_.retry_interval;
  const bool writable = db_ != nullptr && upsert_ != nullptr && sqlite3_db_readonly(db_, "main") == 0;
  if (!writable && !reopen_for_writing()) return;
  if (!flush_pending()) return;
  sqlite3_busy_timeout(db_, opts_.busy_timeout_ms);
  persistent_.store(true, std::memory_order_release);
  log::warn(str("prefs: ", path_, " can be written again; the changes kept in memory are stored"));
}

bool SqlitePrefs::reopen_for_writing() {
  std::error_code ec;
  // A folder, a missing file or an unfinished repair is left to the repair of the next start: a
  // database written now would be replaced by it.
  if (write_error(path_) != 0 || !fs::is_regular_file(path_, ec) || fs::exists(path_ + ".repair", ec))
    return false;
  close_db();
  if (open_db(path_, SQLITE_OPEN_READWRITE, &db_, kRetryBusyMs) != SQLITE_OK ||
      sqlite3_db_readonly(db_, "main") != 0) {
    close_db();
    return false;
  }
  if (!loaded_) {
    // Play went on with the backup: the database wins over it, and this run's changes over both.
    MemoryPrefs stored;
    std::string why;
    if (inspect(db_, stored, why) != Inspection::Ok) {
      close_db();
      return false;
    }
    if (pending_clear_) stored.clear();
    pending_.for_each([&](std::string_view key, auto value) {
      if constexpr (std::is_same_v<decltype(value), int32_t>) {
        stored.set_int(key, value);
      } else {
        stored.set_float(key, value);
      }
    });
    memory_.assign(stored);
    loaded_ = true;
  }
  std::string why;
  if (!prepare_writer(why)) {
    close_db();
    return false;
  }
  return true;
}

bool SqlitePrefs::flush_pending() {
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  bool ok = true;
  if (pending_clear_) {
    ok = sqlite3_step(delete_all_) == SQLITE_DONE;
    sqlite3_reset(delete_all_);
  }
  pending_.for_each([&](std::string_view key, auto value) {
    if (!ok) return;
    if constexpr (std::is_same_v<decltype(value), int32_t>) {
      ok = upsert(upsert_, key, kKindInt, value, 0.0f) == SQLITE_DONE;
    } else {
      ok = upsert(upsert_, key, kKindFloat, 0, value) == SQLITE_DONE;
    }
  });
  if (ok) ok = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  pending_.clear();
  pending_clear_ = false;
  return true;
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
  if (!persistent()) {
    pending_.clear();
    pending_clear_ = true;
    retry_writing(false);
  }
}

}  // namespace mf::engine
