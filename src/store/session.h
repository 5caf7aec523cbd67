#pragma once
// The state that crosses scenes and subsystems, kept in one place. The classes that scene data and
// scripts name register these under their own names (MainScript::levelCount, GameManager::wingame,
// LocationDamage::headshotCount), so both spellings reach the same variable, and every game folder
// reaches it by include. Who resets what:
//   levelCount       0 when the menu starts; +1 by NextLevel (up to 9)
//   enemyCount       the kit's EnemyHealth::enemyCount: 0 on NextLevel, RestartMap and a mission
//                    started from the menu
//   headshotCount    the same three (a failed attempt's head-shots are not paid later)
//   wingame, showwinadsoncecontrol   false at every mission start
// Progress itself is "lvlwin" in the store.
#include "platform/audio.h"
#include "platform/kit/enemy_health.h"
#include "platform/object.h"

namespace mf::session {

// 0-based index of the mission the mission scene builds; the player sees levelCount + 1.
inline int levelCount = 0;
// Counted enemy deaths of this attempt (owned by the kit's damage receiver).
inline int& enemyCount = EnemyHealth::enemyCount;
// Killing head-shots of this attempt.
inline int headshotCount = 0;
// The level-end trigger has fired this mission.
inline bool wingame = false;
// The win panel's adverts were shown this mission.
inline bool showwinadsoncecontrol = false;

// The mission manager as the level scripts and mission objects below it see it. The mission
// scene's manager installs itself while it lives; tests install their own.
class Mission {
 public:
  enum class Screen { MiniMap, Controls, Hud, SavePanel };

  virtual ~Mission() = default;
  // Every counted enemy of the level is dead and the win is pending.
  virtual bool won() const = 0;
  // Counted deaths that win level `level`; a ConfigError when the level has no entry.
  virtual int enemies_to_win(int level) const = 0;
  // Closes the objectives panel and starts play.
  virtual void start_play() = 0;
  // The sound of the level-end trigger; a ConfigError when unset.
  virtual AudioSource& win_sound() = 0;
  // A part of the mission screen the level's end switches; a ConfigError when unset.
  virtual GameObject& screen(Screen which) = 0;
  // The root of level `level`; a ConfigError when missing.
  virtual GameObject& level_root(int level) = 0;
  // The mounted gun was taken: the wave script arms it; a ConfigError naming `who` without one.
  virtual void equip_wave_gun(const char* who) = 0;
};

// The installed mission, or nullptr when none is installed or its owner has left the scene.
Mission* mission();
// The installed mission; a ConfigError naming `who` when there is none.
Mission& need_mission(const char* who);
// Installs `m` for as long as `owner` lives (until replaced when there is no owner); nullptr
// removes it.
void install_mission(Mission* m, Ref<Component> owner = {});

}  // namespace mf::session
