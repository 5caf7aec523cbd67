// The preferences store: PrefsStore over its backends, and the SQLite store's persistence, repair,
// read-only and full-disk behaviour and durability against a killed process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/store/memory_prefs.h"
#include "engine/store/sqlite_prefs.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace {

namespace fs = std::filesystem;
using mf::PrefsStore;
using mf::str;
using mf::engine::MemoryPrefs;
using mf::engine::SqliteOptions;
using mf::engine::SqlitePrefs;

class TempDir {
 public:
  explicit TempDir(const fs::path& root = fs::temp_directory_path()) {
    std::string pattern = (root / "mf-store-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  fs::path db() const { return path_ / "prefs.db"; }

 private:
  fs::path path_;
};

// Records every log line written while it lives.
class LogCapture {
 public:
  LogCapture() {
    id_ = mf::log::add_sink([this](mf::LogLevel level, std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(level, std::string(line));
    });
  }
  ~LogCapture() { mf::log::remove_sink(id_); }
  std::vector<std::string> errors() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [level, line] : lines_)
      if (level == mf::LogLevel::Error) out.push_back(line);
    return out;
  }
  std::string all() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& entry : lines_) out += entry.second + "\n";
    return out;
  }

 private:
  int id_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::pair<mf::LogLevel, std::string>> lines_;
};

// Installs a backend for the test and restores the built-in store after it.
class Installed {
 public:
  explicit Installed(mf::PrefsBackend* backend) { mf::set_prefs_backend(backend); }
  ~Installed() { mf::set_prefs_backend(nullptr); }
};

// PRAGMA integrity_check on a database file, through SQLite directly: "ok" or what is wrong.
std::string integrity_of(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string verdict;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    verdict = std::string("cannot open: ") + sqlite3_errmsg(db);
  } else {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK) {
      verdict = sqlite3_errmsg(db);
    } else {
      while (sqlite3_step(stmt) == SQLITE_ROW)
        verdict += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      if (verdict.empty()) verdict = sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close_v2(db);
  return verdict;
}

// The first result column of a one-row query on a database file, as text.
std::string query_text(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  std::string out;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  return out;
}

std::vector<fs::path> files_starting_with(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) out.push_back(entry.path());
  return out;
}

// ---------------------------------------------------------------------------------------------------
// PrefsStore and the built-in store

// A kept key never serves a stale value: every write (to it or to any key), a clear and a change
// of backend make it read again.
TEST(PrefsStore, KeptKeysFollowEveryChangeOfTheStore) {
  mf::set_prefs_backend(nullptr);
  PrefsStore::DeleteAll();
  const mf::PrefKey coins{"TotalCoins"};
  const mf::PrefKey volume{"Music"};
  EXPECT_EQ(PrefsStore::GetInt(coins), 0);
  PrefsStore::SetInt("TotalCoins", 250);
  EXPECT_EQ(PrefsStore::GetInt(coins), 250);
  PrefsStore::SetFloat("Music", 0.4f);
  EXPECT_EQ(PrefsStore::GetInt(coins), 250);
  EXPECT_FLOAT_EQ(PrefsStore::GetFloat(volume), 0.4f);
  // Read as the other type it reads as absent, as the named reads do.
  EXPECT_EQ(PrefsStore::GetInt(volume), 0);
  PrefsStore::SetInt("TotalCoins", 300);
  EXPECT_EQ(PrefsStore::GetInt(coins), 300);
  MemoryPrefs other;
  other.set_int("TotalCoins", 9);
  {
    Installed installed(&other);
    EXPECT_EQ(PrefsStore::GetInt(coins), 9);
  }
  EXPECT_EQ(PrefsStore::GetInt(coins), 300);
  PrefsStore::DeleteAll();
  EXPECT_EQ(PrefsStore::GetInt(coins), 0);
  EXPECT_FLOAT_EQ(PrefsStore::GetFloat(volume), 0.0f);
}

// A key read as the other type reads as absent and says so once per key, in every build, however often
// it is read (a per-frame read, a kept key read again after each write). Absent keys say nothing.
TEST(PrefsStore, KeyReadAsTheOtherTypeIsReportedOncePerKey) {
  mf::set_prefs_backend(nullptr);
  PrefsStore::DeleteAll();
  LogCapture log;
  PrefsStore::SetInt("wrong_type_gun", 1);
  PrefsStore::SetFloat("wrong_type_music", 0.5f);
  const mf::PrefKey gun{"wrong_type_gun"};
  const mf::PrefKey music{"wrong_type_music"};
  for (int frame = 0; frame < 50; ++frame) {
    EXPECT_EQ(PrefsStore::GetFloat("wrong_type_gun"), 0.0f);
    EXPECT_EQ(PrefsStore::GetFloat(gun), 0.0f);
    EXPECT_EQ(PrefsStore::GetInt("wrong_type_music"), 0);
    EXPECT_EQ(PrefsStore::GetInt(music), 0);
    EXPECT_EQ(PrefsStore::GetInt("wrong_type_absent"), 0);
    PrefsStore::SetInt("wrong_type_other", frame);  // kept keys read again
  }
  EXPECT_EQ(PrefsStore::GetInt(gun), 1);
  EXPECT_EQ(PrefsStore::GetFloat(music), 0.5f);
  const auto errors = log.errors();
  ASSERT_EQ(errors.size(), 2u) << log.all();
  EXPECT_NE(errors[0].find("\"wrong_type_gun\" holds an int but was read as a float"), std::string::npos)
      << errors[0];
  EXPECT_NE(errors[1].find("\"wrong_type_music\" holds a float but was read as an int"), std::string::npos)
      << errors[1];
  PrefsStore::DeleteAll();
}

TEST(PrefsStore, BuiltInStoreServesUntilABackendIsInstalled) {
  mf::set_prefs_backend(nullptr);
  PrefsStore::DeleteAll();
  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 0);
  PrefsStore::SetInt("TotalCoins", 250);
  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 250);

  MemoryPrefs other;
  {
    Installed installed(&other);
    EXPECT_EQ(&mf::prefs_backend(), &other);
    EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 0);
    PrefsStore::SetInt("TotalCoins", 7);
  }
  // nullptr brought the built-in store back, with its own values.
  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 250);
  int32_t value = 0;
  EXPECT_TRUE(other.get_int("TotalCoins", value));
  EXPECT_EQ(value, 7);
  PrefsStore::DeleteAll();
}

TEST(PrefsStore, DestroyedBackendUninstallsItself) {
  mf::set_prefs_backend(nullptr);
  PrefsStore::DeleteAll();
  {
    auto temp = std::make_unique<MemoryPrefs>();
    mf::set_prefs_backend(temp.get());
    PrefsStore::SetInt("lvlwin", 3);
  }
  EXPECT_FALSE(PrefsStore::HasKey("lvlwin"));
  EXPECT_EQ(PrefsStore::GetInt("lvlwin"), 0);
  PrefsStore::SetInt("lvlwin", 1);  // reaches the built-in store, not freed memory
  EXPECT_EQ(PrefsStore::GetInt("lvlwin"), 1);
  PrefsStore::DeleteAll();
}

