/*
 * Gives level scripts a mission to work on and turns their configuration errors into something a
 * test can check. SetUp clears the shared static state and starts collecting error lines; a test
 * then calls manager(), and player_hud() if it needs the ammunition display, before it runs a
 * script. The script reaches the manager through the session::Mission interface, whose lookups
 * raise an error naming the field when an entry or reference is missing. engine_call() turns such
 * an error into a false result and a log line, which error_logged() searches for. TearDown undoes
 * the installation, since the mission and the player controller are held outside the fixture.
 */
#pragma once
// A small mission for the level scripts: a stand-in mission manager installed as the mission, the
// menu's level index, the player's HUD and the ad manager in the sandbox.
#include <string>
#include <vector>

#include "ads_fixture.h"
#include "engine/core/guard.h"
#include "mission/level_table.h"
#include "platform/audio.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/player_controller.h"
#include "store/session.h"

namespace mf::test {

// A stand-in mission manager with the members the level scripts use, under the same names.
class LevelsTestManager : public Component, public session::Mission {
  MF_CLASS(LevelsTestManager)
 public:
  std::vector<Ref<GameObject>> Levels;
  std::vector<int> NoOfEnemies;
  Ref<AudioSource> winsfxf;
  Ref<GameObject> MiniMap, ControlPanel, First10Levels, SavePanel;
  int objectives_closed = 0;

  bool won() const override { return false; }
  int enemies_to_win(int level) const override {
    return entry(NoOfEnemies, "LevelsTestManager.NoOfEnemies", level);
  }
  void start_play() override { ++objectives_closed; }
  AudioSource& win_sound() override { return need(winsfxf, "LevelsTestManager.winsfxf"); }
  // SavePanel leaves the switch and is returned at the end, which gives the function a result on
  // every path.
  GameObject& screen(Screen which) override {
    switch (which) {
      case Screen::MiniMap:
        return need(MiniMap, "LevelsTestManager.MiniMap");
      case Screen::Controls:
        return need(ControlPanel, "LevelsTestManager.ControlPanel");
      case Screen::Hud:
        return need(First10Levels, "LevelsTestManager.First10Levels");
      case Screen::SavePanel:
        break;
    }
    return need(SavePanel, "LevelsTestManager.SavePanel");
  }
  // Two checks in one: entry() rejects an index outside the list and names it, need() rejects an
  // entry that is there but not set.
  GameObject& level_root(int level) override {
    return need(entry(Levels, "LevelsTestManager.Levels", level), "LevelsTestManager.Levels");
  }
  void equip_wave_gun(const char* who) override { throw ConfigError(str(who, ": no wave here")); }
};
inline void LevelsTestManager::describe(ClassBuilder<LevelsTestManager>& c) {
  c.field("Levels", &LevelsTestManager::Levels)
      .field("NoOfEnemies", &LevelsTestManager::NoOfEnemies)
      .field("winsfxf", &LevelsTestManager::winsfxf)
      .field("MiniMap", &LevelsTestManager::MiniMap)
      .field("ControlPanel", &LevelsTestManager::ControlPanel)
      .field("First10Levels", &LevelsTestManager::First10Levels)
      .field("SavePanel", &LevelsTestManager::SavePanel);
}

// Returned by reference so that a test can assign to it: level_count() = 2 selects the third
// level, as indexes start at 0.
inline int& level_count() { return session::levelCount; }

class LevelsTest : public AdsTest {
 public:
  void SetUp() override {
    AdsTest::SetUp();
    registry::add(LevelsTestManager::class_info());
    level_count() = 0;
    EnemyHealth::enemyCount = 0;
    session::wingame = false;
    errors_.clear();
    // The sink captures this, so it has to be removed before the fixture goes away. Each line is
    // copied into a string, because the view is only lent for the call.
    error_sink_ = log::add_sink([this](LogLevel level, std::string_view line) {
      if (level == LogLevel::Error) errors_.emplace_back(line);
    });
  }
  void TearDown() override {
    log::remove_sink(error_sink_);
    session::install_mission(nullptr);
    PlayerController::instance.reset();
    AdsTest::TearDown();
  }

  // The manager with `levels` level roots and its HUD objects, all shown.
  LevelsTestManager& manager(int levels = 20) {
    auto o = GameObject::create("GameManager");
    auto m = o->add_component<LevelsTestManager>();
    session::install_mission(m.get(), m);
    for (int i = 0; i < levels; ++i) m->Levels.push_back(GameObject::create("Level " + std::to_string(i), o));
    m->NoOfEnemies.assign(static_cast<std::size_t>(levels), 5);
    m->winsfxf = GameObject::create("WinSound", o)->add_component<AudioSource>();
    auto clip = std::make_shared<AudioClip>();
    clip->set_name("win");
    // A clip with actual samples, so that the win sound can be found playing right after it is
    // started.
    clip->samples.assign(48000, 0.1f);
    m->winsfxf->clip = Ref<AudioClip>(clip);
    m->MiniMap = GameObject::create("MiniMap", o);
    m->ControlPanel = GameObject::create("ControlPanel", o);
    m->First10Levels = GameObject::create("First10Levels", o);
    m->SavePanel = GameObject::create("SavePanel", o);
    // The one object that starts hidden: the exit zone has to show it.
    m->SavePanel->set_active(false);
    return *m;
  }
  // The player controller (held inert) with its ammunition read-out.
  Ref<GameObject> player_hud() {
    auto o = GameObject::create("FPS Player Controller");
    // Switched off before the component is added, so that the controller never gets to run.
    o->set_active(false);
    auto pc = o->add_component<PlayerController>();
    // Made without a parent, so the inactive player object does not hide it and its own active
    // flag shows what a script did to it.
    pc->ammoDisplay = GameObject::create("AmmoDisplay");
    PlayerController::instance = pc;
    return pc->ammoDisplay;
  }

  // Runs a callback the way the engine does, stopping at a configuration error.
  template <class F>
  bool engine_call(const Component& c, const char* what, F f) {
    return engine::guarded(&c, what, f);
  }
  bool error_logged(const std::string& part) const {
    // Matches part of a line, so a test may quote just the field and index. Lines pile up over the
    // whole test, and an earlier match counts too.
    for (const auto& l : errors_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> errors_;
  int error_sink_ = -1;
};

}  // namespace mf::test
