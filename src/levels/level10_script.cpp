/*
 * Runs a timed wave with a borrowed gun. Starting the component puts the player's weapon number
 * aside and arms the wave gun; EnemyStart then begins the repeating spawns and TimerStart the
 * clock, each on its own. The frame update counts down the lead-in, then the main time, and calls
 * end_wave once. That clears the field, restores the weapon number and hands the result to the
 * PlayerController as a win or a loss, judged by the kill count.
 */
#include "levels/level10_script.h"

#include <cmath>
#include <cstdio>

#include "levels/wave_support.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/firearm.h"
#include "platform/kit/level_fade.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/time.h"
#include "store/keys.h"

namespace mf {

namespace {

constexpr const char* kLeadInPrefix = "ENEMIES COMING IN:   ";
constexpr const char* kMainPrefix = "TIME LEFT:   ";
constexpr float kFirstSpawnDelay = 10, kSpawnEvery = 2;
constexpr float kWaveGunDamage = 150, kWaveGunForce = 150;

PlayerController& player(const char* who) {
  if (!PlayerController::instance)
    throw ConfigError(str(who, " needs the PlayerController, and there is none"));
  return *PlayerController::instance;
}

// "{0:00}:{1:00}" of whole minutes and whole seconds; written in place, no allocation once the
// text has grown to its size.
void write_clock(Text& text, const char* prefix, float seconds) {
  // Example: 75.4 seconds give 1 whole minute and 15 whole seconds, written as 01:15. Minutes are
  // not wrapped into hours.
  const auto minutes = static_cast<long long>(std::floor(seconds / 60));
  const auto secs = static_cast<long long>(std::floor(std::fmod(seconds, 60.0f)));
  // Room for two signed 64-bit numbers of up to 20 characters, the colon and the end mark, so the
  // text is not cut short.
  char digits[48];
  const int n = std::snprintf(digits, sizeof digits, "%02lld:%02lld", minutes, secs);
  text.text.assign(prefix);
  text.text.append(digits, n > 0 ? size_t(n) : 0);
}

}  // namespace

void Level10Script::describe(ClassBuilder<Level10Script>& c) {
  c.field("EnemiesPosition", &Level10Script::EnemiesPosition)
      .field("EnemiesPrefab", &Level10Script::EnemiesPrefab)
      .field("JoystickBtn", &Level10Script::JoystickBtn)
      .field("Sprint", &Level10Script::Sprint)
      .field("NextBtn", &Level10Script::NextBtn)
      .field("PreviousBtn", &Level10Script::PreviousBtn)
      .field("GunBtn", &Level10Script::GunBtn)
      .field("timeRemaining", &Level10Script::timeRemaining)
      .field("WaveTime", &Level10Script::WaveTime)
      .field("timerIsRunning", &Level10Script::timerIsRunning)
      .field("timeText", &Level10Script::timeText)
      .field("EnemyText", &Level10Script::EnemyText)
      .field("WeaponNo", &Level10Script::WeaponNo)
      .field("FirstWave", &Level10Script::FirstWave)
      .field("NoOfEnemies", &Level10Script::NoOfEnemies)
      .static_field("instance", &Level10Script::instance)
      .op("EnemyStart", &Level10Script::EnemyStart)
      .op("TimerStart", &Level10Script::TimerStart)
      .op("EnemySpawn", &Level10Script::EnemySpawn)
      .op("DisplayTime", &Level10Script::DisplayTime);
}
MF_REGISTER(Level10Script)

void Level10Script::awake() {
  try {
    waves::check_lists(EnemiesPosition, kDrawn, EnemiesPrefab, kDrawn);
  } catch (const ConfigError&) {
    // EnemySpawn reads this flag and stays idle, while the countdown and the end of the wave still
    // work.
    misconfigured_ = true;
    throw;
  }
}

void Level10Script::start() {
  instance = self<Level10Script>();
  PlayerController& pc = player("the timed wave");
  need(pc.ammoDisplay, "PlayerController.ammoDisplay").set_active(false);
  // Read before the wave gun's number is stored further down; end_wave writes this value back.
  WeaponNo = PrefsStore::GetInt(keys::CurrentWeapon);
  waves::select_weapon(*this, kWaveGun);
  waves::hide(JoystickBtn, "JoystickBtn");
  waves::hide(Sprint, "Sprint");
  waves::hide(NextBtn, "NextBtn");
  waves::hide(PreviousBtn, "PreviousBtn");
  waves::hide(GunBtn, "GunBtn");
  timerIsRunning = false;
  need(timeText, "timeText").object().set_active(true);
  need(EnemyText, "EnemyText").object().set_active(false);
  PrefsStore::SetInt(keys::CurrentWeapon, kWaveGun);
  // The firearm is looked up by the number stored just above, so the store must be written first
  // for this to be the wave gun.
  auto gun = need(WeaponInventory::instance, "WeaponInventory.instance")
                 .firearm(PrefsStore::GetInt(keys::CurrentWeapon));
  FirearmComponent& wave_gun = need(gun, "the wave gun (weapon 25)");
  wave_gun.ammo = waves::kUnlimitedReserve;
  wave_gun.damage = kWaveGunDamage;
  wave_gun.force = kWaveGunForce;
}

void Level10Script::EnemyStart() {
  invoke_repeating("EnemySpawn", kFirstSpawnDelay, kSpawnEvery);
  FirstWave = true;
}

void Level10Script::TimerStart() { timerIsRunning = true; }

// Example: 59.3 seconds left become 60.3 and show as 01:00, and 0.4 left shows as 00:01. A last
// step slightly below zero still gives 00:00.
void Level10Script::DisplayTime(float timeToDisplay) {
  // The added second shows the second being counted down, not the one just past.
  write_clock(need(timeText, "timeText"), kMainPrefix, timeToDisplay + 1);
}

void Level10Script::fixed_update() { waves::refill_carried(); }

void Level10Script::update() {
  if (!timerIsRunning) return;
  // The main time does not move until the lead-in is used up; each frame takes its time from one
  // of the two.
  if (WaveTime > 0) {
    WaveTime -= time::delta();
    // The last step can fall below zero, and rounding down would then turn both parts into -1, so
    // the shown value stops at 0.
    write_clock(need(timeText, "timeText"), kLeadInPrefix, std::max(WaveTime, 0.0f));
    return;
  }
  if (timeRemaining > 0) {
    timeRemaining -= time::delta();
    DisplayTime(timeRemaining);
    return;
  }
  timeRemaining = 0;
  // Cleared before the wave is ended, so later frames return at the top and the result is not
  // given twice.
  timerIsRunning = false;
  end_wave();
}

void Level10Script::end_wave() {
  PlayerController& pc = player("the end of the timed wave");
  // The spawning stops and the survivors leave before the win is asked for: the win completes
  // only once no "Robot" is left, and tag queries see only active objects.
  cancel_invoke();
  for (const Ref<GameObject>& robot : GameObject::find_all_with_tag("Robot")) {
    robot->set_active(false);
    destroy(robot);
  }
  // Done ahead of the branch, so the player's weapon number is back in the store after a win and
  // after a loss.
  PrefsStore::SetInt(keys::CurrentWeapon, WeaponNo);
  if (EnemyHealth::enemyCount == 0) {
    // Started on the player, as Die does, so the routine does not belong to this wave component.
    pc.start_routine("LoseGame", pc.LoseGame());
  } else {
    if (pc.levelFade) pc.levelFade->stop_all_routines();
    pc.WinGame();
  }
}

void Level10Script::spawn(int prefab, int point) {
  waves::spawn_at(EnemiesPrefab, prefab, EnemiesPosition, point);
  if (auto gun = FirearmComponent::lastStarted) gun->Fire();
  NoOfEnemies += 1;
}

void Level10Script::EnemySpawn() {
  if (misconfigured_) return;
  if (FirstWave) {
    // The first wave is fixed: template 0 at point 0, up to template 3 at point 3.
    for (int i = 0; i < kDrawn; ++i) spawn(i, i);
    FirstWave = false;
    return;
  }
  if (NoOfEnemies > 3) return;
  // spawn raises NoOfEnemies, so the bound falls while i climbs. With none alive the call adds
  // three (0 <= 4, 1 <= 3, 2 <= 2), and the next call brings the fourth; from four on, the test
  // above returns.
  for (int i = 0; i <= 4 - NoOfEnemies; ++i) {
    const int prefab = random::range(0, kDrawn - 1, random::Top::Included);
    const int point = random::range(0, kDrawn - 1, random::Top::Included);
    spawn(prefab, point);
  }
}

}  // namespace mf
