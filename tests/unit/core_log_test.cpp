// The log file of a long run stays bounded: it moves aside to .1 at its limit and starts again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/log.h"
#include "scene_test_support.h"

namespace mf {
namespace {

std::string read_all(const std::string& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LogFile, MovesAsideAtItsLimitSoALongRunKeepsAtMostTwice) {
  test::TempData data;
  const std::string file = data.dir() + "/game.log";
  constexpr std::size_t kLimit = 1000;
  log::set_file(file, kLimit);
  for (int i = 0; i < 500; ++i) log::error(str("line ", i));
  log::set_file("");
  namespace fs = std::filesystem;
  ASSERT_TRUE(fs::exists(file + ".1"));
  EXPECT_LE(fs::file_size(file), kLimit);
  EXPECT_LE(fs::file_size(file + ".1"), kLimit + 32);
  EXPECT_FALSE(fs::exists(file + ".2"));
  // The newest line is in the current file, nothing is cut in the middle of a line.
  const std::string now = read_all(file);
  EXPECT_NE(now.find("error: line 499\n"), std::string::npos) << now;
  EXPECT_EQ(read_all(file + ".1").back(), '\n');
}

TEST(LogFile, AFileAlreadyPastTheLimitIsMovedAsideAtOpen) {
  test::TempData data;
  const std::string file = data.dir() + "/game.log";
  std::ofstream(file) << std::string(2000, 'x') << '\n';
  log::set_file(file, 1000);
  log::error("fresh");
  log::set_file("");
  EXPECT_EQ(read_all(file), "error: fresh\n");
  EXPECT_EQ(std::filesystem::file_size(file + ".1"), 2001u);
}

}  // namespace
}  // namespace mf
