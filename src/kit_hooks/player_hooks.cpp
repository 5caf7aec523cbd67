// The game's hook points on the PlayerController: the frame step, the win, death and loss of a
// mission, the aim ray's hit (auto-fire) and the game's own members.
#include <algorithm>

#include "ads/all_ads_settings.h"
#include "ads/reward.h"
#include "combat/location_damage.h"
#include "frontend/main_script.h"
#include "mission/game_manager.h"
#include "mission/level_peers.h"
#include "mission/level_table.h"
#include "platform/animation.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/firearm.h"
#include "platform/kit/level_fade.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/log.h"
#include "platform/nav.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "store/keys.h"
#include "store/progress.h"

namespace mf {

namespace {

// Throws a ConfigError naming the caller when there is no live GameManager. WinGame asks for it
// first, so nothing of the win has been done when it is missing.
GameManager& manager(const char* who) {
  if (!GameManager::instance) throw ConfigError(str(who, " needs the live GameManager, and there is none"));
  return *GameManager::instance;
}

void show(const Ref<GameObject>& o, const char* field, bool on) { need(o, field).set_active(on); }
template <class W>
void show_widget(const Ref<W>& w, const char* field, bool on) {
  need(w, field).object().set_active(on);
}

void show_ref(const Ref<GameObject>& o, const char* field, bool on) { show(o, field, on); }
template <class W>
void show_ref(const Ref<W>& w, const char* field, bool on) {
  show_widget(w, field, on);
}

// A friend stops where it stands: no routines, no path, the idle animation.
void halt_friend(const Ref<GameObject>& f, const char* field) {
  GameObject& o = need(f, field);
  if (auto brain = o.get_component<NpcBrain>()) brain->StopBrainRoutines();
  if (auto agent = o.get_component<NavAgent>()) agent->Stop();
  // The animator is looked for on the first child, not on the friend itself; a friend without
  // children, or without an animator there, keeps the animation it was in.
  if (!o.children().empty())
    if (auto anim = o.children().front()->get_component<Animator>()) anim->SetInteger("AnimState", 0);
}

// Unlike halt_friend this accepts an empty reference, so LoseGame can call it on any level; the
// path and the animation are left alone.
void halt_brains(const Ref<GameObject>& f) {
  if (!f) return;
  if (auto brain = f->get_component<NpcBrain>()) brain->StopBrainRoutines();
}

// The weapon the wave script put aside goes back in the store.
int restore_wave_weapon(const char* who) {
  const int w = peers::wave_weapon.get_int(who);
  PrefsStore::SetInt(keys::CurrentWeapon, w);
  // WinGame also selects this weapon in the inventory; LoseGame ignores the result, so there only
  // the stored number changes back.
  return w;
}

}  // namespace

void PlayerController::describe_game_members(ClassBuilder<PlayerController>& c) {
  c.field("health", &PlayerController::health)
      .field("WinPanel", &PlayerController::WinPanel)
      .field("LosePanel", &PlayerController::LosePanel)
      .field("Label", &PlayerController::Label)
      .field("headshotText", &PlayerController::headshotText)
      .field("EnemyText", &PlayerController::EnemyText)
      .field("coinsText", &PlayerController::coinsText)
      .field("TotalCoins", &PlayerController::TotalCoins)
      .field("coinsCount", &PlayerController::coinsCount)
      .field("headshotCoins", &PlayerController::headshotCoins)
      .field("CompanionOne", &PlayerController::CompanionOne)
      .field("CompanionTwo", &PlayerController::CompanionTwo)
      .field("stopControls", &PlayerController::stopControls);
}

void PlayerController::game_frame_step() {
  // WinGame may return early while the mission still has something to finish. The win flag then
  // stays set, so this call tries again on the next frame.
  if (GameManager::instance && GameManager::instance->win) WinGame();
  if (health) {
    health->maxValue = maxHitPoints;
    health->set_value_without_notify(hitPoints);
  }
}

// Auto-fire: each test rules out a case where the target under the aim must not be shot at, and a
// hit that passes them all fires the weapon whose number is stored. Firing ends at 1 hit point,
// not only at 0.
void PlayerController::aim_hit(const physics::RaycastHit& hit) {
  if (!hit.collider || hitPoints <= 1 || stopControls) return;
  const GameObject& o = hit.collider->object();
  if (!o.compare_tag("Creature") && !o.compare_tag("Explosive") && !o.compare_tag("Robot")) return;
  // Auto-fire is stored as 0 under this key; any other value means that aiming alone does not
  // fire.
  if (PrefsStore::GetInt(keys::frame::Auto) != 0) return;
  const int lc = MainScript::levelCount;
  if (lc == 4 && peers::wave_refilling.get_bool("auto-fire")) return;
  if (lc == 5 && !peers::timer_running.get_bool("auto-fire")) return;
  if (auto inv = WeaponInventory::instance)
    if (auto gun = inv->firearm(PrefsStore::GetInt(keys::frame::CurrentWeapon))) gun->Fire();
}

// Finishes a won mission, in one call or over many frames. The steps down to the robots check can
// run again on each frame, so they must bear repeating; those after it pay the coins and must run
// once per win. Level10Script::end_wave calls this directly, without setting the win flag.
void PlayerController::WinGame() {
  GameManager& gm = manager("WinGame");
  const int lc = MainScript::levelCount;
  if (lc >= 0 && lc <= 19) halt_friend(CompanionOne, "CompanionOne");
  if (lc >= 0 && lc <= 9) halt_friend(CompanionTwo, "CompanionTwo");
  if (lc == 4) peers::wave_timer_image.object("WinGame").set_active(false);
  if (lc == 5) peers::timer_running.set_bool("WinGame", false);
  if (lc == 3) {
    // Without the briefcase the win is put off: the instruction line is shown, and the return
    // below leaves the win flag set for the next frame.
    if (peers::have_briefcase.get_bool("WinGame")) {
      show_widget(Instruction, "Instruction", false);
    } else {
      Text& line = need(Instruction, "Instruction");
      // Compared first because this branch can run on every frame until the briefcase is there;
      // the text is then written only when it differs.
      if (line.text != "Pick the flare gun from the cabin") line.text = "Pick the flare gun from the cabin";
      if (!line.object().active_self()) line.object().set_active(true);
      return;
    }
  }
  static const TagId robot = tag_id("Robot");
  const bool robots_left = GameObject::any_active_with_tag(robot);
  // Index 8 keeps its timer running until the last robot is gone, while 15 and 18 below stop
  // theirs at once.
  if (lc == 8 && !robots_left) peers::timer_running.set_bool("WinGame", false);
  if (lc == 9) show_widget(Instruction, "Instruction", false);
  if (lc == 15 || lc == 18) peers::timer_running.set_bool("WinGame", false);
  if (robots_left) return;

  if (levelFade) levelFade->stop_all_routines();
  show(WinPanel, "WinPanel", true);
  time::set_scale(0);
  show(gm.MiniMap, "GameManager.MiniMap", false);
  if (lc == 4) {
    const int w = restore_wave_weapon("WinGame");
    need(WeaponInventory::instance, "WeaponInventory").SelectWeapon(w);
    peers::wave_controls[0].object("WinGame").set_active(true);
  }
  need(sectorClear, "sectorClear");
  need(oneShotSource, "oneShotSource").PlayOneShot(sectorClear);
  show_widget(crosshair, "crosshair", false);
  show_widget(hitMarker, "hitMarker", false);
  // Everywhere else the win comes with the level's last kill, so its total is the kills; the timed
  // wave is won by surviving, and the survivors it removes were not killed: it pays what was.
  const int total = per_level(gm.NoOfEnemies, "GameManager.NoOfEnemies");
  const int enemies = lc == 9 ? std::min(EnemyHealth::enemyCount, total) : total;
  // Example: 10 enemies and 3 headshots give 2000 + 150, shown as 2150 won, and a stored balance
  // of 500 becomes 2650. On index 9, 7 kills out of a total of 10 pay 1400.
  coinsCount = enemies * 200;
  headshotCoins = LocationDamage::headshotCount * 50;
  need(headshotText, "headshotText").text = str("TOTAL HEADSHOTS: ", LocationDamage::headshotCount);
  need(EnemyText, "EnemyText").text = str("ENEMIES KILLED:  ", enemies);
  need(coinsText, "coinsText").text = str("COIN WON:  ", headshotCoins + coinsCount);
  const int balance = coinsCount + PrefsStore::GetInt(keys::TotalCoins) + headshotCoins;
  PrefsStore::SetInt(keys::TotalCoins, balance);
  need(TotalCoins, "TotalCoins").text = str("TOTAL COINS: ", balance);
  // Clearing the flag ends the calls from game_frame_step; left set, the next frame would pay the
  // coins again.
  gm.win = false;
}

void PlayerController::Die() {
  if (levelFade) levelFade->stop_all_routines();
  StopSlowMotion();
  DeathEffects();
  // A death after the last kill is part of a won mission.
  if (GameManager::instance && GameManager::instance->win) return;
  start_routine("LoseGame", LoseGame());
}

// The loss runs in two halves around a one-second wait: first the controls and the friends are
// stopped and the label is shown, then the lose panel takes the label's place and the game is
// frozen.
Routine PlayerController::LoseGame() {
  // Without a mission (the kit's own scenes) the player's own screens still follow.
  GameManager* gm = GameManager::instance ? GameManager::instance.get() : nullptr;
  // Read once before the wait, so both halves and the logged event speak of the same level even if
  // the count changes meanwhile.
  const int lc = MainScript::levelCount;
  // In a mission every reference must be set; the kit's scenes may leave the screens out.
  const auto screen = [gm](const auto& ref, const char* field, bool on) {
    if (gm || ref) show_ref(ref, field, on);
  };
  // NpcBrain's frame step and aim_hit both watch this flag, so brains stop their routines and
  // auto-fire ends before the lose panel is up.
  stopControls = true;
  halt_brains(CompanionOne);
  halt_brains(CompanionTwo);
  SlowMotion(0.9f);
  if (gm && lc == 4) {
    restore_wave_weapon("LoseGame");
    peers::wave_timer_image.object("LoseGame").set_active(false);
  }
  screen(Label, "Label", true);
  if (gm) show(gm->ControlPanel, "GameManager.ControlPanel", false);
  co_await seconds(1);

  screen(Label, "Label", false);
  if (gm && (lc == 5 || lc == 8 || lc == 15 || lc == 18)) peers::timer_running.set_bool("LoseGame", false);
  if (gm && lc == 9) show_widget(Instruction, "Instruction", false);
  SlowMotion(0.9f);
  screen(LosePanel, "LosePanel", true);
  if (gm) show(gm->MiniMap, "GameManager.MiniMap", false);
  time::set_scale(0);
  if (gm) {
    show(gm->First10Levels, "GameManager.First10Levels", false);
    level_object(gm->Levels, "GameManager.Levels").set_active(false);
  }
  if (auto a = AllAdsSettings::Instance) {
    a->ShowRectBannerAd(sdk::AdPosition::BottomLeft);
    a->ShowInterstitialThenVideoAd();
  }
  screen(crosshair, "crosshair", false);
  screen(hitMarker, "hitMarker", false);
  screen(ammoDisplay, "ammoDisplay", false);
  screen(painOverlay, "painOverlay", false);
  if (auto a = AllAdsSettings::Instance) a->LogEvent(ads::level_event_name(lc, "_lose"));
}

void PlayerController::reset_kill_counts() { progress::reset_kill_counts(); }

}  // namespace mf
