// The scene loader on the loading panels and the consent screen, over scenes that hold nothing and
// build at a pace the test sets.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core_support.h"
#include "engine/scene/json_scene_source.h"
#include "frontend/privacy_policy.h"
#include "frontend/splash.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "scene_test_support.h"
#include "store/keys.h"

namespace mf::test {
namespace {

// Empty scenes that take `steps` frames to build; remembers what was asked for.
class PacedScenes : public engine::SceneSource {
 public:
  // Frames that a build started from now on takes; begin copies it, so a later change leaves a
  // running build alone.
  int steps = 1;
  // Names in the order they were asked for. The fixtures clear it after their own load_now, so
  // what is left was asked for by the code under test.
  std::vector<std::string> begun;

  // The failed-load test needs "Nowhere" to stay out of this list.
  bool exists(std::string_view s) const override {
    return s == "Splash" || s == "Main" || s == "Industry" || s == "Other";
  }
  std::unique_ptr<engine::SceneBuild> begin(std::string_view s) override {
    begun.emplace_back(s);
    struct Paced : engine::SceneBuild {
      int total = 1, done = 0;
      // Progress depends on the number of calls alone, as the time budget is ignored: with total 4
      // the calls return 0.25, 0.5, 0.75 and 1.
      float step(double) override { return static_cast<float>(++done) / static_cast<float>(total); }
      bool failed() const override { return false; }
      std::vector<Ref<GameObject>> finish() override { return {}; }
    };
    auto b = std::make_unique<Paced>();
    b->total = steps;
    return b;
  }
  Ref<GameObject> build_prefab(const Prefab&) override { return {}; }
};

class FrontendTest : public CoreTest {
 protected:
  // Prefs are wiped before and after each test, so a consent flag stored by one cannot choose the
  // path of the next. The seed makes the targets repeat from run to run.
  void SetUp() override {
    CoreTest::SetUp();
    world().set_scene_source(&scenes_);
    PrefsStore::DeleteAll();
    random::seed(7);
  }
  void TearDown() override {
    PrefsStore::DeleteAll();
    CoreTest::TearDown();
  }
  // Makes `scene` the active one and puts a hidden loading panel in it.
  Splash& panel_in(const std::string& scene) {
    EXPECT_TRUE(world().load_now(scene));
    // Forget the load made just above, so that an empty list means the loader has not asked for
    // anything yet.
    scenes_.begun.clear();
    panel_ = GameObject::create("LoadingPanel");
    // Hidden before the Splash is added, so the test can still change its fields and decides when
    // counting starts.
    panel_->set_active(false);
    auto label = GameObject::create("Percent", panel_);
    text_ = label->add_component<Text>();
    text_->text = "0%";
    auto& s = *panel_->add_component<Splash>();
    s.number = text_;
    return s;
  }
  PacedScenes scenes_;
  Ref<GameObject> panel_;
  Ref<Text> text_;
};

// One link of the chain: the active scene, the seconds between two steps of the count there, and
// the scene asked for at the end. Industry leads back to itself.
struct ChainCase {
  const char* scene;
  double interval;
  const char* next;
};

TEST_F(FrontendTest, LoaderCountsToItsTargetAtTheScenePaceAndLoadsTheNextSceneWithoutShowing100) {
  const ChainCase cases[] = {
      {"Splash", 0.02, "Main"}, {"Main", 0.03, "Industry"}, {"Industry", 0.015, "Industry"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    Splash& s = panel_in(c.scene);
    // The component is read again after the loop, when a load is under way, so a Ref is held
    // rather than relying on the plain reference.
    Ref<Splash> keep = s.self<Splash>();
    panel_->set_active(true);
    // Read only after the panel is shown, because showing it is what picks the target.
    const int target = s.load;
    EXPECT_GE(target, 96);
    EXPECT_LE(target, 99);
    const double t0 = time::now();
    // Far below the shortest interval (0.015 s is 30 frames), so no frame can hide two steps and
    // the total time can be checked to within two frames.
    const double dt = 0.0005;
    int last_shown = 0;
    bool in_order = true;
    // The limit of 5 s ends the loop if no load ever comes; the slowest count, 100 steps of 0.03
    // s, needs 3 s.
    while (scenes_.begun.empty() && time::now() - t0 < 5) {
      world().frame(dt);
      const std::string shown = text_->text;
      const int n = std::atoi(shown.c_str());
      // Turning the number back into text catches stray characters as well as a wrong value.
      // Between frames the number may stay or rise by one, nothing else.
      if (shown != std::to_string(n) + "%" || (n != last_shown && n != last_shown + 1)) in_order = false;
      last_shown = n;
    }
    ASSERT_EQ(scenes_.begun, std::vector<std::string>{c.next});
    EXPECT_TRUE(in_order) << "the display steps 1%, 2%, ...";
    EXPECT_EQ(last_shown, target) << "the last number shown is the target, never 100";
    // The step that goes past the target loads instead of showing its number. With a target of 97
    // in Splash, num ends at 98 and the load is asked for after 98 * 0.02 = 1.96 s.
    EXPECT_EQ(keep->num, target + 1);
    EXPECT_NEAR(time::now() - t0, (target + 1) * c.interval, 2 * dt + 1e-6);
  }
}

TEST_F(FrontendTest, TargetsCoverNinetySixToNinetyNineOnly) {
  // Slots for 0 to 100, so a target of 100 would be counted and fail below rather than index past
  // the end.
  std::vector<int> seen(101, 0);
  for (int i = 0; i < 200; ++i) {
    // "Other" is outside the chain, so showing the panel picks a target without starting a count
    // or a load.
    Splash& s = panel_in("Other");
    panel_->set_active(true);
    seen[s.load]++;
    destroy(panel_);
  }
  // The comparison works both ways: each of the four values must have come up, and no other value
  // may.
  for (int v = 0; v <= 100; ++v) EXPECT_EQ(seen[v] > 0, v >= 96 && v <= 99) << v;
}

TEST_F(FrontendTest, OutsideTheChainNothingCountsOrLoads) {
  Splash& s = panel_in("Other");
  panel_->set_active(true);
  // 5 s, longer than the slowest full count in the chain.
  for (int i = 0; i < 300; ++i) world().frame(1.0 / 60);
  EXPECT_EQ(s.num, 0);
  EXPECT_EQ(text_->text, "0%");
  EXPECT_TRUE(scenes_.begun.empty());
  // Asking directly must do nothing either, as this scene has no next one.
  s.loadscene();
  world().frame(1.0 / 60);
  EXPECT_TRUE(scenes_.begun.empty());
}

TEST_F(FrontendTest, ShownAgainTheLoaderGoesOnFromItsLastNumberAtTheSamePace) {
  Splash& s = panel_in("Main");
  panel_->set_active(true);
  for (int i = 0; i < 60; ++i) world().frame(0.01);  // 0.6 s: 20 steps
  EXPECT_EQ(s.num, 20);
  panel_->set_active(false);
  for (int i = 0; i < 60; ++i) world().frame(0.01);
  EXPECT_EQ(s.num, 20) << "hidden, it does not count";
  panel_->set_active(true);
  // Another 0.6 s adds 20 steps. If the count from the first showing still ran beside the new one,
  // num would reach 60.
  for (int i = 0; i < 60; ++i) world().frame(0.01);
  EXPECT_EQ(s.num, 40) << "one step per interval, not two";
  EXPECT_EQ(text_->text, "40%");

  // Past the new target already: the first step loads.
  panel_->set_active(false);
  // Above every possible target (96 to 99), so whichever one the next showing draws is already
  // passed.
  s.num = 120;
  panel_->set_active(true);
  // 0.02 s is short of Main's 0.03 s interval; the 0.015 s frame after it brings the total to
  // 0.035 s and the first step.
  for (int i = 0; i < 2; ++i) world().frame(0.01);
  EXPECT_TRUE(scenes_.begun.empty());
  world().frame(0.015);
  EXPECT_EQ(scenes_.begun, std::vector<std::string>{"Industry"});
  // The step that loads writes no number, so 120 or 121 never appears.
  EXPECT_EQ(text_->text, "40%");
}

TEST_F(FrontendTest, LoaderWithoutItsTextReportsItAndStillLoads) {
  Splash& s = panel_in("Industry");
  s.number.reset();
  panel_->set_active(true);
  // Each frame is as long as Industry's interval, and at most 100 steps are needed, so 200 frames
  // leave ample room.
  for (int i = 0; i < 200 && scenes_.begun.empty(); ++i) world().frame(0.015);
  EXPECT_GT(log_.count("Splash on /LoadingPanel: loadingnum: configuration error: number is not set"), 0);
  EXPECT_EQ(scenes_.begun, std::vector<std::string>{"Industry"});
}

TEST_F(FrontendTest, TheSharedLoadingPanelCountsInTheMenuAndReloadsTheMission) {
  TempData data;
  // The panel template is the one the game data holds, copied beside two tiny scenes, so it is
  // tested without building whole levels.
  std::ifstream in(std::string(MF_DATA_DIR) + "/templates/LoadingPanel.json");
  std::stringstream panel;
  panel << in.rdbuf();
  // A file that did not open would give an empty string here; stop before the scenes are built
  // from it.
  ASSERT_FALSE(panel.str().empty());
  data.write("templates/LoadingPanel.json", panel.str());
  const std::string scene = R"({ "objects": [ { "name": "Canvas", "components": [ { "type": "Canvas" } ],
      "children": [ { "template": "LoadingPanel" } ] } ] })";
  data.write("scenes/Main.json", scene);
  data.write("scenes/Industry.json", scene);
  engine::JsonSceneSource source(data.dir());
  // Takes the place of the paced scenes for this test, so the loads below really build from the
  // files just written.
  world().set_scene_source(&source);
  for (const char* from : {"Main", "Industry"}) {
    SCOPED_TRACE(from);
    ASSERT_TRUE(world().load_now(from));
    auto root = world().active_scene().roots[0]->find_child("LoadingPanel");
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->active_self());
    auto loader = root->get_component<Splash>();
    auto bar = root->find_child("Bar")->get_component<Slider>();
    auto percent = root->find_child("Percent")->get_component<Text>();
    ASSERT_TRUE(loader && bar && percent);
    root->set_active(true);
    const int target = loader->load;
    const std::string serial = std::to_string(target) + "%";
    int frames_run = 0;
    // From Main the name changes and ends the loop. From Industry the next scene has the same
    // name, so only the destroyed panel below shows that the reload happened.
    while (scene::active_name() == from && frames_run < 1000) {
      world().frame(0.01);
      ++frames_run;
      if (root->destroyed()) break;
      EXPECT_NE(percent->text, "100%");
    }
    EXPECT_EQ(scene::active_name(), "Industry");
    // The Refs still reach the replaced panel's components, so the last text and bar value it
    // showed can be read.
    EXPECT_EQ(percent->text, serial);
    EXPECT_NEAR(bar->value, target / 100.0f, 1e-5);
    EXPECT_EQ(log_.count("configuration error"), 0);
  }
}

