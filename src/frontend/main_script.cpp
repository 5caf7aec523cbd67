/*
 * Drives the main menu: switches its panels, keeps volume sliders, audio sources and stored
 * settings in step, and prepares a mission. start() sets everything up from PrefsStore and
 * publishes instance; update() refreshes the coin labels, watches the back key and keeps reached
 * levels open. LevelSelection records the level and opens the armoury panel, ArrayScript::PlayGame
 * then calls LevelStart, and LoadScene is a separate op that changes the scene. Each advert call
 * first tests for a manager, so the rest of a method runs without one.
 */
#include "frontend/main_script.h"

#include <cmath>

#include "ads/all_ads_settings.h"
#include "frontend/array_script.h"
#include "mission/audio_settings.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/kit/enemy_health.h"
#include "platform/log.h"
#include "platform/need.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "store/keys.h"

namespace mf {

namespace {

constexpr float kOpeningAdsDelay = 0.2f;
constexpr const char* kMissionScene = "Industry";

// Looked up afresh on each use and may be null, so callers test the result.
AllAdsSettings* ad_manager() { return AllAdsSettings::Instance.get(); }

}  // namespace

void MainScript::describe(ClassBuilder<MainScript>& c) {
  c.field("coinPanel", &MainScript::coinPanel)
      .field("MainPanel", &MainScript::MainPanel)
      .field("ExitPanel", &MainScript::ExitPanel)
      .field("StorePanel", &MainScript::StorePanel)
      .field("LevelPanel", &MainScript::LevelPanel)
      .field("LoadingPanel", &MainScript::LoadingPanel)
      .field("RateUsPanel", &MainScript::RateUsPanel)
      .field("SettingsPanel", &MainScript::SettingsPanel)
      .field("background", &MainScript::background)
      .field("AutoFireYes", &MainScript::AutoFireYes)
      .field("AutoFireNo", &MainScript::AutoFireNo)
      .field("Music", &MainScript::Music)
      .field("SoundFX", &MainScript::SoundFX)
      .field("AllSounds", &MainScript::AllSounds)
      .field("allsoundsopen", &MainScript::allsoundsopen)
      .field("allsoundsclose", &MainScript::allsoundsclose)
      .field("progressBar", &MainScript::progressBar)
      .field("PlayerLevel", &MainScript::PlayerLevel)
      .field("TotalCredits", &MainScript::TotalCredits)
      .field("TotalGold", &MainScript::TotalGold)
      .field("TotalGold_store", &MainScript::TotalGold_store)
      .field("TotalGold_coinspack", &MainScript::TotalGold_coinspack)
      .field("Objective", &MainScript::Objective)
      .field("allgunsreloadsounds", &MainScript::allgunsreloadsounds)
      .static_field("levelCount", &MainScript::levelCount)
      .static_field("instance", &MainScript::instance)
      .op("Exit", &MainScript::Exit)
      .op("Yes", &MainScript::Yes)
      .op("No", &MainScript::No)
      .op("back", &MainScript::back)
      .op("RateUs", &MainScript::RateUs)
      .op("Later", &MainScript::Later)
      .op("rateusgame", &MainScript::rateusgame)
      .op("moregames", &MainScript::moregames)
      .op("game_ad", &MainScript::game_ad)
      .op("gameiconInGame", &MainScript::gameiconInGame)
      .op("LevelSelection", &MainScript::LevelSelection)
      .op("LevelStart", &MainScript::LevelStart)
      .op("LoadScene", &MainScript::LoadScene)
      .op("showrewardScore", &MainScript::showrewardScore)
      .op("OpeningAds", &MainScript::OpeningAds)
      .op("Settings", &MainScript::Settings)
      .op("SettingsBack", &MainScript::SettingsBack)
      .op("MusicLow", &MainScript::MusicLow)
      .op("MusicHigh", &MainScript::MusicHigh)
      .op("MusicSlider", &MainScript::MusicSlider)
      .op("SoundLow", &MainScript::SoundLow)
      .op("SoundHigh", &MainScript::SoundHigh)
      .op("SoundSlider", &MainScript::SoundSlider)
      .op("AutoFireSelect", &MainScript::AutoFireSelect)
      .op("AutoFireUnSelect", &MainScript::AutoFireUnSelect)
      .op("mute_check", &MainScript::mute_check)
      .op("PlayMusic", &MainScript::PlayMusic)
      .op("StopMusic", &MainScript::StopMusic);
}
MF_REGISTER(MainScript)

// ---------------------------------------------------------------- start-up and frame

void MainScript::start() {
  instance = self<MainScript>();
  back_key_ = input::id("Escape");
  // Runs once per set of stored preferences: both volumes start at full, and the flag keeps later
  // starts from overwriting the player's choice. It has to come before the volumes are read below.
  if (PrefsStore::GetInt(keys::FirstTime) == 0) {
    PrefsStore::SetFloat(keys::Music, 1.0f);
    PrefsStore::SetFloat(keys::SoundFX, 1.0f);
    PrefsStore::SetInt(keys::FirstTime, 1);
  }
  // The string matches the op registered in describe; keep the two the same when renaming.
  invoke("OpeningAds", kOpeningAdsDelay);
  SHOW(MainPanel, true);
  SHOW(ExitPanel, false);
  SHOW(StorePanel, false);
  SHOW(LevelPanel, false);
  SHOW(LoadingPanel, false);
  SHOW(RateUsPanel, false);
  // levelCount is static and outlives this component, so a level picked earlier has to be cleared.
  levelCount = 0;

  const float music = audio_settings::stored(keys::Music);
  NEED(background).set_volume(music);
  // Set without notifying, since the value has just come from the preferences and the calls bound
  // to the slider need not run for it.
  NEED(Music).set_value_without_notify(music);
  const float fx = audio_settings::stored(keys::SoundFX);
  NEED(AllSounds).set_volume(fx);
  NEED(allsoundsclose).set_volume(fx);
  NEED(allsoundsopen).set_volume(fx);
  NEED(SoundFX).set_value_without_notify(fx);
  mute_check();
  audio_settings::set_all(allgunsreloadsounds, "allgunsreloadsounds", fx);

  // Puts time back to normal speed, whatever scale was in force before the menu started.
  time::set_scale(1);

  const int won = PrefsStore::GetInt(keys::LevelsWon);
  // Ten wins count as 100 percent, so 7 wins show "70 %". The value is rounded first because the
  // cast to an integer below would cut a fraction off.
  const double percent = std::round(static_cast<double>(won) / 10.0 * 100.0);
  NEED(PlayerLevel).text = str(static_cast<long long>(percent), " %");
  // The bar receives the number of wins, not the percentage, and the slider clamps it to its own
  // range.
  NEED(progressBar).set_value_without_notify(static_cast<float>(won));

  if (auto* a = ad_manager()) a->initMainMenuADs();
}

// Called a moment after start(). The banner is requested each time, the full-screen advert only
// while the Splashh key is still 0.
void MainScript::OpeningAds() {
  auto* a = ad_manager();
  if (!a) {
    log::warn("menu: no ad manager; the opening adverts are skipped");
    return;
  }
  a->ShowBannerAd(sdk::AdPosition::Top);
  if (PrefsStore::GetInt(keys::Splashh) == 0) {
    // The key is stored before the advert is requested, so it is not requested again on the next
    // start whatever becomes of this one.
    PrefsStore::SetInt(keys::Splashh, 1);
    a->ShowInterstitialAd2();
  }
}

void MainScript::show_coins() {
  const int coins = PrefsStore::GetInt(keys::TotalCoins);
  // Skips building the text and writing three labels on frames where the total has not changed.
  if (coins == shown_coins_) return;
  const std::string text = std::to_string(coins);
  NEED(TotalGold).text = text;
  NEED(TotalGold_store).text = text;
  NEED(TotalGold_coinspack).text = text;
  shown_coins_ = coins;
}

void MainScript::update() {
  report_once(frame_failed_, [this] {
    show_coins();
    // A negative id means there is no such key, so it is tested before the cast. Repeated presses
    // are harmless because Exit ignores them while its panel is open.
    if (back_key_ >= 0 && input::pressed(static_cast<input::Id>(back_key_))) Exit();
    if (LevelPanel && LevelPanel->active_self()) {
      // Repeated while the level panel is open, so a changed win count shows without reopening it.
      // The limit of 9 confines this to the ten buttons of the first page; StartFromMain handles
      // all twenty. The picker may not have started yet, hence the test.
      if (auto picker = ArrayScript::instance) picker->unlock_up_to(PrefsStore::GetInt(keys::LevelsWon), 9);
    }
  });
}

// ---------------------------------------------------------------- panels

void MainScript::Exit() {
  if (NEED(ExitPanel).active_self()) return;  // asked already: no second advert
  // Must be read before the next line hides the panel; No() uses it to decide what to bring back.
  main_before_exit_ = NEED(MainPanel).active_self();
  SHOW(MainPanel, false);
  SHOW(ExitPanel, true);
  if (auto* a = ad_manager()) {
    a->ShowRectBannerAd(sdk::AdPosition::BottomLeft);
    a->ShowInterstitialThenVideoAd();
  }
}

void MainScript::Yes() { device::quit(); }

void MainScript::No() {
  // Back to the screen the question came over: the main panel only if it was the one showing.
  SHOW(MainPanel, main_before_exit_);
  SHOW(ExitPanel, false);
  // Takes down the rectangular banner that Exit put up.
  if (auto* a = ad_manager()) a->HideRectBannerAd();
}

void MainScript::back() {
  SHOW(MainPanel, true);
  SHOW(StorePanel, false);
}

void MainScript::RateUs() {
  SHOW(MainPanel, true);
  SHOW(RateUsPanel, true);
}

void MainScript::Later() {
  SHOW(RateUsPanel, false);
  SHOW(MainPanel, true);
}

// Looks up an address by name and opens it: "rate_us" reads the setting "store.rate_us" and, if
// that is a market address, "store_web.rate_us" in its place. Each way out ends in a notice, so
// the player's tap is answered even when nothing can be opened.
void MainScript::open_store_setting(std::string_view name) {
  const std::string key = str("store.", name);
  std::string url = settings::text(key);
  // The log names the missing key for whoever maintains the settings, while the player gets a
  // plain sentence.
  if (url.empty()) {
    log::error(str("menu: no address under the setting \"", key, "\""));
    ui::notice("The store cannot be opened: no address is set");
    return;
  }
  // A market address needs a phone's store app; a computer opens the store's web page instead.
  if (url.starts_with("market://")) {
    const std::string web = settings::text(str("store_web.", name));
    if (web.empty()) {
      log::warn(str("menu: no web page under \"store_web.", name, "\" for ", url));
      ui::notice("The store opens on a phone only");
      return;
    }
    url = web;
  }
  if (device::open_url(url))
    ui::notice("The store page opens in your web browser");
  else
    ui::notice("The store page could not be opened");
}

void MainScript::rateusgame() { open_store_setting("rate_us"); }
void MainScript::moregames() { open_store_setting("more_games"); }
void MainScript::game_ad() { open_store_setting("other_game"); }
void MainScript::gameiconInGame(const std::string& urlparam) { device::open_url(urlparam); }

void MainScript::LevelSelection(int levelNo) {
  // The bounds match the twenty buttons of the picker; a rejected number leaves the earlier choice
  // and the panels alone.
  if (levelNo < 0 || levelNo > 19) {
    log::error(str("menu: LevelSelection(", levelNo, "): there are levels 0 to 19 only"));
    return;
  }
  levelCount = levelNo;
  SHOW(StorePanel, true);
  // Brings the locks up to date with what is owned as the armoury panel appears.
  need(ArrayScript::instance, "ArrayScript.instance").LockGuns();
}

// Prepares the mission but does not load it: the loading panel goes up with the objective text,
// and the scene change is left to LoadScene.
void MainScript::LevelStart() {
  SHOW(LevelPanel, false);
  SHOW(LoadingPanel, true);
  NEED(Objective).text = kObjective;
  // These counters are not members of this object, so counts from an earlier mission would carry
  // over unless cleared here.
  EnemyHealth::enemyCount = 0;
  EnemyHealth::playerKills = 0;
  session::headshotCount = 0;
}

void MainScript::LoadScene() { scene::load(kMissionScene); }

void MainScript::showrewardScore() {
  if (auto* a = ad_manager()) a->ShowVideoThenPrimaryRewardedVideo();
}

// ---------------------------------------------------------------- settings panel

void MainScript::Settings() {
  SHOW(MainPanel, false);
  SHOW(SettingsPanel, true);
  // Refreshed from the preferences because the volumes may have been changed since the panel was
  // last open; without notifying, so that opening the panel does not itself count as a slider
  // move.
  NEED(Music).set_value_without_notify(audio_settings::stored(keys::Music));
  NEED(SoundFX).set_value_without_notify(audio_settings::stored(keys::SoundFX));
  audio_settings::show_auto_choice(AutoFireYes, AutoFireNo);
  if (auto* a = ad_manager()) {
    a->ShowRectBannerAd(sdk::AdPosition::BottomLeft);
    a->ShowInterstitialAd2();
  }
}

// The counterpart of Settings: it also takes down the banner shown there. The choices need no
// saving here, since the volume handlers store each change as it happens.
void MainScript::SettingsBack() {
  SHOW(MainPanel, true);
  SHOW(SettingsPanel, false);
  if (auto* a = ad_manager()) a->HideRectBannerAd();
}

// Shared by the two buttons. The slider and the preference both take the volume that step returns,
// not the one asked for, so all three agree.
void MainScript::music_step(float delta) {
  const float v = audio_settings::step(NEED(background), delta);
  NEED(Music).set_value_without_notify(v);
  PrefsStore::SetFloat(keys::Music, v);
}
void MainScript::MusicLow() { music_step(-audio_settings::kStep); }
void MainScript::MusicHigh() { music_step(audio_settings::kStep); }

// Reads the slider itself instead of an argument; that works because Slider::set_value stores the
// new value before it runs the bound calls.
void MainScript::MusicSlider() {
  PrefsStore::SetFloat(keys::Music, NEED(Music).value);
  // Reads the preference back through stored(), the same path start() uses, so the volume heard
  // now matches the one after a restart. The write above therefore has to come first.
  NEED(background).set_volume(audio_settings::stored(keys::Music));
  mute_check();
}

// Each of the three sources steps from its own volume. start() and SoundSlider give them all the
// same level, which keeps the steps together.
void MainScript::sound_step(float delta) {
  Slider& slider = NEED(SoundFX);
  const float all = audio_settings::step(NEED(AllSounds), delta);
  slider.set_value_without_notify(all);
  slider.set_value_without_notify(audio_settings::step(NEED(allsoundsclose), delta));
  // The slider ends up showing this last result, while the preference and the reload sounds below
  // take the one from AllSounds.
  slider.set_value_without_notify(audio_settings::step(NEED(allsoundsopen), delta));
  PrefsStore::SetFloat(keys::SoundFX, all);
  audio_settings::set_all(allgunsreloadsounds, "allgunsreloadsounds", all);
}
void MainScript::SoundLow() { sound_step(-audio_settings::kStep); }
void MainScript::SoundHigh() { sound_step(audio_settings::kStep); }

// Stores the slider's value first, then applies what stored() returns to every effect source,
// including the list of reload sounds.
void MainScript::SoundSlider() {
  PrefsStore::SetFloat(keys::SoundFX, NEED(SoundFX).value);
  const float fx = audio_settings::stored(keys::SoundFX);
  NEED(AllSounds).set_volume(fx);
  NEED(allsoundsclose).set_volume(fx);
  NEED(allsoundsopen).set_volume(fx);
  audio_settings::set_all(allgunsreloadsounds, "allgunsreloadsounds", fx);
  mute_check();
}

// Selecting passes 0 and unselecting passes 1, so the number must not be read as "on".
void MainScript::AutoFireSelect() { audio_settings::choose_auto(AutoFireYes, AutoFireNo, 0); }
void MainScript::AutoFireUnSelect() { audio_settings::choose_auto(AutoFireYes, AutoFireNo, 1); }
void MainScript::mute_check() { audio_settings::mute_check(); }

void MainScript::PlayMusic() {
  AudioSource& music = NEED(background);
  // A track that is already playing is left alone, so calling this twice does not start it over.
  if (!music.isPlaying()) music.Play();
}
void MainScript::StopMusic() { NEED(background).Stop(); }

}  // namespace mf