// ---------------------------------------------------------------------------------------------------
// The four operations, on every backend through PrefsStore

enum class Backend { Memory, Sqlite };

class PrefsOperations : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::Memory) {
      backend_ = std::make_unique<MemoryPrefs>();
    } else {
      backend_ = SqlitePrefs::open(dir_.str());
    }
    mf::set_prefs_backend(backend_.get());
  }
  void TearDown() override { mf::set_prefs_backend(nullptr); }

  TempDir dir_;
  std::unique_ptr<mf::PrefsBackend> backend_;
};

TEST_P(PrefsOperations, AbsentKeysReadAsZero) {
  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 0);
  EXPECT_EQ(PrefsStore::GetFloat("Music"), 0.0f);
  EXPECT_FALSE(PrefsStore::HasKey("TotalCoins"));
  EXPECT_FALSE(PrefsStore::HasKey("Music"));
}

TEST_P(PrefsOperations, IntsAndFloatsReadBackAsWritten) {
  PrefsStore::SetInt("TotalCoins", 1500);
  PrefsStore::SetInt("Low", std::numeric_limits<int32_t>::min());
  PrefsStore::SetInt("High", std::numeric_limits<int32_t>::max());
  PrefsStore::SetInt("Negative", -42);
  PrefsStore::SetFloat("Music", 0.75f);
  PrefsStore::SetFloat("Tiny", std::numeric_limits<float>::denorm_min());
  PrefsStore::SetFloat("Big", std::numeric_limits<float>::max());
  PrefsStore::SetFloat("MinusZero", -0.0f);
  PrefsStore::SetFloat("Infinity", -std::numeric_limits<float>::infinity());
  PrefsStore::SetFloat("NaN", std::numeric_limits<float>::quiet_NaN());

  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 1500);
  EXPECT_EQ(PrefsStore::GetInt("Low"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(PrefsStore::GetInt("High"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(PrefsStore::GetInt("Negative"), -42);
  EXPECT_EQ(PrefsStore::GetFloat("Music"), 0.75f);
  EXPECT_EQ(PrefsStore::GetFloat("Tiny"), std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(PrefsStore::GetFloat("Big"), std::numeric_limits<float>::max());
  EXPECT_TRUE(std::signbit(PrefsStore::GetFloat("MinusZero")));
  EXPECT_EQ(PrefsStore::GetFloat("Infinity"), -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(PrefsStore::GetFloat("NaN")));
  EXPECT_TRUE(PrefsStore::HasKey("TotalCoins"));
  EXPECT_TRUE(PrefsStore::HasKey("Music"));
}

TEST_P(PrefsOperations, LaterWriteReplacesEarlier) {
  PrefsStore::SetInt("lvlwin", 2);
  PrefsStore::SetInt("lvlwin", 3);
  PrefsStore::SetFloat("SoundFX", 1.0f);
  PrefsStore::SetFloat("SoundFX", 0.25f);
  EXPECT_EQ(PrefsStore::GetInt("lvlwin"), 3);
  EXPECT_EQ(PrefsStore::GetFloat("SoundFX"), 0.25f);
}

TEST_P(PrefsOperations, KeyReadAsTheOtherTypeReadsAsAbsent) {
  PrefsStore::SetInt("Gun3", 1);
  PrefsStore::SetFloat("Music", 0.5f);
  EXPECT_EQ(PrefsStore::GetFloat("Gun3"), 0.0f);
  EXPECT_EQ(PrefsStore::GetInt("Music"), 0);
  // Still there for their own type.
  EXPECT_EQ(PrefsStore::GetInt("Gun3"), 1);
  EXPECT_EQ(PrefsStore::GetFloat("Music"), 0.5f);
}

TEST_P(PrefsOperations, WritingTheOtherTypeReplacesTheKey) {
  PrefsStore::SetInt("Auto", 1);
  PrefsStore::SetFloat("Auto", 2.5f);
  EXPECT_EQ(PrefsStore::GetInt("Auto"), 0);
  EXPECT_EQ(PrefsStore::GetFloat("Auto"), 2.5f);
  PrefsStore::SetInt("Auto", 4);
  EXPECT_EQ(PrefsStore::GetInt("Auto"), 4);
  EXPECT_EQ(PrefsStore::GetFloat("Auto"), 0.0f);
}

TEST_P(PrefsOperations, KeysAreExactBytes) {
  PrefsStore::SetInt("Gun1", 1);
  EXPECT_EQ(PrefsStore::GetInt("gun1"), 0);
  EXPECT_EQ(PrefsStore::GetInt("Gun1 "), 0);
  PrefsStore::SetInt("", 5);
  PrefsStore::SetInt("it's \"quoted\"; DROP TABLE prefs; --", 6);
  PrefsStore::SetInt("Münze €", 7);
  const std::string longer = "Gun9-and-more";
  PrefsStore::SetInt(std::string_view(longer).substr(0, 4), 9);  // a view that is not NUL-terminated
  EXPECT_EQ(PrefsStore::GetInt(""), 5);
  EXPECT_EQ(PrefsStore::GetInt("it's \"quoted\"; DROP TABLE prefs; --"), 6);
  EXPECT_EQ(PrefsStore::GetInt("Münze €"), 7);
  EXPECT_EQ(PrefsStore::GetInt("Gun9"), 9);
  EXPECT_EQ(PrefsStore::GetInt("Gun1"), 1);
}

TEST_P(PrefsOperations, DeleteAllEmptiesTheStore) {
  PrefsStore::SetInt("TotalCoins", 10);
  PrefsStore::SetFloat("Music", 1.0f);
  PrefsStore::DeleteAll();
  EXPECT_FALSE(PrefsStore::HasKey("TotalCoins"));
  EXPECT_FALSE(PrefsStore::HasKey("Music"));
  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 0);
  PrefsStore::SetInt("TotalCoins", 3);
  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 3);
}

INSTANTIATE_TEST_SUITE_P(Backends, PrefsOperations, ::testing::Values(Backend::Memory, Backend::Sqlite),
                         [](const auto& param_info) {
                           return param_info.param == Backend::Memory ? "Memory" : "Sqlite";
                         });

// ---------------------------------------------------------------------------------------------------
// SQLite store: persistence and files

TEST(SqlitePrefs, ValuesSurviveReopen) {
  TempDir dir;
  LogCapture log;
  {
    auto store = SqlitePrefs::open(dir.str());
    EXPECT_TRUE(store->persistent());
    EXPECT_EQ(store->path(), dir.db().string());
    Installed installed(store.get());
    PrefsStore::SetInt("TotalCoins", 1200);
    PrefsStore::SetInt("lvlwin", 4);
    for (int gun = 1; gun <= 9; ++gun) PrefsStore::SetInt("Gun" + std::to_string(gun), gun % 2);
    PrefsStore::SetFloat("Music", 1.0f);
    PrefsStore::SetFloat("SoundFX", 0.3f);
    PrefsStore::SetInt("Retyped", 5);
    PrefsStore::SetFloat("Retyped", 0.125f);
    PrefsStore::SetFloat("NaN", std::numeric_limits<float>::quiet_NaN());
  }
  auto store = SqlitePrefs::open(dir.str());
  Installed installed(store.get());
  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 1200);
  EXPECT_EQ(PrefsStore::GetInt("lvlwin"), 4);
  for (int gun = 1; gun <= 9; ++gun) EXPECT_EQ(PrefsStore::GetInt("Gun" + std::to_string(gun)), gun % 2);
  EXPECT_EQ(PrefsStore::GetFloat("Music"), 1.0f);
  EXPECT_EQ(PrefsStore::GetFloat("SoundFX"), 0.3f);
  // Through the backend: a read through PrefsStore would rightly report the wrong type.
  int32_t retyped = -1;
  EXPECT_FALSE(store->get_int("Retyped", retyped));
  EXPECT_EQ(PrefsStore::GetFloat("Retyped"), 0.125f);
  EXPECT_TRUE(std::isnan(PrefsStore::GetFloat("NaN")));
  EXPECT_FALSE(PrefsStore::HasKey("Auto"));
  EXPECT_TRUE(log.errors().empty()) << log.all();
}

TEST(SqlitePrefs, DeleteAllSurvivesReopen) {
  TempDir dir;
  {
    auto store = SqlitePrefs::open(dir.str());
    store->set_int("TotalCoins", 5);
    store->clear();
    store->set_int("FirstTime", 1);
  }
  auto store = SqlitePrefs::open(dir.str());
  EXPECT_FALSE(store->has("TotalCoins"));
  int32_t value = 0;
  EXPECT_TRUE(store->get_int("FirstTime", value));
  EXPECT_EQ(value, 1);
}

TEST(SqlitePrefs, UsesWalAndKeepsABackupOfTheLastCleanStart) {
  TempDir dir;
  { SqlitePrefs::open(dir.str())->set_int("TotalCoins", 100); }
  {
    auto store = SqlitePrefs::open(dir.str());  // clean start: backs up TotalCoins = 100
    EXPECT_EQ(query_text(dir.db(), "PRAGMA journal_mode"), "wal");
    store->set_int("TotalCoins", 200);  // after the backup: not in it
  }
  const fs::path backup = dir.path() / "prefs.db.bak";
  ASSERT_TRUE(fs::exists(backup));
  EXPECT_EQ(integrity_of(backup), "ok");
  EXPECT_EQ(query_text(backup, "SELECT value FROM prefs WHERE key = 'TotalCoins'"), "100");
  EXPECT_EQ(query_text(dir.db(), "SELECT value FROM prefs WHERE key = 'TotalCoins'"), "200");
  EXPECT_FALSE(fs::exists(dir.path() / "prefs.db.bak.tmp"));
}

// What a killed (or failed) creation, restore or backup left behind is cleared at the next start, so
// it never holds disk space for good.
TEST(SqlitePrefs, LeftoversOfAnUnfinishedBackupOrCreationAreRemovedAtStart) {
  TempDir dir;
  { SqlitePrefs::open(dir.str())->set_int("TotalCoins", 100); }
  const char* const leftovers[] = {".new",     ".new-journal",     ".new-wal",     ".new-shm",
                                   ".bak.tmp", ".bak.tmp-journal", ".bak.tmp-wal", ".bak.tmp-shm"};
  for (const char* suffix : leftovers) std::ofstream(dir.db().string() + suffix) << std::string(4096, 'x');
  auto store = SqlitePrefs::open(dir.str());
  EXPECT_TRUE(store->persistent());
  for (const char* suffix : leftovers) EXPECT_FALSE(fs::exists(dir.db().string() + suffix)) << suffix;
  int32_t value = 0;
  EXPECT_TRUE(store->get_int("TotalCoins", value));
  EXPECT_EQ(value, 100);
}

TEST(SqlitePrefs, CreatesItsDirectory) {
  TempDir dir;
  const fs::path nested = dir.path() / "xdg" / "marsfront";
  LogCapture log;
  {
    auto store = SqlitePrefs::open(nested.string());
    EXPECT_TRUE(store->persistent());
    store->set_int("privacy", 1);
  }
  EXPECT_TRUE(fs::exists(nested / "prefs.db"));
  EXPECT_TRUE(log.errors().empty()) << log.all();
}

// ---------------------------------------------------------------------------------------------------
// SQLite store: damaged databases are moved aside and the backup restored

struct Damage {
  const char* name;
  std::function<void(const fs::path& db)> apply;
};

void overwrite(const fs::path& file, std::uintmax_t offset, const std::string& bytes) {
  std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string random_bytes(std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(count, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xff);
  return out;
}

const Damage kDamages[] = {
    {"Garbage", [](const fs::path& db) { overwrite(db, 0, random_bytes(fs::file_size(db), 1)); }},
    {"TruncatedToZero", [](const fs::path& db) { fs::resize_file(db, 0); }},
    {"TruncatedInsideHeader", [](const fs::path& db) { fs::resize_file(db, 60); }},
    {"TruncatedToFirstPage", [](const fs::path& db) { fs::resize_file(db, 4096); }},
    {"TruncatedMidPage", [](const fs::path& db) { fs::resize_file(db, fs::file_size(db) / 2 + 100); }},
    {"HeaderMagicOverwritten", [](const fs::path& db) { overwrite(db, 0, "This is no db!!"); }},
    {"TablePageScrambled", [](const fs::path& db) { overwrite(db, 4096 + 8, random_bytes(2000, 2)); }},
    {"LastPageZeroed",
     [](const fs::path& db) { overwrite(db, fs::file_size(db) - 4096, std::string(4096, '\0')); }},
    {"TextFile",
     [](const fs::path& db) {
       fs::remove(db);
       std::ofstream(db) << "TotalCoins=1000000\n";
     }},
    {"ForeignSqliteDatabase",
     [](const fs::path& db) {
       fs::remove(db);
       sqlite3* raw = nullptr;
       sqlite3_open(db.c_str(), &raw);
       sqlite3_exec(raw, "CREATE TABLE scores(name TEXT, points INTEGER)", nullptr, nullptr, nullptr);
       sqlite3_close(raw);
     }},
};

class DamagedDatabase : public ::testing::TestWithParam<Damage> {};

// A store with enough keys to span several pages, closed and reopened once so the backup holds them.
void fill_and_back_up(const TempDir& dir) {
  {
    auto store = SqlitePrefs::open(dir.str());
    store->set_int("TotalCoins", 4321);
    store->set_float("Music", 0.5f);
    for (int i = 0; i < 300; ++i) store->set_int("filler_key_" + std::to_string(i), i);
  }
  { SqlitePrefs::open(dir.str())->set_int("TotalCoins", 9999); }  // after the backup: lost on restore
}

// Opens the store of fill_and_back_up() after a loss: it holds the backup and is writable (lvlwin = 2).
void open_restored_and_write(const TempDir& dir) {
  auto store = SqlitePrefs::open(dir.str());
  EXPECT_TRUE(store->persistent());
  Installed installed(store.get());
  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 4321);
  EXPECT_EQ(PrefsStore::GetFloat("Music"), 0.5f);
  EXPECT_EQ(PrefsStore::GetInt("filler_key_299"), 299);
  PrefsStore::SetInt("lvlwin", 2);
}

TEST_P(DamagedDatabase, IsMovedAsideAndTheBackupRestored) {
  TempDir dir;
  fill_and_back_up(dir);
  ASSERT_GT(fs::file_size(dir.db()), 3 * 4096u);
  GetParam().apply(dir.db());

  LogCapture log;
  open_restored_and_write(dir);
  const auto aside = files_starting_with(dir.path(), "prefs.db.corrupt-");
  ASSERT_EQ(aside.size(), 1u) << log.all();
  bool named = false;
  for (const auto& line : log.errors()) named = named || line.find(aside[0].string()) != std::string::npos;
  EXPECT_TRUE(named) << "the log does not name " << aside[0] << ":\n" << log.all();

  EXPECT_EQ(integrity_of(dir.db()), "ok");
  auto store = SqlitePrefs::open(dir.str());
  int32_t value = 0;
  EXPECT_TRUE(store->get_int("lvlwin", value));
  EXPECT_EQ(value, 2);
  EXPECT_TRUE(store->get_int("TotalCoins", value));
  EXPECT_EQ(value, 4321);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDatabase, ::testing::ValuesIn(kDamages),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------------------
// SQLite store: a missing database is restored from the backup

struct Loss {
  const char* name;
  std::function<void(const fs::path& db)> apply;
};

const Loss kLosses[] = {
    {"Deleted", [](const fs::path& db) { fs::remove(db); }},
    {"DeletedWithItsWal",
     [](const fs::path& db) {
       fs::remove(db);
       std::ofstream(db.string() + "-wal") << random_bytes(4096, 6);
     }},
    {"DanglingSymlink",
     [](const fs::path& db) {
       fs::remove(db);
       fs::create_symlink(db.parent_path() / "moved" / "prefs.db", db);
     }},
};

class MissingDatabase : public ::testing::TestWithParam<Loss> {};

TEST_P(MissingDatabase, IsRestoredFromTheBackupAndTheBackupKept) {
  TempDir dir;
  fill_and_back_up(dir);
  GetParam().apply(dir.db());

  LogCapture log;
  open_restored_and_write(dir);
  const auto errors = log.errors();
  ASSERT_EQ(errors.size(), 1u) << log.all();
  EXPECT_NE(errors[0].find(dir.db().string() + " "), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find((dir.path() / "prefs.db.bak").string()), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("restored"), std::string::npos) << errors[0];

  EXPECT_EQ(integrity_of(dir.db()), "ok");
  EXPECT_EQ(query_text(dir.path() / "prefs.db.bak", "SELECT value FROM prefs WHERE key = 'TotalCoins'"),
            "4321");
  auto store = SqlitePrefs::open(dir.str());
  int32_t value = 0;
  EXPECT_TRUE(store->get_int("lvlwin", value));
  EXPECT_EQ(value, 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, MissingDatabase, ::testing::ValuesIn(kLosses),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A start on an empty store (the database replaced by a new one) keeps the backup that holds data.
TEST(SqlitePrefs, EmptyStoreNeverReplacesABackupThatHoldsData) {
  TempDir dir;
  fill_and_back_up(dir);
  TempDir other;
  { SqlitePrefs::open(other.str()); }
  fs::copy_file(other.db(), dir.db(), fs::copy_options::overwrite_existing);
  {
    auto store = SqlitePrefs::open(dir.str());
    EXPECT_TRUE(store->persistent());
    EXPECT_FALSE(store->has("TotalCoins"));
  }
  const fs::path backup = dir.path() / "prefs.db.bak";
  EXPECT_EQ(query_text(backup, "SELECT value FROM prefs WHERE key = 'TotalCoins'"), "4321");
}

TEST(SqlitePrefs, DamagedDatabaseWithoutBackupStartsEmpty) {
  TempDir dir;
  { SqlitePrefs::open(dir.str())->set_int("TotalCoins", 5); }
  fs::remove(dir.path() / "prefs.db.bak");
  overwrite(dir.db(), 0, random_bytes(4096, 3));
  LogCapture log;
  auto store = SqlitePrefs::open(dir.str());
  EXPECT_TRUE(store->persistent());
  EXPECT_FALSE(store->has("TotalCoins"));
  EXPECT_EQ(files_starting_with(dir.path(), "prefs.db.corrupt-").size(), 1u);
  EXPECT_FALSE(log.errors().empty());
  store->set_int("TotalCoins", 6);
  store.reset();
  EXPECT_EQ(integrity_of(dir.db()), "ok");
}

TEST(SqlitePrefs, DamagedBackupIsNotRestored) {
  TempDir dir;
  { SqlitePrefs::open(dir.str())->set_int("TotalCoins", 5); }
  { SqlitePrefs::open(dir.str()); }
  overwrite(dir.path() / "prefs.db.bak", 0, random_bytes(4096, 4));
  overwrite(dir.db(), 0, random_bytes(4096, 5));
  LogCapture log;
  auto store = SqlitePrefs::open(dir.str());
  EXPECT_TRUE(store->persistent());
  EXPECT_FALSE(store->has("TotalCoins"));
  EXPECT_NE(log.all().find("prefs.db.bak"), std::string::npos) << log.all();
  store->set_int("TotalCoins", 6);
  store.reset();
  EXPECT_EQ(integrity_of(dir.db()), "ok");
  // The next clean start replaces the damaged backup with a good one.
  { SqlitePrefs::open(dir.str()); }
  EXPECT_EQ(integrity_of(dir.path() / "prefs.db.bak"), "ok");
}

TEST(SqlitePrefs, TwoDamagesInOneSecondKeepBothFiles) {
  TempDir dir;
  fill_and_back_up(dir);
  for (int i = 0; i < 2; ++i) {
    fs::resize_file(dir.db(), 0);
    SqlitePrefs::open(dir.str());
  }
  EXPECT_EQ(files_starting_with(dir.path(), "prefs.db.corrupt-").size(), 2u);
}

// ---------------------------------------------------------------------------------------------------
// SQLite store: a store that cannot be written says so once and play goes on in memory

TEST(SqlitePrefs, ReadOnlyStoreLogsOneErrorAndPlaysOnInMemory) {
  TempDir dir;
  { SqlitePrefs::open(dir.str())->set_int("TotalCoins", 50); }

  LogCapture log;
  {
    SqliteOptions opts;
    opts.read_only = true;
    auto store = SqlitePrefs::open(dir.str(), opts);
    Installed installed(store.get());
    EXPECT_FALSE(store->persistent());
    EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 50);  // what the player had is still read
    PrefsStore::SetInt("TotalCoins", 70);
    PrefsStore::SetFloat("Music", 0.5f);
    for (int i = 0; i < 20; ++i) PrefsStore::SetInt("lvlwin", i);
    PrefsStore::DeleteAll();
    PrefsStore::SetInt("TotalCoins", 80);
    EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 80);
    EXPECT_FALSE(PrefsStore::HasKey("Music"));
  }
  const auto errors = log.errors();
  ASSERT_EQ(errors.size(), 1u) << log.all();
  EXPECT_NE(errors[0].find(dir.db().string()), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("read-only"), std::string::npos) << errors[0];

  auto store = SqlitePrefs::open(dir.str());  // nothing of that run reached the file
  int32_t value = 0;
  EXPECT_TRUE(store->get_int("TotalCoins", value));
  EXPECT_EQ(value, 50);
}

TEST(SqlitePrefs, FullDiskLogsOneErrorAndPlaysOnInMemory) {
  TempDir dir;
  { SqlitePrefs::open(dir.str())->set_int("TotalCoins", 50); }

  LogCapture log;
  int first_lost = -1;
  constexpr int kKeys = 400;
  {
    SqliteOptions opts;
    opts.max_page_count = 1;  // no growth past the current size
    auto store = SqlitePrefs::open(dir.str(), opts);
    Installed installed(store.get());
    const std::string padding(60, 'x');
    for (int i = 0; i < kKeys; ++i) {
      PrefsStore::SetInt(padding + std::to_string(i), i);
      if (first_lost < 0 && !store->persistent()) first_lost = i;
    }
    ASSERT_GE(first_lost, 0) << "the database never filled up";
    for (int i = 0; i < kKeys; ++i) EXPECT_EQ(PrefsStore::GetInt(padding + std::to_string(i)), i);
    PrefsStore::SetInt("TotalCoins", 60);
    EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 60);
  }
  const auto errors = log.errors();
  ASSERT_EQ(errors.size(), 1u) << log.all();
  EXPECT_NE(errors[0].find(dir.db().string()), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("full"), std::string::npos) << errors[0];

  // The file holds everything written before the disk filled, and is sound.
  EXPECT_EQ(integrity_of(dir.db()), "ok");
  auto store = SqlitePrefs::open(dir.str());
  const std::string padding(60, 'x');
  int32_t value = -1;
  EXPECT_TRUE(store->get_int(padding + std::to_string(first_lost - 1), value));
  EXPECT_EQ(value, first_lost - 1);
  EXPECT_FALSE(store->has(padding + std::to_string(first_lost)));
  EXPECT_TRUE(store->get_int("TotalCoins", value));
  EXPECT_EQ(value, 50);
}

TEST(SqlitePrefs, UnreachableDirectoryLogsOneErrorAndPlaysOnInMemory) {
  TempDir dir;
  const fs::path file = dir.path() / "a-file";
  std::ofstream(file) << "x";
  LogCapture log;
  auto store = SqlitePrefs::open((file / "marsfront").string());  // ENOTDIR: cannot be created
  Installed installed(store.get());
  EXPECT_FALSE(store->persistent());
  PrefsStore::SetInt("TotalCoins", 10);
  PrefsStore::SetInt("TotalCoins", 11);
  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 11);
  const auto errors = log.errors();
  ASSERT_EQ(errors.size(), 1u) << log.all();
  EXPECT_NE(errors[0].find((file / "marsfront" / "prefs.db").string()), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("Not a directory"), std::string::npos) << errors[0];
}

