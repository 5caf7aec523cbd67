// Opening an address hands it to the desktop's opener as one argument, and the game does not wait
// for the opener: a browser that takes seconds to start must not stop the frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core_support.h"
#include "platform/device.h"
#include "scene_test_support.h"

namespace mf {
namespace {

class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stand-in xdg-open that writes its arguments, then takes its time.
    const std::string fake = data_.dir() + "/xdg-open";
    std::ofstream(fake) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << data_.dir()
                        << "/args.tmp\"\nmv \"" << data_.dir() << "/args.tmp\" \"" << data_.dir()
                        << "/args\"\nsleep 3\n";
    ::chmod(fake.c_str(), 0755);
    const char* path = std::getenv("PATH");
    old_path_ = path != nullptr ? path : "";
    ::setenv("PATH", (data_.dir() + ":" + old_path_).c_str(), 1);
    device::set_opener_enabled(true);
  }
  void TearDown() override {
    device::set_opener_enabled(false);
    ::setenv("PATH", old_path_.c_str(), 1);
  }
  test::TempData data_;
  std::string old_path_;
};

TEST_F(OpenerTest, ReturnsBeforeTheOpenerEndsAndPassesTheAddressAsOneArgument) {
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(device::open_url("https://example.org/a b?c=1;d"));
  const auto took = std::chrono::steady_clock::now() - start;
  // The opener sleeps 3 s; waiting for it would take at least that.
  EXPECT_LT(took, std::chrono::milliseconds(2500));
  const std::string args = data_.dir() + "/args";
  for (int i = 0; i < 200 && !std::filesystem::exists(args); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::ifstream in(args);
  std::string count, first;
  std::getline(in, count);
  std::getline(in, first);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(first, "https://example.org/a b?c=1;d");
}

// Without an opener on the PATH the caller hears so at once (the menu tells the player), and the
// address is still the last one asked for.
TEST_F(OpenerTest, SaysSoWhenThereIsNoOpener) {
  test::TempData empty;
  ::setenv("PATH", empty.dir().c_str(), 1);
  test::LogCapture log;
  EXPECT_FALSE(device::open_url("https://example.org/more"));
  EXPECT_EQ(log.count("could not start xdg-open"), 1);
  EXPECT_EQ(device::last_opened_url(), "https://example.org/more");
}

}  // namespace
}  // namespace mf
