/*
 * Ends a mission in two halves joined by a named, delayed call. The player's contact marks the
 * win, stores progress and schedules delayadditionf, which swaps the level for the save panel and
 * stops time. session::wingame is the latch against repeated contacts, and both halves look up
 * what they require before they change the scene.
 */
#include "levels/save_script.h"

#include "ads/all_ads_settings.h"
#include "ads/reward.h"
#include "platform/config_error.h"
#include "platform/kit/player_controller.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "store/keys.h"
#include "store/level_traits.h"
#include "store/session.h"

namespace mf {

// invoke and cancel_invoke name the method by this string, so they must all match.
void SaveScript::describe(ClassBuilder<SaveScript>& c) {
  c.op("delayadditionf", &SaveScript::delayadditionf);
}
MF_REGISTER(SaveScript)

void SaveScript::on_trigger_enter(const Contact& contact) {
  if (!contact.object || !contact.object->compare_tag("Player")) return;
  if (GameObject::find_with_tag("Robot")) return;
  // Set below on the first accepted contact, so walking in again during the 3 s wait does not
  // schedule a second panel.
  if (session::wingame) return;
  // Everything the contact needs is found before anything changes, so bad scene data leaves the
  // mission as it was.
  using Screen = session::Mission::Screen;
  session::Mission& mission = session::need_mission("SaveScript");
  AudioSource& winsfx = mission.win_sound();
  GameObject& minimap = mission.screen(Screen::MiniMap);
  GameObject& controls = mission.screen(Screen::Controls);
  require(PlayerController::instance.alive(), "PlayerController::instance is not set");
  GameObject& ammo = need(PlayerController::instance->ammoDisplay, "PlayerController.ammoDisplay");
  const int level = session::levelCount;

  session::wingame = true;
  winsfx.Play();
  ammo.set_active(false);
  minimap.set_active(false);
  controls.set_active(false);
  if (level_traits(level).campaign) {
    // Level indices start at 0, so the count won is index + 1. The stored value only rises here:
    // finishing index 2 gives 3 and leaves a stored 7 alone.
    const int reached = level + 1;
    if (PrefsStore::GetInt(keys::LevelsWon) < reached) PrefsStore::SetInt(keys::LevelsWon, reached);
  }
  invoke("delayadditionf", 3);
}

void SaveScript::delayadditionf() {
  using Screen = session::Mission::Screen;
  session::Mission& mission = session::need_mission("delayadditionf");
  const int level = session::levelCount;
  GameObject& hud = mission.screen(Screen::Hud);
  GameObject& root = mission.level_root(level);
  GameObject& panel = mission.screen(Screen::SavePanel);
  // Without the main ad manager (the variant may run instead) the panel still opens, advert-free.
  AllAdsSettings* ads = AllAdsSettings::Instance.get();

  hud.set_active(false);
  root.set_active(false);
  panel.set_active(true);
  time::set_scale(0);
  if (ads) {
    ads->ShowRectBannerAd(sdk::AdPosition::BottomLeft);
    ads->ShowInterstitialThenVideoAd();
    ads->LogEvent(ads::level_event_name(level, "_win"));
  }
  cancel_invoke("delayadditionf");
}

}  // namespace mf