// Every state a player's store can be found in at start: what is read, whether writes reach the file,
// and what the log says. fill_and_back_up() leaves TotalCoins = 9999 in the database, 4321 in the
// backup.
struct StoreState {
  const char* name;
  // Puts the store in the state; what it returns is held until the store has opened.
  std::function<std::shared_ptr<void>(const fs::path& db, SqliteOptions& opts)> apply;
  int32_t coins;
  bool persistent;
  std::vector<const char*> logged;  // each in one error line
};

int refuse_all(const std::string&) { return EROFS; }

// Another process's exclusive lock on the database, held while it lives.
std::shared_ptr<void> lock_exclusively(const fs::path& db) {
  sqlite3* raw = nullptr;
  sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(raw, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE prefs SET value = value;",
               nullptr, nullptr, nullptr);
  return std::shared_ptr<void>(raw, [](void* held) { sqlite3_close_v2(static_cast<sqlite3*>(held)); });
}

const StoreState kStoreStates[] = {
    {"ZeroLength",
     [](const fs::path& db, SqliteOptions&) {
       fs::resize_file(db, 0);
       return nullptr;
     },
     4321,
     true,
     {"is damaged", "set it aside as"}},
    {"Truncated",
     [](const fs::path& db, SqliteOptions&) {
       fs::resize_file(db, fs::file_size(db) / 2 + 100);
       return nullptr;
     },
     4321,
     true,
     {"is damaged", "set it aside as"}},
    {"RandomBytes",
     [](const fs::path& db, SqliteOptions&) {
       overwrite(db, 0, random_bytes(fs::file_size(db), 7));
       return nullptr;
     },
     4321,
     true,
     {"is damaged (file is not a database)"}},
    {"ForeignSchema",
     [](const fs::path& db, SqliteOptions&) {
       fs::remove(db);
       sqlite3* raw = nullptr;
       sqlite3_open(db.c_str(), &raw);
       sqlite3_exec(raw, "CREATE TABLE prefs(name TEXT, points INTEGER)", nullptr, nullptr, nullptr);
       sqlite3_close(raw);
       return nullptr;
     },
     4321,
     true,
     {"is damaged (not a prefs database"}},
    {"MissingWithBackup",
     [](const fs::path& db, SqliteOptions&) {
       fs::remove(db);
       return nullptr;
     },
     4321,
     true,
     {"is missing; restored it from the backup"}},
    {"Folder",
     [](const fs::path& db, SqliteOptions&) {
       fs::remove(db);
       fs::create_directory(db);
       std::ofstream(db / "keep") << "the player's";
       return nullptr;
     },
     4321,
     false,
     {"it is a folder, not a database", "playing on with the backup"}},
    {"FolderWithoutBackup",
     [](const fs::path& db, SqliteOptions&) {
       fs::remove(db);
       fs::remove(db.string() + ".bak");
       fs::create_directory(db);
       return nullptr;
     },
     0,
     false,
     {"it is a folder, not a database", "there is no backup"}},
    {"ReadOnly",
     [](const fs::path&, SqliteOptions& opts) {
       opts.write_error = refuse_all;
       return nullptr;
     },
     9999,
     false,
     {"cannot write", "Read-only file system"}},
    {"ReadOnlyAndMissing",
     [](const fs::path& db, SqliteOptions& opts) {
       fs::remove(db);
       opts.write_error = refuse_all;
       return nullptr;
     },
     4321,
     false,
     {"is missing and cannot be created", "playing on with the backup"}},
    {"ReadOnlyAndDamaged",
     [](const fs::path& db, SqliteOptions& opts) {
       fs::resize_file(db, 0);
       opts.write_error = refuse_all;
       return nullptr;
     },
     4321,
     false,
     {"is damaged", "cannot be repaired: Read-only file system", "playing on with the backup"}},
    {"FullDisk",
     [](const fs::path&, SqliteOptions& opts) {
       opts.write_error = [](const std::string&) { return ENOSPC; };
       return nullptr;
     },
     9999,
     false,
     {"No space left on device"}},
    {"LockedByAnotherProcess",
     [](const fs::path& db, SqliteOptions& opts) {
       opts.busy_timeout_ms = 20;
       return lock_exclusively(db);
     },
     4321,
     false,
     {"database is locked", "playing on with the backup"}},
};

