/*
 * Runs a wave fought from a mounted gun. GunEquipped puts the player's weapon number aside, hides
 * the walking controls and starts the repeating EnemySpawn call, which does two jobs: it starts
 * the cooling of a gun that has fired too much, then adds enemies. The two share no state, so
 * cooling does not hold up the spawning. GunRefill runs over many frames and hands the gun back by
 * clearing Refilling and BulletFired at its end.
 */
#include "levels/enemy_prefab_script.h"

#include "levels/wave_support.h"
#include "platform/kit/firearm.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/time.h"
#include "store/keys.h"

namespace mf {

namespace {
constexpr float kFirstSpawnDelay = 2, kSpawnEvery = 3;
// A wave tops up to three alive, and stops adding once more than this many have come.
constexpr int kAlive = 3, kLastTotal = 17;
constexpr int kLaterPoints = 4;  // later waves use only the first four spawn points
}  // namespace

void EnemyPrefabScript::describe(ClassBuilder<EnemyPrefabScript>& c) {
  c.field("EnemiesPosition", &EnemyPrefabScript::EnemiesPosition)
      .field("EnemiesPrefab", &EnemyPrefabScript::EnemiesPrefab)
      .field("JoystickBtn", &EnemyPrefabScript::JoystickBtn)
      .field("Sprint", &EnemyPrefabScript::Sprint)
      .field("TotalNoOfEnemy", &EnemyPrefabScript::TotalNoOfEnemy)
      .field("SpawnerDelay", &EnemyPrefabScript::SpawnerDelay)
      .field("FirstWave", &EnemyPrefabScript::FirstWave)
      .field("NoOfEnemies", &EnemyPrefabScript::NoOfEnemies)
      .field("WeaponNo", &EnemyPrefabScript::WeaponNo)
      .field("IsRefill", &EnemyPrefabScript::IsRefill)
      .field("Zoom", &EnemyPrefabScript::Zoom)
      .field("NextBtn", &EnemyPrefabScript::NextBtn)
      .field("PreviousBtn", &EnemyPrefabScript::PreviousBtn)
      .field("GunBtn", &EnemyPrefabScript::GunBtn)
      .field("refillText", &EnemyPrefabScript::refillText)
      .field("TimerImage", &EnemyPrefabScript::TimerImage)
      .field("FillImage", &EnemyPrefabScript::FillImage)
      .field("RightFireBtn", &EnemyPrefabScript::RightFireBtn)
      .field("LeftFireBtn", &EnemyPrefabScript::LeftFireBtn)
      .field("duration", &EnemyPrefabScript::duration)
      .field("Refilling", &EnemyPrefabScript::Refilling)
      .field("BulletFired", &EnemyPrefabScript::BulletFired)
      .field("jumpbtn", &EnemyPrefabScript::jumpbtn)
      .field("reloadbtn", &EnemyPrefabScript::reloadbtn)
      .static_field("instance", &EnemyPrefabScript::instance)
      .op("GunEquipped", &EnemyPrefabScript::GunEquipped)
      .op("EnemySpawn", &EnemyPrefabScript::EnemySpawn);
}
MF_REGISTER(EnemyPrefabScript)

void EnemyPrefabScript::awake() {
  try {
    waves::check_lists(EnemiesPosition, kSpawnPoints, EnemiesPrefab, kTemplates);
  } catch (const ConfigError&) {
    // The error is still passed on, but the flag outlives it: EnemySpawn checks it before indexing
    // the lists, so a later call spawns nothing from lists that failed the check.
    misconfigured_ = true;
    throw;
  }
}

void EnemyPrefabScript::start() { instance = self<EnemyPrefabScript>(); }

void EnemyPrefabScript::fixed_update() { waves::refill_carried(); }

void EnemyPrefabScript::GunEquipped() {
  // The player's own weapon must be read before the next line stores the mounted gun over it;
  // otherwise 14 would be the number put aside.
  WeaponNo = PrefsStore::GetInt(keys::CurrentWeapon);
  PrefsStore::SetInt(keys::CurrentWeapon, kMountedGun);
  waves::select_weapon(*this, kMountedGun);
  auto gun = need(WeaponInventory::instance, "WeaponInventory.instance").firearm(kMountedGun);
  need(gun, "the mounted gun (weapon 14)").ammo = waves::kUnlimitedReserve;
  waves::hide(JoystickBtn, "JoystickBtn");
  waves::hide(jumpbtn, "jumpbtn");
  waves::hide(reloadbtn, "reloadbtn");
  waves::hide(Sprint, "Sprint");
  waves::hide(Zoom, "Zoom");
  waves::hide(NextBtn, "NextBtn");
  waves::hide(PreviousBtn, "PreviousBtn");
  waves::hide(GunBtn, "GunBtn");
  invoke_repeating("EnemySpawn", kFirstSpawnDelay, kSpawnEvery);
  // Setting this after the scheduling is early enough, as the first spawn call comes two seconds
  // later.
  FirstWave = true;
}

void EnemyPrefabScript::ShowControls() {
  const std::pair<const Ref<GameObject>*, const char*> controls[] = {
      {&JoystickBtn, "EnemyPrefabScript.JoystickBtn"},
      {&jumpbtn, "EnemyPrefabScript.jumpbtn"},
      {&reloadbtn, "EnemyPrefabScript.reloadbtn"},
      {&Zoom, "EnemyPrefabScript.Zoom"},
      {&NextBtn, "EnemyPrefabScript.NextBtn"},
      {&PreviousBtn, "EnemyPrefabScript.PreviousBtn"},
      {&GunBtn, "EnemyPrefabScript.GunBtn"}};
  for (const auto& [ref, field] : controls) need(*ref, field).set_active(true);
}

// Both counts rise with the spawn itself, and the top-up loop in EnemySpawn relies on that: its
// bound shrinks as it adds.
void EnemyPrefabScript::spawn(int prefab, int point) {
  waves::spawn_at(EnemiesPrefab, prefab, EnemiesPosition, point);
  TotalNoOfEnemy += 1;
  NoOfEnemies += 1;
}

void EnemyPrefabScript::EnemySpawn() {
  // Cooling is only looked at here, so it begins at the first spawn call after the 40th shot.
  // A wave put away with its level (the mission is over) keeps being called but cools nothing:
  // the cooling routine cannot run on an inactive object.
  if (BulletFired >= kOverheatShots && !Refilling && object().active_in_hierarchy()) {
    // Set before the routine starts, so the spawn calls that arrive during a long cooling do not
    // start a second one.
    Refilling = true;
    IsRefill = true;
    need(refillText, "refillText").object().set_active(true);
    need(TimerImage, "TimerImage").object().set_active(true);
    need(FillImage, "FillImage").fillAmount = 1;
    start_routine("GunRefill", GunRefill(duration));
  }
  if (misconfigured_) return;
  if (FirstWave) {
    // One enemy of each template, each at a random point from 0 to 5; two of them may draw the
    // same point.
    for (int i = 0; i < kTemplates; ++i) spawn(i, random::range(0, kSpawnPoints - 1, random::Top::Included));
    FirstWave = false;
    return;
  }
  // The total is tested before a top-up, not within it: at 17 with nobody alive the call still
  // goes on and ends at 19.
  if (TotalNoOfEnemy > kLastTotal || NoOfEnemies > kAlive - 1) return;
  // NoOfEnemies grows inside the loop, so one call does not fill every gap. With none alive it
  // adds two (0 < 3, 1 < 2, then 2 < 1 fails), and the next call adds the third.
  for (int i = 0; i < kAlive - NoOfEnemies; ++i) {
    const int prefab = random::range(0, kTemplates - 1, random::Top::Included);
    const int point = random::range(0, kLaterPoints - 1, random::Top::Included);
    spawn(prefab, point);
  }
}

Routine EnemyPrefabScript::GunRefill(float length) {
  // The clock decides when the cooling ends, while the summed frame times in t only draw the
  // gauge. With a length of 4, one second in, the gauge stands at 3 / 4 = 0.75.
  const double began = time::now();
  float t = length;
  need(RightFireBtn, "RightFireBtn").set_active(false);
  need(LeftFireBtn, "LeftFireBtn").set_active(false);
  Image& fill = need(FillImage, "FillImage");
  while (time::now() - began < double(length)) {
    t -= time::delta();
    fill.fillAmount = length > 0 ? t / length : 0;
    co_await next_frame();
  }
  IsRefill = false;
  need(refillText, "refillText").object().set_active(false);
  need(TimerImage, "TimerImage").object().set_active(false);
  // Fire buttons come back only for manual fire ("Auto" 1); auto-fire keeps them hidden.
  if (PrefsStore::GetInt(keys::Auto) == 1) {
    RightFireBtn->set_active(true);
    LeftFireBtn->set_active(true);
  }
  // Both are reset without a wait between them. With the old shot count left in place, the next
  // spawn call would start the cooling again.
  Refilling = false;
  BulletFired = 0;
}

}  // namespace mf