TEST(PrivacyProgress, BarAndPercentFollowTheLoadAndRoundHalvesToEven) {
  struct Case {
    float progress, bar;
    int percent;
  };
  // The bar is progress / 0.9 held to 0..1: 0.45 gives 0.5, 0.95 is cut to 1 and -0.1 is raised to
  // 0.
  const Case cases[] = {{0, 0, 0},           {0.45f, 0.5f, 50}, {0.9f, 1, 100},        {0.95f, 1, 100},
                        {1, 1, 100},         {-0.1f, 0, 0},     {0.1125f, 0.125f, 12}, {0.3375f, 0.375f, 38},
                        {0.0045f, 0.005f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    EXPECT_NEAR(privacyPolicy::bar_value(c.progress), c.bar, 1e-6);
  }
  // 0.125 and 0.375 are exact as floats, so these are true halves: 12.5 goes down to 12 and 37.5
  // up to 38. Rounding halves up would give 13 for the first.
  EXPECT_EQ(privacyPolicy::percent_of(0.125f), 12);
  EXPECT_EQ(privacyPolicy::percent_of(0.375f), 38);
  EXPECT_EQ(privacyPolicy::percent_of(0.5f), 50);
  EXPECT_EQ(privacyPolicy::percent_of(0.994f), 99);
  EXPECT_EQ(privacyPolicy::percent_of(1), 100);
}

class ConsentTest : public FrontendTest {
 protected:
  // Builds the screen with both panels hidden and runs no frame. Tests set the prefs and the build
  // length before calling it, and may still change its fields afterwards.
  privacyPolicy& consent_screen() {
    EXPECT_TRUE(world().load_now("Splash"));
    scenes_.begun.clear();
    auto root = GameObject::create("Splash");
    auto& p = *root->add_component<privacyPolicy>();
    p.sceneToLoad = "Main";
    p.PrivacyPanel = GameObject::create("PrivacyPanel");
    p.PrivacyPanel->set_active(false);
    p.loadingPanel = GameObject::create("LoadingPanel");
    p.loadingPanel->set_active(false);
    p.progressBar = GameObject::create("Bar", p.loadingPanel)->add_component<Slider>();
    p.percentLoaded = GameObject::create("Percent", p.loadingPanel)->add_component<Text>();
    return p;
  }
};

TEST_F(ConsentTest, TheBarMirrorsABackgroundLoadUntilTheSceneIsReplaced) {
  scenes_.steps = 4;
  // Consent is already stored, so the screen goes to the load by itself and the privacy panel
  // stays hidden.
  PrefsStore::SetInt(keys::Privacy, 1);
  privacyPolicy& p = consent_screen();
  // The new scene replaces this screen during the test; the Refs keep the screen, bar and text
  // readable after that.
  Ref<privacyPolicy> keep = p.self<privacyPolicy>();
  Ref<Slider> bar = p.progressBar;
  Ref<Text> percent = p.percentLoaded;
  // 118 frames are 1.97 s, just under the wait. The next loop stops on the very frame the loading
  // panel appears, so that the frames recorded below line up with the build's steps.
  for (int i = 0; i < 118; ++i) world().frame(1.0 / 60);
  EXPECT_FALSE(p.loadingPanel->active_self()) << "not before 2 s";
  for (int i = 0; i < 4 && !p.loadingPanel->active_self(); ++i) world().frame(1.0 / 60);
  EXPECT_TRUE(keep->loadingPanel->active_self());
  EXPECT_FALSE(keep->PrivacyPanel->active_self());
  ASSERT_EQ(scenes_.begun, std::vector<std::string>{"Main"});
  std::vector<std::string> shown;
  // A quarter of the work is progress 0.225, and 0.225 / 0.9 shows as 25%. The fourth step
  // completes the build and the screen is replaced before it can draw 100%, so 75% is read twice.
  for (int i = 0; i < 4; ++i) {
    world().frame(1.0 / 60);
    shown.push_back(percent->text);
  }
  // The build reports 0.25, 0.5 and 0.75 of its work (0.9 of that as progress), then the scene comes.
  EXPECT_EQ(shown, (std::vector<std::string>{"25%", "50%", "75%", "75%"}));
  EXPECT_NEAR(bar->value, 0.75f, 1e-5);
  EXPECT_EQ(scene::active_name(), "Main");
  EXPECT_EQ(scenes_.begun.size(), 1u);
}

TEST_F(ConsentTest, OnlyAgreeingStoresConsentAndSecondPressesLoadOnce) {
  for (bool agree : {false, true}) {
    SCOPED_TRACE(agree ? "agree" : "close");
    PrefsStore::DeleteAll();
    // Set to 1 so that the 0 expected after the first frame proves the screen cleared it.
    PrefsStore::SetInt(keys::Splashh, 1);
    // A build this long is still running when the second press comes.
    scenes_.steps = 30;
    privacyPolicy& p = consent_screen();
    Ref<privacyPolicy> keep = p.self<privacyPolicy>();
    world().frame(1.0 / 60);
    EXPECT_EQ(PrefsStore::GetInt(keys::Splashh), 0);
    // With the frame above this makes 122 frames, 2.03 s, just past the wait.
    for (int i = 0; i < 121; ++i) world().frame(1.0 / 60);
    EXPECT_TRUE(p.PrivacyPanel->active_self());
    EXPECT_FALSE(p.loadingPanel->active_self());
    if (agree) {
      p.OnAgreeButton();
      p.OnAgreeButton();
    } else {
      p.OnCloseButton();
      p.OnCloseButton();
    }
    // Closing must leave the key absent, not stored as 0; GetInt alone could not tell the two
    // apart.
    EXPECT_EQ(PrefsStore::HasKey(keys::Privacy), agree);
    EXPECT_EQ(PrefsStore::GetInt(keys::Privacy), agree ? 1 : 0);
    // No frame has run since the presses, so the presses themselves must show the panel and set
    // the flag.
    EXPECT_TRUE(p.loadingPanel->active_self());
    EXPECT_TRUE(p.isProgressRun);
    for (int i = 0; i < 40 && scene::active_name() != "Main"; ++i) world().frame(1.0 / 60);
    EXPECT_EQ(scene::active_name(), "Main");
    EXPECT_EQ(scenes_.begun, std::vector<std::string>{"Main"}) << "one load for two presses";
  }
}

TEST_F(ConsentTest, AFailedLoadIsReportedAndTheScreenStays) {
  privacyPolicy& p = consent_screen();
  Ref<privacyPolicy> keep = p.self<privacyPolicy>();
  p.sceneToLoad = "Nowhere";
  // Pressed before any frame has run, so the load comes from the button and not from the timed
  // wait.
  p.OnCloseButton();
  world().frame(1.0 / 60);
  EXPECT_EQ(log_.count("privacyPolicy: the scene \"Nowhere\" could not be loaded"), 1);
  // The flag and the loading panel are back as they were before the press.
  EXPECT_FALSE(keep->isProgressRun);
  EXPECT_FALSE(keep->loadingPanel->active_self());
  EXPECT_EQ(scene::active_name(), "Splash");
}

}  // namespace
}  // namespace mf::test