class StartState : public ::testing::TestWithParam<StoreState> {};

TEST_P(StartState, ReadsWhatCanBeReadAndSaysWhy) {
  const StoreState& state = GetParam();
  TempDir dir;
  fill_and_back_up(dir);
  SqliteOptions opts;
  auto held = state.apply(dir.db(), opts);
  LogCapture log;
  auto store = SqlitePrefs::open(dir.str(), opts);
  held.reset();
  Installed installed(store.get());
  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), state.coins);
  EXPECT_EQ(PrefsStore::GetInt("filler_key_299"), state.coins == 0 ? 0 : 299);
  EXPECT_EQ(store->persistent(), state.persistent);
  PrefsStore::SetInt("lvlwin", 3);  // play goes on either way
  EXPECT_EQ(PrefsStore::GetInt("lvlwin"), 3);
  const auto errors = log.errors();
  for (const char* text : state.logged) {
    bool found = false;
    for (const auto& line : errors) found = found || line.find(text) != std::string::npos;
    EXPECT_TRUE(found) << "no error says \"" << text << "\":\n" << log.all();
  }
  // Not writing is said once, however much is played.
  int cannot_write = 0;
  for (const auto& line : errors) cannot_write += line.find("cannot write") != std::string::npos ? 1 : 0;
  EXPECT_EQ(cannot_write, state.persistent ? 0 : 1) << log.all();
  if (state.persistent) {
    EXPECT_EQ(integrity_of(dir.db()), "ok");
  }
  EXPECT_FALSE(fs::exists(dir.db().string() + ".repair"));
}

