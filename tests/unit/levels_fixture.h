#pragma once
// A small mission for the level scripts: a stand-in mission manager read by its registered names
// (as the scripts read the real one), the menu's level index, the player's HUD and the ad manager in
// the sandbox.
#include <string>
#include <vector>

#include "ads_fixture.h"
#include "engine/core/guard.h"
#include "levels/mission_view.h"
#include "platform/audio.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/player_controller.h"

namespace mf::test {

// Carries the members of the mission manager the level scripts use, under the same names.
class LevelsTestManager : public Component {
  MF_CLASS(LevelsTestManager)
 public:
  static inline Ref<LevelsTestManager> instance;
  static inline bool wingame = false;
  std::vector<Ref<GameObject>> Levels;
  std::vector<int> NoOfEnemies;
  Ref<AudioSource> winsfxf;
  Ref<GameObject> MiniMap, ControlPanel, First10Levels, SavePanel;
};
inline void LevelsTestManager::describe(ClassBuilder<LevelsTestManager>& c) {
  c.static_field("instance", &LevelsTestManager::instance)
      .static_field("wingame", &LevelsTestManager::wingame)
      .field("Levels", &LevelsTestManager::Levels)
      .field("NoOfEnemies", &LevelsTestManager::NoOfEnemies)
      .field("winsfxf", &LevelsTestManager::winsfxf)
      .field("MiniMap", &LevelsTestManager::MiniMap)
      .field("ControlPanel", &LevelsTestManager::ControlPanel)
      .field("First10Levels", &LevelsTestManager::First10Levels)
      .field("SavePanel", &LevelsTestManager::SavePanel);
}

// MainScript::levelCount as the registry holds it; a stand-in static when the menu is not built in.
inline int& level_count() {
  const ClassInfo* menu = registry::find("MainScript");
  if (!menu) {
    static int stand_in = 0;
    static ClassInfo info = [] {
      ClassInfo i;
      i.name = "MainScript";
      i.record.name = "MainScript";
      i.statics.push_back({"levelCount", type_of<int>(), &stand_in});
      return i;
    }();
    registry::add(info);
    menu = &info;
  }
  return *static_cast<int*>(menu->static_field("levelCount")->address);
}

class LevelsTest : public AdsTest {
 public:
  void SetUp() override {
    AdsTest::SetUp();
    registry::add(LevelsTestManager::class_info());
    levels::MissionView::use_class("LevelsTestManager");
    level_count() = 0;
    EnemyHealth::enemyCount = 0;
    LevelsTestManager::wingame = false;
    errors_.clear();
    error_sink_ = log::add_sink([this](LogLevel level, std::string_view line) {
      if (level == LogLevel::Error) errors_.emplace_back(line);
    });
  }
  void TearDown() override {
    log::remove_sink(error_sink_);
    LevelsTestManager::instance.reset();
    PlayerController::instance.reset();
    levels::MissionView::use_class("GameManager");
    AdsTest::TearDown();
  }

  // The manager with `levels` level roots and its HUD objects, all shown.
  LevelsTestManager& manager(int levels = 20) {
    auto o = GameObject::create("GameManager");
    auto m = o->add_component<LevelsTestManager>();
    LevelsTestManager::instance = m;
    for (int i = 0; i < levels; ++i) m->Levels.push_back(GameObject::create("Level " + std::to_string(i), o));
    m->NoOfEnemies.assign(static_cast<std::size_t>(levels), 5);
    m->winsfxf = GameObject::create("WinSound", o)->add_component<AudioSource>();
    auto clip = std::make_shared<AudioClip>();
    clip->set_name("win");
    clip->samples.assign(48000, 0.1f);
    m->winsfxf->clip = Ref<AudioClip>(clip);
    m->MiniMap = GameObject::create("MiniMap", o);
    m->ControlPanel = GameObject::create("ControlPanel", o);
    m->First10Levels = GameObject::create("First10Levels", o);
    m->SavePanel = GameObject::create("SavePanel", o);
    m->SavePanel->set_active(false);
    return *m;
  }
  // The player controller (held inert) with its ammunition read-out.
  Ref<GameObject> player_hud() {
    auto o = GameObject::create("FPS Player Controller");
    o->set_active(false);
    auto pc = o->add_component<PlayerController>();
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
    for (const auto& l : errors_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> errors_;
  int error_sink_ = -1;
};

}  // namespace mf::test
