/*
 * Gives the kit its mission rules through three hook objects, for the player, the fighters and the
 * weapons. They hold no state of their own: they work on the GameManager, the session counters,
 * the level scripts and the stored preferences, and pick their steps by the current level's
 * traits. A death that brings the kill count to the level's total sets GameManager::win; the
 * player's frame step sees the flag and asks for the win, and the win step pays the coins and
 * clears it. install_mission_hooks must run before any hook, since they all reach the manager
 * through g_manager.
 */
#include "mission/mission_hooks.h"

#include <algorithm>

#include "ads/all_ads_settings.h"
#include "ads/reward.h"
#include "combat/melee.h"
#include "combat/pickups.h"
#include "levels/active_enemy_at_a_time.h"
#include "levels/enemy_prefab_script.h"
#include "levels/level10_script.h"
#include "levels/timer_script.h"
#include "mission/game_manager.h"
#include "mission/level_table.h"
#include "platform/animation.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/firearm.h"
#include "platform/kit/hooks.h"
#include "platform/kit/level_fade.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/props.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/log.h"
#include "platform/nav.h"
#include "platform/need.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/time.h"
#include "store/keys.h"
#include "store/level_traits.h"
#include "store/progress.h"
#include "store/session.h"

namespace mf {

namespace {

constexpr int kGrenadePrice = 500;

Ref<GameManager> g_manager;

// Dereferences without a check, so it may be called only after install_mission_hooks has stored a
// manager.
GameManager& manager() { return *g_manager.get(); }
// Looked up anew at each call, so the hooks follow session::levelCount when the level changes.
const LevelTraits& traits() { return level_traits(session::levelCount); }

// A friend stops where it stands: no routines, no path, the idle animation.
void halt_friend(const Ref<GameObject>& f, const char* field) {
  // The friend itself is required, while its brain and agent are optional. The Animator is looked
  // for on the first child only.
  GameObject& o = need(f, field);
  if (auto brain = o.get_component<NpcBrain>()) brain->StopBrainRoutines();
  if (auto agent = o.get_component<NavAgent>()) agent->Stop();
  if (!o.children().empty())
    if (auto anim = o.children().front()->get_component<Animator>()) anim->SetInteger("AnimState", 0);
}

// The weapon the wave script put aside goes back in the store.
int restore_wave_weapon(const char* who) {
  // Returns the weapon number as well as storing it: the win also selects that weapon, while the
  // loss only needs it stored.
  const int w = need_instance(EnemyPrefabScript::instance, who).WeaponNo;
  PrefsStore::SetInt(keys::CurrentWeapon, w);
  return w;
}

void stop_countdown(const char* who) { need_instance(TimerScript::instance, who).timerIsRunning = false; }

class MissionPlayer : public PlayerHooks {
 public:
  void frame_step(PlayerController& pc) override {
    // Asked again on each frame while the flag is set. This is what lets win() return early and
    // finish on a later frame.
    if (manager().win) pc.WinGame();
  }

  void aim_hit(PlayerController& pc, const physics::RaycastHit& hit) override {
    if (!hit.collider || pc.hitPoints <= 1 || pc.stopControls) return;
    // The tag ids are static, so the names are looked up once and not on every aimed frame.
    static const TagId creature = tag_id("Creature"), explosive = tag_id("Explosive"),
                       robot = tag_id("Robot");
    const GameObject& o = hit.collider->object();
    if (!o.compare_tag(creature) && !o.compare_tag(explosive) && !o.compare_tag(robot)) return;
    if (PrefsStore::GetInt(keys::frame::Auto) != 0) return;
    const LevelTraits& t = traits();
    // These two waits hold back automatic fire while the mounted gun refills, and on clock levels
    // until the countdown runs.
    if (t.mountedGunWave && need_instance(EnemyPrefabScript::instance, "auto-fire").IsRefill) return;
    if (t.autoFireOnClock && !need_instance(TimerScript::instance, "auto-fire").timerIsRunning) return;
    // No inventory, or no firearm under the stored weapon number, simply means no shot.
    if (auto inv = WeaponInventory::instance)
      if (auto gun = inv->firearm(PrefsStore::GetInt(keys::frame::CurrentWeapon))) gun->Fire();
  }