INSTANTIATE_TEST_SUITE_P(Cases, StartState, ::testing::ValuesIn(kStoreStates),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A store that could not be written stores the changes kept in memory at the first write after it
// becomes writable, on top of what the database holds (even what only the database holds, when play
// went on with the backup).
struct Blocked {
  const char* name;
  // Blocks writing; the returned function unblocks it.
  std::function<std::function<void()>(const fs::path& db, SqliteOptions& opts)> block;
  int32_t coins_while_blocked;
};

const Blocked kBlocked[] = {
    {"ReadOnly",
     [](const fs::path&, SqliteOptions& opts) {
       auto refused = std::make_shared<std::atomic<bool>>(true);
       opts.write_error = [refused](const std::string&) { return refused->load() ? EROFS : 0; };
       return std::function<void()>([refused] { refused->store(false); });
     },
     9999},
    {"Locked",
     [](const fs::path& db, SqliteOptions& opts) {
       opts.busy_timeout_ms = 20;
       auto lock = std::make_shared<std::shared_ptr<void>>(lock_exclusively(db));
       return std::function<void()>([lock] { lock->reset(); });
     },
     4321},
};

class BlockedStore : public ::testing::TestWithParam<Blocked> {};

TEST_P(BlockedStore, KeptChangesAreStoredOnceItCanBeWritten) {
  TempDir dir;
  fill_and_back_up(dir);
  {
    sqlite3* raw = nullptr;  // not through the store, which would take a new backup
    sqlite3_open(dir.db().c_str(), &raw);
    sqlite3_exec(raw, "INSERT INTO prefs VALUES('only_in_the_database', 0, 1)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
  SqliteOptions opts;
  opts.retry_interval = std::chrono::milliseconds(0);
  const auto unblock = GetParam().block(dir.db(), opts);
  LogCapture log;
  {
    auto store = SqlitePrefs::open(dir.str(), opts);
    Installed installed(store.get());
    ASSERT_FALSE(store->persistent());
    EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), GetParam().coins_while_blocked);
    PrefsStore::SetInt("TotalCoins", 5000);
    PrefsStore::SetFloat("Music", 0.25f);
    EXPECT_FALSE(store->persistent());
    unblock();
    PrefsStore::SetInt("lvlwin", 6);
    EXPECT_TRUE(store->persistent()) << log.all();
    EXPECT_EQ(PrefsStore::GetInt("only_in_the_database"), 1);
    EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 5000);
    PrefsStore::SetInt("Gun2", 1);  // written straight through again
  }
  EXPECT_NE(log.all().find("can be written again"), std::string::npos) << log.all();
  auto store = SqlitePrefs::open(dir.str());
  Installed installed(store.get());
  EXPECT_EQ(PrefsStore::GetInt("TotalCoins"), 5000);
  EXPECT_EQ(PrefsStore::GetFloat("Music"), 0.25f);
  EXPECT_EQ(PrefsStore::GetInt("lvlwin"), 6);
  EXPECT_EQ(PrefsStore::GetInt("Gun2"), 1);
  EXPECT_EQ(PrefsStore::GetInt("only_in_the_database"), 1);
  EXPECT_EQ(PrefsStore::GetInt("filler_key_7"), 7);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockedStore, ::testing::ValuesIn(kBlocked),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Tries are rate-limited; the last one, when the store closes, is not, and a clear made meanwhile is
// stored with it.
TEST(SqlitePrefs, StoreThatBecomesWritableIsWrittenAtTheLatestWhenItCloses) {
  TempDir dir;
  fill_and_back_up(dir);
  auto refused = std::make_shared<std::atomic<bool>>(true);
  SqliteOptions opts;
  opts.retry_interval = std::chrono::hours(1);
  opts.write_error = [refused](const std::string&) { return refused->load() ? EACCES : 0; };
  {
    auto store = SqlitePrefs::open(dir.str(), opts);
    store->set_int("TotalCoins", 1);
    refused->store(false);
    store->clear();
    store->set_int("TotalCoins", 2);
    EXPECT_FALSE(store->persistent());  // not before the interval
  }
  auto store = SqlitePrefs::open(dir.str());
  int32_t coins = 0;
  EXPECT_TRUE(store->get_int("TotalCoins", coins));
  EXPECT_EQ(coins, 2);
  EXPECT_FALSE(store->has("filler_key_1"));
}

// The backup is one snapshot written straight to its file: it makes no journal, -wal or -shm file;
// where even it does not fit the store plays on, says so, keeps the earlier backup, leaves nothing and
// tries again as it closes.
TEST(SqlitePrefs, BackupNeedsNoRoomBeyondItsOwnSize) {
  TempDir dir;
  fill_and_back_up(dir);
  const fs::path backup = dir.path() / "prefs.db.bak";
  std::vector<std::string> beside;
  SqliteOptions opts;
  opts.before_step = [&](const char* step) {
    if (std::string_view(step) != "backup-swap") return;
    for (const auto& file : files_starting_with(dir.path(), "prefs.db.bak.tmp"))
      beside.push_back(file.string());
  };
  { SqlitePrefs::open(dir.str(), opts); }
  EXPECT_EQ(beside, std::vector<std::string>{backup.string() + ".tmp"});
  EXPECT_EQ(integrity_of(backup), "ok");
  EXPECT_EQ(query_text(backup, "PRAGMA journal_mode"), "delete");
  EXPECT_EQ(query_text(backup, "SELECT value FROM prefs WHERE key = 'TotalCoins'"), "9999");

  { SqlitePrefs::open(dir.str())->set_int("TotalCoins", 10); }
  opts = {};
  opts.write_error = [](const std::string& file) { return file.ends_with(".bak.tmp") ? ENOSPC : 0; };
  LogCapture log;
  {
    auto store = SqlitePrefs::open(dir.str(), opts);
    EXPECT_TRUE(store->persistent());
  }
  EXPECT_NE(log.all().find("cannot back up"), std::string::npos) << log.all();
  EXPECT_NE(log.all().find("No space left on device (it needs "), std::string::npos) << log.all();
  EXPECT_TRUE(files_starting_with(dir.path(), "prefs.db.bak.tmp").empty());
  EXPECT_EQ(query_text(backup, "SELECT value FROM prefs WHERE key = 'TotalCoins'"), "9999");

  // The room an open store holds for its -wal and -shm files is free again once it closes.
  auto full = std::make_shared<std::atomic<bool>>(true);
  opts.write_error = [full](const std::string& file) {
    return file.ends_with(".bak.tmp") && *full ? ENOSPC : 0;
  };
  LogCapture closing;
  {
    auto store = SqlitePrefs::open(dir.str(), opts);
    full->store(false);
  }
  EXPECT_NE(closing.all().find("as the store closed"), std::string::npos) << closing.all();
  EXPECT_EQ(query_text(backup, "SELECT value FROM prefs WHERE key = 'TotalCoins'"), "10");
  EXPECT_EQ(query_text(backup, "PRAGMA journal_mode"), "delete");
}

// As a player's own user, not root, a read-only folder is the operating system's word, not a seam: a
// WAL database there cannot get its -shm file, and is read all the same.
TEST(SqlitePrefs, DatabaseInAFolderThatCannotBeWrittenIsRead) {
  const std::string tool = std::string(MF_TEST_TOOLS_DIR) + "/store_open";
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
  TempDir dir;
  { SqlitePrefs::open(dir.str())->set_int("TotalCoins", 777); }
  ASSERT_FALSE(fs::exists(dir.db().string() + "-shm"));
  fs::permissions(dir.db(), fs::perms::all);
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  std::vector<std::string> args = {
      "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", tool, dir.str(), "0"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string output;
  char buf[1024];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) output.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // 126/127: setpriv could not run the tool as that user (a build folder it cannot reach).
  if (WIFEXITED(status) && WEXITSTATUS(status) >= 126) GTEST_SKIP() << output;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("persistent 0 coins 777"), std::string::npos) << output;
  EXPECT_NE(output.find("its folder cannot be written (Permission denied)"), std::string::npos) << output;
}

