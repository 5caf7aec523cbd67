#pragma once
// What every fuzz target shares: a scratch folder of its own under /dev/shm (or the temp folder),
// and a log that keeps nothing, so millions of runs neither fill the disk nor grow memory.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/log.h"

namespace mf::fuzz {

inline std::filesystem::path scratch(const char* name) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                   ? std::filesystem::path("/dev/shm")
                                   : std::filesystem::temp_directory_path();
  auto dir = base / (std::string("mf-fuzz-") + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  return dir;
}

inline void write_file(const std::filesystem::path& file, std::string_view bytes) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Lines are still formatted (that code is fuzzed too) but go nowhere.
inline void quiet_log() {
  log::set_min_level(LogLevel::Error);
  log::set_verbose(false);
  static const int sink = log::add_sink([](LogLevel, std::string_view) {});
  (void)sink;
}

}  // namespace mf::fuzz
