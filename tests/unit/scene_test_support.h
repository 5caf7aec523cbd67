/*
 * Gives scene tests a private folder on disk and a record of logged errors. A test fills the
 * folder through relative paths and can pass its root on as a string; the folder is deleted with
 * the object. The recorder is a log sink for its lifetime, so it has to exist before the code
 * whose errors matter runs.
 */
#pragma once
// A throw-away data directory, its own per process and use, and a log recorder.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/log.h"

namespace mf::test {

class TempData {
 public:
  TempData() {
    static int counter = 0;
    // The process id separates test programs running at once, the counter separates objects within
    // one: process 123 gets mf-scene-123-0, then mf-scene-123-1.
    root_ = std::filesystem::temp_directory_path() /
            ("mf-scene-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "scenes");
    std::filesystem::create_directories(root_ / "templates");
  }
  ~TempData() {
    // With an error code the removal reports failure instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempData(const TempData&) = delete;
  TempData& operator=(const TempData&) = delete;

  // Writes data_dir/rel ("scenes/Main.json").
  void write(const std::string& rel, const std::string& text) const {
    const auto path = root_ / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  void write_all(const std::map<std::string, std::string>& files) const {
    for (const auto& [rel, text] : files) write(rel, text);
  }
  std::string dir() const { return root_.string(); }

 private:
  std::filesystem::path root_;
};

// Records error lines while alive.
class ErrorLog {
 public:
  ErrorLog() {
    id_ = log::add_sink([this](LogLevel level, std::string_view line) {
      if (level == LogLevel::Error) lines.emplace_back(line);
    });
  }
  ~ErrorLog() { log::remove_sink(id_); }
  bool has(const std::string& part) const {
    for (const auto& l : lines) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string all() const {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
  std::vector<std::string> lines;

 private:
  int id_;
};

}  // namespace mf::test