// ---------------------------------------------------------------------------------------------------
// SQLite store: a writer killed at random moments loses nothing it acknowledged

struct Child {
  pid_t pid = -1;
  int out = -1;
};

Child start_writer(const std::string& tool, const std::string& dir) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  std::string arg0 = tool, arg1 = dir;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    dup2(fds[1], STDOUT_FILENO);
    execv(argv[0], argv);
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return {};
  }
  return {pid, fds[0]};
}

// Reads complete lines from fd until the deadline (or EOF); returns false at EOF.
bool read_acks(int fd, std::string& pending, int64_t& last, int& count,
               std::chrono::steady_clock::time_point until) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
    if (ready <= 0) return true;  // deadline
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
      last = std::stoll(pending.substr(0, nl));
      ++count;
    }
  }
}

TEST(SqlitePrefsDurability, WriterKilledAtRandomMomentsLosesNothingAcknowledged) {
  const std::string tool = std::string(MF_TEST_TOOLS_DIR) + "/store_writer";
  ASSERT_TRUE(fs::exists(tool)) << tool;
  TempDir dir;
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delay_ms(0, 30);

  int64_t acked = 0;  // the highest value any writer acknowledged
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Child child = start_writer(tool, dir.str());
    ASSERT_GT(child.pid, 0);
    using clock = std::chrono::steady_clock;
    std::string pending;
    int count = 0;
    int64_t last = acked;
    // Every fourth round the kill may land while the store is still opening; the others, while writing.
    const auto started = clock::now();
    if (round % 4 != 0) {
      const auto give_up = started + std::chrono::seconds(10);
      while (count == 0 && clock::now() < give_up &&
             read_acks(child.out, pending, last, count,
                       std::min(give_up, clock::now() + std::chrono::milliseconds(5)))) {
      }
      ASSERT_GT(count, 0) << "the writer acknowledged nothing";
    }
    const auto kill_at = clock::now() + std::chrono::milliseconds(delay_ms(rng));
    const bool alive = read_acks(child.out, pending, last, count, kill_at);
    kill(child.pid, SIGKILL);
    // Whatever it printed before it died was acknowledged too: read up to the end of the pipe.
    const bool hung = read_acks(child.out, pending, last, count, clock::now() + std::chrono::seconds(5));
    close(child.out);
    int status = 0;
    waitpid(child.pid, &status, 0);
    ASSERT_TRUE(alive && !hung && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer ended by itself, status " << status;
    ASSERT_GE(last, acked);
    acked = last;

    // A kill before the store was first created leaves no database yet.
    if (acked > 0 || fs::exists(dir.db())) {
      ASSERT_EQ(integrity_of(dir.db()), "ok");
    }
    LogCapture log;
    auto store = SqlitePrefs::open(dir.str());
    EXPECT_TRUE(log.errors().empty()) << log.all();
    int32_t counter = 0;
    float counter_f = 0;
    if (acked > 0) {
      ASSERT_TRUE(store->get_int("counter", counter));
      ASSERT_TRUE(store->get_float("counter_f", counter_f));
    }
    // At least what was acknowledged; at most the one write in flight when it died.
    EXPECT_GE(counter, acked);
    EXPECT_LE(counter, acked + 1);
    EXPECT_GE(static_cast<int64_t>(counter_f), acked);
    EXPECT_LE(static_cast<int64_t>(counter_f), counter);
  }
  EXPECT_GT(acked, 0);
}

