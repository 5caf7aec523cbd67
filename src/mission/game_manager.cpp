/*
 * Runs one mission in the shared scene. The awake step registers the manager with the session and
 * the hooks, start dresses the scene for session::levelCount and places the player and friends,
 * and Objectives ends the briefing and opens the fight. From then on update polls the pause key
 * and redraws the HUD from the player, the kill count and the stored preferences. Pause and
 * resume, like Settings and cross, are pairs: what one hides or freezes the other must restore,
 * including the global time scale. NextLevel, RestartLevel and MainMenu lead out of the mission.
 */
#include "mission/game_manager.h"

#include <cmath>

#include "ads/all_ads_settings.h"
#include "ads/reward.h"
#include "combat/npc_attack.h"
#include "levels/enemy_prefab_script.h"
#include "levels/levels_wise_objects_activation.h"
#include "levels/timer_script.h"
#include "mission/level_table.h"
#include "mission/mission_hooks.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/firearm.h"
#include "platform/kit/minimap.h"
#include "platform/kit/npc_brain.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/nav.h"
#include "platform/need.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "store/keys.h"
#include "store/level_traits.h"
#include "store/progress.h"

namespace mf {

namespace {

constexpr const char* kMenuScene = "Main";
// Seconds between mission start, which hides the banners, and showbannergp(), which shows the top
// one.
constexpr float kBannerDelay = 0.75f;
constexpr const char* kSaveHint = "SAVE PROGRESS opens the next level in the level picker.";

// Gives callers a reference they can use without a null test. The error carries the caller's name,
// so the message tells which step lacked the controller.
PlayerController& player(const char* who) {
  if (!PlayerController::instance.is_set())
    throw ConfigError(str(who, " needs the PlayerController, and there is none"));
  return *PlayerController::instance.get();
}

// May be null: a mission has to run without ads, so callers test the pointer before each use.
AllAdsSettings* ad_manager() { return AllAdsSettings::Instance.get(); }

template <class T>
void enable_all(GameObject& o) {
  // An object may carry several components of one type, and all of them are switched on; with
  // none, nothing happens.
  for (const auto& c : o.get_components<T>()) c->set_enabled(true);
}

void set_number(const Ref<Text>& t, const char* field, int value, int& shown) {
  // Building a string and setting a label for every number on every frame would be waste, so the
  // last value shown is remembered. The caches start at values the HUD should not meet, which
  // forces the first write. The enemy count starts at -1000000 rather than -1, since kills beyond
  // the target can take the remaining number below zero.
  if (value == shown) return;
  need(t, field).text = std::to_string(value);
  shown = value;
}

void play_once(const Ref<AudioSource>& source, const Ref<AudioClip>& clip, const char* clip_field,
               float volume = 1) {
  // The clip is checked first, under its own field name, so an unset clip is reported as such and
  // not as a missing source.
  need(clip, clip_field);
  need(source, "sound").PlayOneShot(clip, volume);
}

}  // namespace

// The strings are the names by which the methods and fields are known outside C++ code. The start
// step calls invoke with "showbannergp", so that string has to match its entry here.
void GameManager::describe(ClassBuilder<GameManager>& c) {
  c.field("Levels", &GameManager::Levels)
      .field("PlayerPosition", &GameManager::PlayerPosition)
      .field("Friend1Position", &GameManager::Friend1Position)
      .field("Friend2Position", &GameManager::Friend2Position)
      .field("LevelColliders", &GameManager::LevelColliders)
      .field("NoOfEnemies", &GameManager::NoOfEnemies)
      .field("AllSounds", &GameManager::AllSounds)
      .field("AllEnemies", &GameManager::AllEnemies)
      .field("WeaponBtn", &GameManager::WeaponBtn)
      .field("NextBtn", &GameManager::NextBtn)
      .field("PreviousBtn", &GameManager::PreviousBtn)
      .field("WeaponSprite", &GameManager::WeaponSprite)
      .field("Gunprices", &GameManager::Gunprices)
      .field("GunpriceText", &GameManager::GunpriceText)
      .field("LockImg", &GameManager::LockImg)
      .field("Player", &GameManager::Player)
      .field("Friend1", &GameManager::Friend1)
      .field("Friend2", &GameManager::Friend2)
      .field("win", &GameManager::win)
      .field("lose", &GameManager::lose)
      .field("autofiref", &GameManager::autofiref)
      .field("AutoRun", &GameManager::AutoRun)
      .field("IsAuto", &GameManager::IsAuto)
      .field("firebuttonRight", &GameManager::firebuttonRight)
      .field("firebuttonLeft", &GameManager::firebuttonLeft)
      .field("Music", &GameManager::Music)
      .field("AutoFireYes", &GameManager::AutoFireYes)
      .field("AutoFireNo", &GameManager::AutoFireNo)
      .field("LoadingPanel", &GameManager::LoadingPanel)
      .field("TotalEnemies", &GameManager::TotalEnemies)
      .field("ObjectivePanel", &GameManager::ObjectivePanel)
      .field("ControlPanel", &GameManager::ControlPanel)
      .field("PausePanel", &GameManager::PausePanel)
      .field("SettingsPanel", &GameManager::SettingsPanel)
      .field("OutOfHealthPanel", &GameManager::OutOfHealthPanel)
      .field("SavePanel", &GameManager::SavePanel)
      .field("GunPanel", &GameManager::GunPanel)
      .field("SavedLine", &GameManager::SavedLine)
      .field("sound", &GameManager::sound)
      .field("background", &GameManager::background)
      .field("start1", &GameManager::start1)
      .field("start2", &GameManager::start2)
      .field("Badges", &GameManager::Badges)
      .field("bonus", &GameManager::bonus)
      .field("TimerBeep", &GameManager::TimerBeep)
      .field("SoundFX", &GameManager::SoundFX)
      .field("GunImage", &GameManager::GunImage)
      .field("HealthKitText", &GameManager::HealthKitText)
      .field("TotalCoinsText", &GameManager::TotalCoinsText)
      .field("LowHealth", &GameManager::LowHealth)
      .field("HealthKitAmount", &GameManager::HealthKitAmount)
      .field("GunNo", &GameManager::GunNo)
      .field("TotalCoins", &GameManager::TotalCoins)
      .field("TotalCoinsGuns", &GameManager::TotalCoinsGuns)
      .field("deathaudiosf", &GameManager::deathaudiosf)
      .field("First10Levels", &GameManager::First10Levels)
      .field("Level1To6", &GameManager::Level1To6)
      .field("Level8to10", &GameManager::Level8to10)
      .field("ObjectivesText", &GameManager::ObjectivesText)
      .field("ObjectiveTextHolder", &GameManager::ObjectiveTextHolder)
      .field("MiniMap", &GameManager::MiniMap)
      .field("SafePanelWeaponBtn", &GameManager::SafePanelWeaponBtn)
      .field("SafePanelNextBtn", &GameManager::SafePanelNextBtn)
      .field("SafePanelPreviousBtn", &GameManager::SafePanelPreviousBtn)
      .field("SafePanelGunpriceText", &GameManager::SafePanelGunpriceText)
      .field("SafePanelLockImg", &GameManager::SafePanelLockImg)
      .field("getNowbtn", &GameManager::getNowbtn)
      .field("Equipped", &GameManager::Equipped)
      .field("Equip", &GameManager::Equip)
      .field("HealthKitBtn", &GameManager::HealthKitBtn)
      .field("firstlevelcutsceneobj", &GameManager::firstlevelcutsceneobj)
      .field("showhealthpercentile", &GameManager::showhealthpercentile)
      .field("healthpanelscifi", &GameManager::healthpanelscifi)
      .field("winsfxf", &GameManager::winsfxf)
      .field("TotalGold", &GameManager::TotalGold)
      .field("msgshowhealthpopup", &GameManager::msgshowhealthpopup)
      .field("showlevelnumber", &GameManager::showlevelnumber)
      .field("control_panel", &GameManager::control_panel)
      .static_field("instance", &GameManager::instance)
      .static_field("showwinadsoncecontrol", &GameManager::showwinadsoncecontrol)
      .static_field("wingame", &GameManager::wingame)
      .op("AutoToggleCheck", &GameManager::AutoToggleCheck)
      .op("Level", &GameManager::Level)
      .op("setComponentsTrue", &GameManager::setComponentsTrue)
      .op("Objectives", &GameManager::Objectives)
      .op("showbannergp", &GameManager::showbannergp)
      .op("gunselectionanalyticsf", &GameManager::gunselectionanalyticsf)
      .op("mute_check", &GameManager::mute_check)
      .op("Pause", &GameManager::Pause)
      .op("resume", &GameManager::resume)
      .op("Settings", &GameManager::Settings)
      .op("cross", &GameManager::cross)
      .op("Okay", &GameManager::Okay)
      .op("NextLevel", &GameManager::NextLevel)
      .op("SaveProgress", &GameManager::SaveProgress)
      .op("RestartLevel", &GameManager::RestartLevel)
      .op("MainMenu", &GameManager::MainMenu)
      .op("gameiconInGame", &GameManager::gameiconInGame)
      .routine("StartAudio", &GameManager::StartAudio);
  // The armoury, health and settings methods are registered by their own functions; without these
  // two calls their names would be unknown.
  describe_field_shop(c);
  describe_settings(c);
}
MF_REGISTER(GameManager)

// ---------------------------------------------------------------- mission start

void GameManager::awake() {
  // Done in awake rather than start, so that level scripts can already ask for the mission when
  // their own start runs.
  session::install_mission(this, self<GameManager>());
  install_mission_hooks(self<GameManager>());
  // Looked up once, since update() tests the key every frame.
  pause_key_ = input::id("Escape");
}

int GameManager::enemies_to_win(int level) const {
  return entry(NoOfEnemies, "GameManager.NoOfEnemies", level);
}

AudioSource& GameManager::win_sound() { return need(winsfxf, "GameManager.winsfxf"); }

GameObject& GameManager::screen(Screen which) {
  switch (which) {
    case Screen::MiniMap:
      return need(MiniMap, "GameManager.MiniMap");
    case Screen::Controls:
      return need(ControlPanel, "GameManager.ControlPanel");
    case Screen::Hud:
      return need(First10Levels, "GameManager.First10Levels");
    case Screen::SavePanel:
      // Leaves the switch for the return below it, which also gives the function a result on every
      // path.
      break;
  }
  return need(SavePanel, "GameManager.SavePanel");
}

void GameManager::equip_wave_gun(const char* who) {
  // Checked with the caller's name in the message, because the call below goes straight through
  // the instance.
  require(EnemyPrefabScript::instance.alive(),
          str(who, ": no EnemyPrefabScript instance to equip the mounted gun"));
  EnemyPrefabScript::instance->GunEquipped();
}

// Takes the level as an argument, so a caller can ask for a root other than the current level's.
GameObject& GameManager::level_root(int level) { return level_object(Levels, "GameManager.Levels", level); }

void GameManager::start() {
  const int lc = session::levelCount;
  // levelCount counts from zero, so level 0 is shown to the player as 1.
  NEED(showlevelnumber).text = str("Level : ", lc + 1);
  // This flag and showwinadsoncecontrol live in the session, not in this object, so the values of
  // the last mission would remain if they were not cleared here.
  wingame = false;
  player("mission start").hitPoints = 100;
  AutoToggleCheck();
  instance = self<GameManager>();
  showwinadsoncecontrol = false;
  // The scale is global and the panels freeze it at 0, so a mission must not rely on finding it at
  // 1.
  time::set_scale(1);
  const LevelTraits& t = level_traits(lc);
  if (!t.opening) {
    need(NEED(MiniMap).get_component<CanvasGroup>(), "MiniMap's CanvasGroup").alpha = 1;
    SHOW(firstlevelcutsceneobj, false);
  } else {
    SHOW(firstlevelcutsceneobj, true);
    // The opening is watched whole: the briefing and the HUD come with the fight at its end.
    SHOW(ObjectivePanel, false);
    // Undone by Objectives(), which shows the same widgets again when the opening ends.
    show_opening_hud(false);
  }
  // Kept leaves both scenery groups as the scene has them. Any other value shows at most one:
  // Level1To6 turns the first on and the second off.
  if (t.scenery != Scenery::Kept) {
    SHOW(Level1To6, t.scenery == Scenery::Level1To6);
    SHOW(Level8to10, t.scenery == Scenery::Level8to10);
  }
  // Stays hidden through the briefing; Objectives() brings it up.
  SHOW(ControlPanel, false);
  Level();
  AudioSource& music = NEED(background);
  music.Play();
  // Music plays half a unit below its setting: 0.8 gives a volume of 0.3, and 0.5 or less gives
  // silence. The slider below gets the full setting, not this reduced volume.
  music.set_volume(std::clamp(PrefsStore::GetFloat(keys::Music) - 0.5f, 0.0f, 1.0f));
  // Set without notifying, so that filling in the slider does not count as the player moving it.
  NEED(Music).set_value_without_notify(PrefsStore::GetFloat(keys::Music));
  // The browser starts at gun 0 by default, which has no gun before it.
  need(NEED(PreviousBtn).get_component<Button>(), "PreviousBtn's Button").interactable = false;
  const float fx = PrefsStore::GetFloat(keys::SoundFX);
  for (std::size_t i = 0; i < AllSounds.size(); ++i)
    need(entry(AllSounds, "AllSounds", int(i)), "AllSounds").set_volume(fx);
  NEED(SoundFX).set_value_without_notify(fx);
  // Comes after both volumes are applied; it decides only whether anything is heard at all.
  mute_check();
  if (auto* a = ad_manager()) {
    // Clears banners still up from the previous screen before the delayed one is requested.
    a->HideBannerAd();
    a->HideRectBannerAd();
  }
  invoke("showbannergp", kBannerDelay);
  gunselectionanalyticsf();
  // The level's end keeps the progress only in the campaign; past it the line asks for SAVE PROGRESS.
  Text& saved = NEED(SavedLine);
  // The scene's own text must be kept before the hint can replace it, because SaveProgress() puts
  // it back.
  saved_line_ = saved.text;
  // Outside the campaign with levelCount 12, a stored LevelsWon of 12 shows the hint, while 13
  // means this level is already saved and keeps the scene's text.
  if (!t.campaign && PrefsStore::GetInt(keys::LevelsWon) <= lc) saved.text = kSaveHint;
  arm_field_shop();
}

void GameManager::AutoToggleCheck() {
  // A stored 0 means automatic fire: the fire buttons are hidden and the toggle is on. A 1 is the
  // reverse, and other values leave the controls untouched.
  const int v = PrefsStore::GetInt(keys::Auto);
  if (v != 0 && v != 1) return;
  SHOW(firebuttonRight, v == 1);
  SHOW(firebuttonLeft, v == 1);
  NEED(autofiref).set_is_on_without_notify(v == 0);
}

void GameManager::Level() {
  const LevelTraits& t = level_traits(session::levelCount);
  level_object(Levels, "Levels").set_active(true);
  GameObject& p = NEED(Player);
  GameObject& f1 = NEED(Friend1);
  GameObject& f2 = NEED(Friend2);
  // A negative count leaves the three figures as the scene has them. Otherwise the count is
  // cumulative: 1 shows Friend1 only, 2 shows both.
  if (t.friends >= 0) {
    p.set_active(true);
    f1.set_active(t.friends >= 1);
    f2.set_active(t.friends >= 2);
  }
  GameObject& pm = level_object(PlayerPosition, "PlayerPosition");
  GameObject& f1m = level_object(Friend1Position, "Friend1Position");
  GameObject& f2m = level_object(Friend2Position, "Friend2Position");
  pm.set_active(true);
  f1m.set_active(true);
  f2m.set_active(true);
  const auto place = [](GameObject& o, GameObject& marker) {
    o.transform().set_position(marker.transform().position());
    o.transform().set_rotation(marker.transform().rotation());
  };
  // All three are moved, even a friend that is inactive in this level.
  place(p, pm);
  place(f1, f1m);
  place(f2, f2m);
  // Last, so that navigation and the friends' brains start from the new positions and not from
  // where the scene had them.
  setComponentsTrue();
}

void GameManager::setComponentsTrue() {
  GameObject* friends[] = {&NEED(Friend1), &NEED(Friend2)};
  // A separate pass, so both agents are enabled before either brain, which may want to move its
  // friend, is switched on.
  for (GameObject* f : friends)
    if (auto agent = f->get_component<NavAgent>()) agent->set_enabled(true);
  for (GameObject* f : friends) {
    // Each component is optional: a friend without one is simply passed over.
    if (auto brain = f->get_component<NpcBrain>()) brain->set_enabled(true);
    if (auto health = f->get_component<EnemyHealth>()) health->set_enabled(true);
    enable_all<NPCAttack>(*f);
    enable_all<MapMarker>(*f);
  }
}

// Hides or shows the HUD pieces as one group, so start() and Objectives() cannot disagree on which
// belong to it. The minimap is not among them; its opacity is set separately.
void GameManager::show_opening_hud(bool on) {
  SHOW(First10Levels, on);
  SHOW(control_panel, on);
  SHOW_W(HealthKitBtn, on);
  PlayerController& pc = player("the opening");
  if (on) {
    pc.showControl();
  } else {
    pc.hideControl();
  }
  show_widget(pc.health, "PlayerController.health", on);
}

bool GameManager::briefing() const {
  // Once the fight has begun this stays false, even if one of the two objects is shown again.
  if (fighting_) return false;
  // Looks at the whole hierarchy, so a panel under a hidden parent counts as closed, and so does
  // an unset reference.
  const auto up = [](const Ref<GameObject>& o) { return o && o->active_in_hierarchy(); };
  return up(ObjectivePanel) || up(firstlevelcutsceneobj);
}

void GameManager::Objectives() {
  const LevelTraits& t = level_traits(session::levelCount);
  // Set before anything is hidden or shown; from here briefing() reports false and the ceasefire
  // is over.
  fighting_ = true;
  if (t.opening) {
    show_opening_hud(true);
    SHOW(firstlevelcutsceneobj, false);
    // For an opening level start() did not raise the opacity, so it is done here.
    need(NEED(MiniMap).get_component<CanvasGroup>(), "MiniMap's CanvasGroup").alpha = 1;
    if (auto objs = LevelsWiseObjectsActivation::instance) objs->lvl1Objects();
  }
  play_once(sound, Badges, "Badges");
  time::set_scale(1);
  SHOW(ObjectivePanel, false);
  SHOW(ControlPanel, true);
  PlayerController& pc = player("Objectives");
  pc.showControl();
  // In a mounted-gun wave RefreshHud() hides this display again on the next frame it finds the
  // carried gun.
  show(pc.ammoDisplay, "PlayerController.ammoDisplay", true);
  start_routine("StartAudio", StartAudio());
  if (t.aimHint) pc.SetInstruction("Aim for the head to give more damage");
}

Routine GameManager::StartAudio() {
  const LevelTraits& t = level_traits(session::levelCount);
  // The order matters when a level has both traits: the mounted-gun wave wins, its cue plays and
  // the countdown is not started.
  if (t.mountedGunWave) {
    play_once(sound, bonus, "bonus");
  } else if (t.countdown) {
    play_once(sound, start1, "start1");
    // The clock starts when the briefing is closed, so reading the objectives costs no time.
    need_instance(TimerScript::instance, "StartAudio").TimerStart();
  } else {
    play_once(sound, start1, "start1", 1.0f);
  }
  co_return;
}

void GameManager::showbannergp() {
  if (auto* a = ad_manager()) a->ShowBannerAd(sdk::AdPosition::Top);
}

void GameManager::gunselectionanalyticsf() {
  auto* a = ad_manager();
  if (!a) return;
  a->LogEvent(ads::level_event_name(session::levelCount, "_start"));
  a->LogEvent(ads::gun_event_name());
}

void GameManager::mute_check() {
  // Only when both settings are exactly 0 is the listener silenced. Music at 0 with effects at 0.3
  // still gives full listener volume, and the sources keep their own levels.
  const bool any = PrefsStore::GetFloat(keys::Music) != 0.0f || PrefsStore::GetFloat(keys::SoundFX) != 0.0f;
  audio::set_listener_volume(any ? 1.0f : 0.0f);
}

// ---------------------------------------------------------------- HUD

void GameManager::update() {
  report_once(hud_failed_, [this] {
    // Escape pauses the fight; on a panel it is that panel's back button (or nothing).
    const PlayerController* pc = PlayerController::instance.get();
    // The scale test matters because several panels freeze time; without it Escape could open the
    // pause screen over a mission already standing still.
    const bool playing = pc && !pc->dead() && !pc->stopControls && time::scale() > 0;
    if (input::pressed(pause_key_) && !ui::panel_up() && playing) Pause();
    RefreshHud();
  });
}

void GameManager::RefreshHud() {
  const int lc = session::levelCount;
  const int coins = PrefsStore::GetInt(keys::frame::TotalCoins);
  // The label is refreshed only while the offer is visible. Its cache is separate from
  // shown_coins_, so a change made while it was hidden is caught up when it appears.
  if (healthpanelscifi && healthpanelscifi->active_in_hierarchy())
    set_number(TotalGold, "TotalGold", coins, shown_gold_);
  PlayerController& pc = player("the HUD");
  const float hp = pc.hitPoints;
  // Halves go to the even neighbour: 4.5 reads as 4 and 5.5 as 6.
  const float rounded = std::nearbyint(hp);  // the default rounding mode: halves to even
  // A killing blow takes the hit points below zero: the HUD reads 0, not the last value above it.
  set_number(showhealthpercentile, "showhealthpercentile", int(std::max(0.0f, rounded)), shown_hp_);
  // Shows what is left to kill: with 12 needed and 5 counted deaths it reads 7.
  set_number(TotalEnemies, "TotalEnemies", per_level(NoOfEnemies, "NoOfEnemies") - EnemyHealth::enemyCount,
             shown_enemies_);
  set_number(HealthKitText, "HealthKitText", PrefsStore::GetInt(keys::frame::HealthKit), shown_kits_);
  // One cache serves both labels, so they have to be written together.
  if (coins != shown_coins_) {
    NEED(TotalCoins).text = std::to_string(coins);
    NEED(TotalCoinsGuns).text = TotalCoins->text;
    shown_coins_ = coins;
  }
  if (Image* mark = pc.crosshair.get()) {
    GameObject* cross = &mark->object();
    const bool panel = ui::panel_up();
    // The flag is set only when this code hides the crosshair. One that was already hidden for
    // another reason is therefore not switched on when the panel closes.
    if (panel && cross->active_self()) {
      cross->set_active(false);
      crosshair_held_ = true;
    } else if (!panel && crosshair_held_) {
      cross->set_active(true);
      crosshair_held_ = false;
    }
  }
  // The warning is for the living: once down, "YOU ARE DOWN" says it alone.
  const bool warn = hp < 5 && !pc.dead();
  GameObject& low = NEED(LowHealth).object();
  if (low.active_self() != warn) low.set_active(warn);
  // Both ends are excluded, so 10 and 20 make no offer while 15 does. The scale is set again on
  // every frame in this range, so putting it to 1 elsewhere lasts only until the next refresh
  // unless the hit points leave the range.
  if (hp > 10 && hp < 20) {
    time::set_scale(0);
    GameObject& offer = NEED(healthpanelscifi);
    if (!offer.active_self()) offer.set_active(true);
  }
  if (auto inv = WeaponInventory::instance) {
    // Either the inventory or the gun may be absent, and the ammunition step is then skipped.
    if (auto gun = inv->firearm(PrefsStore::GetInt(keys::frame::CurrentWeapon))) {
      // Renewed every frame, so shooting cannot use this count up. In a mounted-gun wave
      // bulletsLeft is held at 30 as well, and the ammo display is hidden.
      gun->ammo = 1000;
      if (level_traits(lc).mountedGunWave) {
        gun->bulletsLeft = 30;
        show(pc.ammoDisplay, "PlayerController.ammoDisplay", false);
      }
    }
  }
}

// ---------------------------------------------------------------- screens

void GameManager::pause_sounds(bool paused) {
  for (const auto& s : AllSounds) {
    // Empty entries are tolerated here, unlike in start(), which insists on each source when it
    // sets the volumes.
    if (!s) continue;
    if (paused)
      s->Pause();
    else
      s->UnPause();
  }
  if (paused)
    NEED(background).Pause();
  else
    NEED(background).UnPause();
}

void GameManager::set_current_level_root(bool active) { level_object(Levels, "Levels").set_active(active); }

void GameManager::Pause() {
  SHOW(control_panel, false);
  SHOW(PausePanel, true);
  SHOW(MiniMap, false);
  pause_sounds(true);
  player("Pause").hideControl();
  // Stops the fight for as long as the panel is up; resume() is its counterpart and must restore
  // the same objects.
  time::set_scale(0);
  SHOW(First10Levels, false);
  // Requested last, when the sounds, controls and time have already been stopped.
  if (auto* a = ad_manager()) {
    a->ShowRectBannerAd(sdk::AdPosition::BottomLeft);
    a->ShowInterstitialThenVideoAd();
  }
}

void GameManager::resume() {
  SHOW(control_panel, true);
  SHOW(PausePanel, false);
  SHOW(MiniMap, true);
  SHOW(First10Levels, true);
  time::set_scale(1);
  // Continues the paused sources from where they stood, the background music included.
  pause_sounds(false);
  player("resume").showControl();
  if (auto* a = ad_manager()) a->HideRectBannerAd();
}

void GameManager::fill_settings() {
  // Refilled at each opening, because the stored values may have changed since start(). No
  // notification is sent, so nothing is written back.
  NEED(Music).set_value_without_notify(PrefsStore::GetFloat(keys::Music));
  NEED(SoundFX).set_value_without_notify(PrefsStore::GetFloat(keys::SoundFX));
  const int v = PrefsStore::GetInt(keys::Auto);
  // Same convention as AutoToggleCheck(): 0 marks automatic fire as chosen, 1 marks it as not
  // chosen.
  if (v == 0 || v == 1) {
    SHOW(AutoFireYes, v == 0);
    SHOW(AutoFireNo, v == 1);
  }
}

void GameManager::Settings() {
  SHOW(control_panel, false);
  SHOW(SettingsPanel, true);
  SHOW(MiniMap, false);
  fill_settings();
  player("Settings").hideControl();
  time::set_scale(0);
  SHOW(First10Levels, false);
  // Goes further than Pause() by switching off the level's root, but leaves the sounds running.
  // Leaving through anything but cross() would keep the level hidden.
  set_current_level_root(false);
  if (auto* a = ad_manager()) {
    a->ShowRectBannerAd(sdk::AdPosition::BottomLeft);
    a->ShowInterstitialAd2();
  }
}

void GameManager::cross() {
  SHOW(control_panel, true);
  SHOW(SettingsPanel, false);
  SHOW(MiniMap, true);
  // The player may have changed the fire mode in the panel, so the fire buttons and the toggle are
  // set again from the store.
  AutoToggleCheck();
  player("cross").showControl();
  SHOW(First10Levels, true);
  set_current_level_root(true);
  time::set_scale(1);
  if (auto* a = ad_manager()) a->HideRectBannerAd();
}

void GameManager::Okay() {
  const int lc = session::levelCount;
  PlayerController& pc = player("Okay");
  show(pc.WinPanel, "PlayerController.WinPanel", false);
  time::set_scale(1);
  GameObject& root = level_object(Levels, "Levels");
  // Tested before front() below, which must not be called on an empty list.
  if (root.children().empty()) throw ConfigError(str("Levels[", lc, "] has no child (the way to its exit)"));
  // The first child is picked by position, so the order of objects under a level's root matters.
  root.children().front()->set_active(true);
  SHOW(MiniMap, true);
  const LevelTraits& t = level_traits(lc);
  // The two traits are independent: a level may need its controls back, its countdown text hidden,
  // both or neither.
  if (t.mountedGunWave) need_instance(EnemyPrefabScript::instance, "Okay").ShowControls();
  if (t.countdownText)
    need(need_instance(TimerScript::instance, "Okay").timeText, "TimerScript.timeText")
        .object()
        .set_active(false);
}

void GameManager::NextLevel() {
  time::set_scale(1);
  SHOW(LoadingPanel, true);
  // After the campaign's last level the menu comes back.
  if (!level_traits(session::levelCount + 1).campaign) {
    if (auto* a = ad_manager()) {
      a->HideRectBannerAd();
      a->HideBannerAd();
    }
    scene::load(kMenuScene);
  } else {
    session::levelCount += 1;
  }
  SHOW(SavePanel, false);
  // Otherwise this mission's kills would count toward the next one.
  progress::reset_kill_counts();
}

void GameManager::SaveProgress() {
  // The panel stays up and says so, and NEXT LEVEL or MAIN MENU leads on: hidden, it left a frozen
  // mission with nothing to press. levelCount stays, or NEXT LEVEL would skip a level.
  Text& line = NEED(SavedLine);
  // The store counts levels won while levelCount starts at zero, so finishing level 11 records 12.
  // That is enough to make the hint test in start() fail for this level from then on.
  progress::raise_levels_won(session::levelCount + 1);
  line.text = saved_line_;
}

void GameManager::RestartLevel() {
  // The end-of-mission and pause screens can leave time at 0, which would outlast the restart.
  time::set_scale(1);
  player("RestartLevel").RestartMap();
}

void GameManager::MainMenu() {
  time::set_scale(1);
  // The banners belong to the mission, so both are taken down before the menu is loaded.
  if (auto* a = ad_manager()) {
    a->HideBannerAd();
    a->HideRectBannerAd();
  }
  SHOW(LoadingPanel, true);
  scene::load(kMenuScene);
}

void GameManager::gameiconInGame(const std::string& address) {
  // The button names an address kept in the settings ("links.store"), or gives one itself.
  const std::string url = settings::has(address) ? settings::text(address) : address;
  // A failure to open is only logged, and the mission carries on.
  if (!device::open_url(url)) log::warn(str("GameManager: gameiconInGame: could not open \"", url, "\""));
}

}  // namespace mf