  // May run on many frames for one win. The steps above the robots_left return must therefore bear
  // repeating; those below it pay out, and run once because the last line clears the flag.
  void win(PlayerController& pc) override {
    GameManager& gm = manager();
    const LevelTraits& t = traits();
    if (t.friends >= 1) halt_friend(pc.CompanionOne, "CompanionOne");
    if (t.friends >= 2) halt_friend(pc.CompanionTwo, "CompanionTwo");
    if (t.mountedGunWave)
      need(need_instance(EnemyPrefabScript::instance, "WinGame").TimerImage, "EnemyPrefabScript.TimerImage")
          .object()
          .set_active(false);
    // A countdown normally stops at once; on countdownAfterRobots levels it keeps running until no
    // active robot is left.
    if (t.countdown && !t.countdownAfterRobots) stop_countdown("WinGame");
    if (t.briefcaseFlare) {
      if (need_instance(BreifcaseScript::instance, "WinGame").HaveBriefcase) {
        show_widget(pc.Instruction, "Instruction", false);
      } else {
        Text& line = need(pc.Instruction, "Instruction");
        // The text is compared first, so it is not assigned again each frame while the player
        // looks for the gun. The return leaves gm.win set, which brings the code back here until
        // the briefcase is held.
        if (line.text != "Pick the flare gun from the cabin") line.text = "Pick the flare gun from the cabin";
        if (!line.object().active_self()) line.object().set_active(true);
        return;
      }
    }
    static const TagId robot = tag_id("Robot");
    // Any active object tagged Robot postpones the panel and the coins. Creatures do not.
    const bool robots_left = GameObject::any_active_with_tag(robot);
    if (t.countdownAfterRobots && !robots_left) stop_countdown("WinGame");
    if (t.timedWave) show_widget(pc.Instruction, "Instruction", false);
    if (robots_left) return;

    if (pc.levelFade) pc.levelFade->stop_all_routines();
    show(pc.WinPanel, "WinPanel", true);
    time::set_scale(0);
    show(gm.MiniMap, "GameManager.MiniMap", false);
    if (t.mountedGunWave) {
      const int w = restore_wave_weapon("WinGame");
      need(WeaponInventory::instance, "WeaponInventory").SelectWeapon(w);
      // instance is used without a check because restore_wave_weapon has just required it.
      need(EnemyPrefabScript::instance->JoystickBtn, "EnemyPrefabScript.JoystickBtn").set_active(true);
    }
    need(pc.sectorClear, "sectorClear");
    need(pc.oneShotSource, "oneShotSource").PlayOneShot(pc.sectorClear);
    show_widget(pc.crosshair, "crosshair", false);
    show_widget(pc.hitMarker, "hitMarker", false);
    // Everywhere else the win comes with the level's last kill, so its total is the kills; the timed
    // wave is won by surviving, and the survivors it removes were not killed: it pays what was.
    const int total = per_level(gm.NoOfEnemies, "GameManager.NoOfEnemies");
    // With a total of 20 and 14 kills, the timed wave pays for 14, or 2800 coins, and three
    // headshots add 150. The minimum keeps kills beyond the total from being paid.
    const int enemies = t.timedWave ? std::min(session::enemyCount, total) : total;
    pc.coinsCount = enemies * 200;
    pc.headshotCoins = session::headshotCount * 50;
    need(pc.headshotText, "headshotText").text = str("TOTAL HEADSHOTS: ", session::headshotCount);
    need(pc.EnemyText, "EnemyText").text = str("ENEMIES KILLED:  ", enemies);
    need(pc.coinsText, "coinsText").text = str("COIN WON:  ", pc.headshotCoins + pc.coinsCount);
    // Adds this win to the stored balance, so running it twice would pay twice.
    const int balance = pc.coinsCount + PrefsStore::GetInt(keys::TotalCoins) + pc.headshotCoins;
    PrefsStore::SetInt(keys::TotalCoins, balance);
    need(pc.TotalCoins, "TotalCoins").text = str("TOTAL COINS: ", balance);
    // Ends the repeated win steps; left set, the next frame would pay again.
    gm.win = false;
  }

  bool won() override { return manager().win; }

  // The results of these need calls are unused: they are made here so that a missing screen is
  // noticed as the loss starts and not halfway through it.
  void lose_started(PlayerController& pc) override {
    // The kit passes over screens a scene leaves out; a mission has every one.
    need(pc.Label, "Label");
    need(pc.LosePanel, "LosePanel");
    need(pc.crosshair, "crosshair");
    need(pc.hitMarker, "hitMarker");
    need(pc.ammoDisplay, "ammoDisplay");
    need(pc.painOverlay, "painOverlay");
    if (traits().mountedGunWave) {
      restore_wave_weapon("LoseGame");
      need(EnemyPrefabScript::instance->TimerImage, "EnemyPrefabScript.TimerImage")
          .object()
          .set_active(false);
    }
    show(manager().ControlPanel, "GameManager.ControlPanel", false);
  }

  // Unlike the win, a loss stops the countdown whether or not robots remain.
  void lose_waited(PlayerController& pc) override {
    const LevelTraits& t = traits();
    if (t.countdown) stop_countdown("LoseGame");
    if (t.timedWave) show_widget(pc.Instruction, "Instruction", false);
  }

  void lose_panel_shown(PlayerController&) override {
    GameManager& gm = manager();
    show(gm.MiniMap, "GameManager.MiniMap", false);
    show(gm.First10Levels, "GameManager.First10Levels", false);
    // Uses the current level by default; an index outside the list or an unset entry raises a
    // ConfigError naming the field.
    level_object(gm.Levels, "GameManager.Levels").set_active(false);
    if (auto a = AllAdsSettings::Instance) {
      a->ShowRectBannerAd(sdk::AdPosition::BottomLeft);
      a->ShowInterstitialThenVideoAd();
    }
  }