// ---------------------------------------------------------------------------------------------------
// SQLite store: an open killed at any point of its repair, restore or backup loses nothing

// A folder on tmpfs when there is one: a kill is not a power cut, so the syncs need not reach a disk,
// and hundreds of rounds take seconds.
fs::path fast_temp_root() {
  return access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
}

// stderr to /dev/null while it lives (the log sinks still see every line).
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, STDERR_FILENO);
    close(null);
  }
  ~QuietStderr() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

void damage_somehow(const fs::path& db, unsigned variant) {
  switch (variant % 4) {
    case 0:
      fs::resize_file(db, 0);
      break;
    case 1:
      fs::resize_file(db, fs::file_size(db) / 2 + 100);
      break;
    case 2:
      overwrite(db, 0, random_bytes(fs::file_size(db), variant));
      break;
    default:
      overwrite(db, 4096 + 8, random_bytes(2000, variant));
      break;
  }
}

struct CrashCase {
  const char* name;
  // Turns a copy of the base store into the case; variant picks among its forms.
  void (*make)(const fs::path& dir, unsigned variant);
  int32_t coins;
};

// The base store (see the test) holds TotalCoins = 9999 and, live beside it, a WAL; its backup 4321.
const CrashCase kCrashCases[] = {
    // The repair: set aside, restore from the backup.
    {"Damaged",
     [](const fs::path& dir, unsigned variant) {
       fs::remove(dir / "prefs.db-wal");
       damage_somehow(dir / "prefs.db", variant);
     },
     4321},
    // The same with the damaged database's WAL beside it, which must never be replayed onto the copy.
    {"DamagedWithItsWal",
     [](const fs::path& dir, unsigned variant) { damage_somehow(dir / "prefs.db", variant); }, 4321},
    // The restore of a missing database.
    {"Missing", [](const fs::path& dir, unsigned) { fs::remove_all(dir / "prefs.db"); }, 4321},
    // A clean start after a run that was killed: the WAL is taken in, the backup refreshed.
    {"Clean", [](const fs::path&, unsigned) {}, 9999},
};

