/*
 * Checks event logging against a sandbox in place of the analytics service. The tests fire the
 * dependency answer or log events, then read the outcome from the status, the sandbox's recorded
 * calls, the log or the event file.
 */
#include <fstream>
#include <nlohmann/json.hpp>

#include "ads/reward.h"
#include "ads_fixture.h"
#include "scene_test_support.h"

namespace mf::test {
namespace {

using Analytics = AdsTest;

TEST_F(Analytics, AvailableDependenciesSwitchCollectionOn) {
  AllAdsSettings& m = boot();
  // Read before the answer is fired, so the later Available is known to come from the event and
  // not from start-up.
  EXPECT_EQ(m.dependency_status(), sdk::DependencyStatus::UnavailableOther);
  fire([&](std::string& e) { return sandbox_->fire_analytics(true, e); });
  EXPECT_EQ(m.dependency_status(), sdk::DependencyStatus::Available);
  EXPECT_TRUE(sandbox_->called("analytics.enable"));
}

TEST_F(Analytics, UnavailableDependenciesLogAndLeaveCollectionOff) {
  device::set_debug_build(true);
  AllAdsSettings& m = boot();
  fire([&](std::string& e) { return sandbox_->fire_analytics(false, e); });
  // Differs from the status before any answer, UnavailableOther, so a failed check can be told
  // from a pending one.
  EXPECT_EQ(m.dependency_status(), sdk::DependencyStatus::UnavailableMissing);
  EXPECT_FALSE(sandbox_->called("analytics.enable"));
  EXPECT_TRUE(logged("Could not resolve all analytics dependencies: UnavailableMissing"));
}

TEST_F(Analytics, EventsAreDroppedOfflineAndAThrowingSendIsLoggedThenTheEventLine) {
  device::set_debug_build(true);
  AllAdsSettings& m = make();
  device::set_online(false);
  m.LogEvent("scify_play_btn");
  EXPECT_TRUE(sandbox_->events().empty());
  EXPECT_FALSE(logged("Logging an Event"));
  device::set_online(true);
  sandbox_->set_analytics_failing(true);
  m.LogEvent("scify_lvl_1_start");
  // The prefix runs straight into the exception's text with no space between, and the expected
  // string has to match that.
  EXPECT_TRUE(logged("Exception Generatedanalytics service unavailable"));
  // The line appears although the send threw, so it marks an attempt and not a delivery. Offline
  // even the attempt is skipped.
  EXPECT_TRUE(logged("Logging an Event: scify_lvl_1_start"));
}

// Names count from one while levels and keys count from zero: level 9 gives lvl_10 and key Gun5
// gives gun6. With no gun key set the name falls back to gun1.
TEST_F(Analytics, EventNames) {
  EXPECT_EQ(ads::level_event_name(0, "_start"), "scify_lvl_1_start");
  EXPECT_EQ(ads::level_event_name(9, "_win"), "scify_lvl_10_win");
  EXPECT_EQ(ads::gun_event_name(), "scify_gun1_selected");
  PrefsStore::SetInt("Gun5", 1);
  EXPECT_EQ(ads::gun_event_name(), "scify_gun6_selected");
  PrefsStore::SetInt("Gun1", 1);
  EXPECT_EQ(ads::gun_event_name(), "scify_gun2_selected") << "the first key in order wins";
  // Only the value 1 selects: Gun1 at 2 and Gun5 at 0 are both passed over, so Gun9 decides and
  // gives gun10.
  PrefsStore::SetInt("Gun1", 2);
  PrefsStore::SetInt("Gun5", 0);
  PrefsStore::SetInt("Gun9", 1);
  EXPECT_EQ(ads::gun_event_name(), "scify_gun10_selected");
}

TEST_F(Analytics, EventsAreAppendedToTheDataDirectoryFile) {
  TempData dir;
  const std::string file = dir.dir() + "/ads-analytics-test.jsonl";
  // Assigning sandbox_ below destroys the previous sandbox, so the installed pointers are cleared
  // first and then set to the new one's parts.
  sdk::install(nullptr, nullptr, nullptr);
  sdk::SandboxConfig config;
  config.automatic = false;
  config.analytics_file = file;
  sandbox_ = std::make_unique<sdk::Sandbox>(config);
  sdk::install(&sandbox_->primary(), &sandbox_->video(), &sandbox_->analytics());
  AllAdsSettings& m = make();
  m.LogEvent("scify_play_btn");
  // Quotes in the name prove the escaping, since a raw quote would make the row fail to parse.
  m.LogEvent("say \"hi\"");
  std::ifstream in(file);
  std::string line;
  std::vector<nlohmann::json> rows;
  while (std::getline(in, line)) rows.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["name"], "scify_play_btn");
  EXPECT_EQ(rows[1]["name"], "say \"hi\"");
  EXPECT_EQ(rows[0]["time"].get<std::string>().back(), 'Z');
}

}  // namespace
}  // namespace mf::test