  void lose_finished(PlayerController&) override {
    if (auto a = AllAdsSettings::Instance) a->LogEvent(ads::level_event_name(session::levelCount, "_lose"));
  }

  void reset_counts() override { progress::reset_kill_counts(); }
};

class MissionFighters : public FighterHooks {
 public:
  // The order matters: the wave counts and the activator are brought up to date before the total
  // is compared, so the last death still passes through them.
  void died(EnemyHealth& enemy, const DamageInfo&) override {
    GameManager& gm = manager();
    if (!gm.deathaudiosf.empty()) {
      // The upper bound is excluded, so four sounds give a pick from 0 to 3. The check for an
      // empty list keeps the range from being empty.
      const int pick = random::range(0, int(gm.deathaudiosf.size()), random::Top::Excluded);
      need(entry(gm.deathaudiosf, "GameManager.deathaudiosf", pick), "GameManager.deathaudiosf").Play();
    }
    const GameObject& o = enemy.object();
    const bool creature = o.compare_tag("Creature");
    // Creatures without contact damage have no DamageScript to calm.
    if (creature && DamageScript::instance) DamageScript::instance->triggered = false;
    const LevelTraits& t = traits();
    if (t.mountedGunWave) need_instance(EnemyPrefabScript::instance, "the death step").NoOfEnemies -= 1;
    // The timed wave tops up to its count of living enemies, so each death makes room for another.
    if (t.timedWave) need_instance(Level10Script::instance, "the death step").NoOfEnemies -= 1;
    // The one-at-a-time activator shows the next enemy; a scene without one lets all in at once.
    if ((creature || o.compare_tag("Robot")) && ActiveEnemyAtATime::instance) {
      // The counter goes up before the call, so the activator runs with this death included.
      // Enemies with neither tag do not advance it.
      ActiveEnemyAtATime::counterenemf += 1;
      ActiveEnemyAtATime::instance->activeOneEnemyAtATime();
    }
    // The count is only read here, so the kill must already be in session::enemyCount when this
    // runs. On a total of 10 the tenth death sets the win, and it does so even without a
    // PlayerController to slow the time.
    if (per_level(gm.NoOfEnemies, "GameManager.NoOfEnemies") == session::enemyCount) {
      if (auto pc = PlayerController::instance) pc->SlowMotion(enemy.slowMotionTime);
      gm.win = true;
    }
  }

  bool hold() override { return manager().win; }
  bool ceasefire() override { return manager().briefing(); }
};

class MissionWeapons : public WeaponHooks {
 public:
  // On the mounted-gun wave every shot heats the gun.
  void shot_fired(FirearmComponent&) override {
    if (!traits().mountedGunWave) return;
    if (auto wave = EnemyPrefabScript::instance) wave->BulletFired += 1;
  }

  // Both paths return true; the trait only decides whether the purchase panel opens. Time stands
  // still from here until something restores the scale, as purchase_grenade does.
  bool grenade_empty(WeaponInventory& inv) override {
    if (!traits().grenadeOffer) return true;
    time::set_scale(0);
    need(inv.grenadePanel, "grenadePanel").set_active(true);
    return true;
  }

  // The stored "Grenade" count carries grenades between missions; the grenade weapon's own
  // ammunition follows it at each throw.
  void grenade_thrown(WeaponInventory& inv) override {
    // With 3 stored, 2 is written back and the weapon is set to 3, so after the throw both stand
    // at 2.
    const int left = PrefsStore::GetInt(keys::Grenade) - 1;
    PrefsStore::SetInt(keys::Grenade, left);
    // The throw that follows uses one of these.
    need(inv.grenadeWeapon, "grenadeWeapon").ammo = left + 1;
  }

  void purchase_grenade(WeaponInventory& inv) override {
    const int coins = PrefsStore::GetInt(keys::TotalCoins);
    // The early return leaves the panel open and time stopped, and changes neither coins nor
    // grenades.
    if (coins < kGrenadePrice) {
      too_few_coins(kGrenadePrice);
      return;
    }
    PrefsStore::SetInt(keys::Grenade, 1);
    need(inv.grenadeWeapon, "grenadeWeapon").ammo += 1;
    PrefsStore::SetInt(keys::TotalCoins, coins - kGrenadePrice);
    need(inv.grenadePanel, "grenadePanel").set_active(false);
    // Undoes the stop made by grenade_empty when it opened the panel.
    time::set_scale(1);
  }
};

// File-scope objects, because the kit is given their addresses and they have to outlive the call
// that installs them.
MissionPlayer g_player;
MissionFighters g_fighters;
MissionWeapons g_weapons;

}  // namespace

void install_mission_hooks(const Ref<GameManager>& manager) {
  // Stored before the hooks are installed, so that none can run while g_manager is still empty.
  g_manager = manager;
  kit::install_hooks(&g_player, &g_fighters, &g_weapons, manager);
}

}  // namespace mf