// Starts store_open DIR STEP with its stdout on a pipe; posix_spawn, as a fork of this (sanitized,
// large) process costs tens of milliseconds.
Child spawn_open(const std::string& tool, const std::string& dir, int step) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string arg0 = tool, arg1 = dir, arg2 = std::to_string(step);
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return {};
  }
  return {pid, fds[0]};
}

// The values a later open reads, as text, and whether it could write.
std::string progress_after_open(const fs::path& dir) {
  auto store = SqlitePrefs::open(dir.string());
  int32_t coins = -1, filler = -1;
  float music = -1;
  store->get_int("TotalCoins", coins);
  store->get_int("filler_key_299", filler);
  store->get_float("Music", music);
  return str("TotalCoins ", coins, ", filler_key_299 ", filler, ", Music ", music,
             store->persistent() ? "" : ", not writable");
}

TEST(SqlitePrefsCrash, OpenKilledAtRandomPointsLosesNothing) {
  const std::string tool = std::string(MF_TEST_TOOLS_DIR) + "/store_open";
  ASSERT_TRUE(fs::exists(tool)) << tool;
  const unsigned seed = static_cast<unsigned>(
      std::stoul(env_or("MF_STORE_CRASH_SEED", std::to_string(std::random_device{}()))));
  const int rounds = std::stoi(env_or("MF_STORE_CRASH_ROUNDS", "200"));
  SCOPED_TRACE("seed " + std::to_string(seed) + " (MF_STORE_CRASH_SEED repeats it)");
  std::mt19937 rng(seed);

  // The base: a store with a backup of 4321, later play (9999) and a WAL left by a killed run.
  TempDir base(fast_temp_root());
  fill_and_back_up(base);
  const fs::path backup = base.path() / "prefs.db.bak";
  fs::copy_file(backup, base.path() / "old.bak");
  {
    auto live = SqlitePrefs::open(base.str());  // refreshes the backup: the old one is put back below
    live->set_int("TotalCoins", 9999);
    fs::copy_file(base.db(), base.path() / "live.db");
    fs::copy_file(base.db().string() + "-wal", base.path() / "live.db-wal");
  }
  fs::rename(base.path() / "live.db", base.db());
  fs::rename(base.path() / "live.db-wal", base.db().string() + "-wal");
  fs::remove(base.db().string() + "-shm");
  fs::rename(base.path() / "old.bak", backup);

  struct Measure {
    int steps = 0;
    int64_t micros = 0;
  };
  std::map<std::pair<std::size_t, unsigned>, Measure> measured;  // by case and form
  std::map<std::string, int> killed_at;  // step name, or "at a random moment" -> kills
  int completed = 0;
  int redone = 0;  // rounds whose next open did again a repair cut short
  int64_t slowest_open_us = 0;
  QuietStderr quiet;
  for (int round = 0; round < rounds; ++round) {
    const std::size_t case_index = rng() % std::size(kCrashCases);
    const CrashCase& crash = kCrashCases[case_index];
    const unsigned variant = static_cast<unsigned>(rng());
    const std::string expected = str("TotalCoins ", crash.coins, ", filler_key_299 299, Music 0.5");
    SCOPED_TRACE(str("round ", round, ", case ", crash.name, ", variant ", variant));
    TempDir dir(fast_temp_root());
    fs::copy(base.path(), dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    crash.make(dir.path(), variant);
    // The first round of each form of a case opens it undisturbed once: how many steps, how long, and
    // that it keeps the play since the backup when the database is sound, else the backup.
    Measure& measure = measured[{case_index, variant % 4}];
    if (measure.steps == 0) {
      TempDir undisturbed(fast_temp_root());
      fs::copy(base.path(), undisturbed.path(),
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      crash.make(undisturbed.path(), variant);
      LogCapture undisturbed_log;
      SqliteOptions counting;
      counting.before_step = [&measure](const char*) { ++measure.steps; };
      const auto started = std::chrono::steady_clock::now();
      { SqlitePrefs::open(undisturbed.str(), counting); }
      measure.micros =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
              .count();
      ASSERT_GT(measure.steps, 0);
      ASSERT_EQ(progress_after_open(undisturbed.path()), expected) << undisturbed_log.all();
    }
    const int steps = measure.steps;
    const int64_t open_us = measure.micros;
    slowest_open_us = std::max(slowest_open_us, open_us);

    // Half the rounds die just before a chosen step; the others at a random moment of the open, which
    // may fall inside a write.
    const bool by_step = rng() % 2 == 0 && steps > 0;
    const int kill_step = by_step ? 1 + static_cast<int>(rng() % static_cast<unsigned>(steps)) : 0;
    Child child = spawn_open(tool, dir.str(), kill_step);
    ASSERT_GT(child.pid, 0);
    char began = 0;
    ASSERT_EQ(read(child.out, &began, 1), 1) << "store_open did not start";
    if (!by_step) {
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % static_cast<unsigned>(open_us + 1)));
      kill(child.pid, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
    char step[64] = {};
    const ssize_t step_length = read(child.out, step, sizeof step - 1);
    close(child.out);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
      ++killed_at[by_step ? std::string(step, static_cast<std::size_t>(std::max<ssize_t>(0, step_length)))
                          : std::string("at a random moment")];
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      ++completed;
    }

    // The next open reads all of it, can write, and leaves a sound store and backup, and no mark.
    LogCapture log;
    ASSERT_EQ(progress_after_open(dir.path()), expected) << log.all();
    redone += log.all().find("cut short") != std::string::npos ? 1 : 0;
    ASSERT_EQ(integrity_of(dir.db()), "ok") << log.all();
    ASSERT_EQ(integrity_of(dir.path() / "prefs.db.bak"), "ok") << log.all();
    ASSERT_FALSE(fs::exists(dir.db().string() + ".repair"));
    ASSERT_TRUE(files_starting_with(dir.path(), "prefs.db.new").empty());
    ASSERT_TRUE(files_starting_with(dir.path(), "prefs.db.bak.tmp").empty());
  }
  std::string summary =
      str(rounds, " rounds (seed ", seed, "): ", completed, " opens finished before the kill, ", redone,
          " repairs cut short were done again by the next open; killed");
  for (const auto& [where, count] : killed_at) summary += str(" ", where, ": ", count, ",");
  summary += str(" slowest undisturbed open ", slowest_open_us, " us");
  std::printf("%s\n", summary.c_str());
  RecordProperty("summary", summary);
}

}  // namespace
