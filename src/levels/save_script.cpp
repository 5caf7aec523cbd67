#include "levels/save_script.h"

#include "ads/all_ads_settings.h"
#include "ads/reward.h"
#include "levels/mission_view.h"
#include "platform/config_error.h"
#include "platform/kit/player_controller.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "store/keys.h"

namespace mf {

void SaveScript::describe(ClassBuilder<SaveScript>& c) {
  c.op("delayadditionf", &SaveScript::delayadditionf);
}
MF_REGISTER(SaveScript)

void SaveScript::on_trigger_enter(const Contact& contact) {
  if (!contact.object || !contact.object->compare_tag("Player")) return;
  if (GameObject::find_with_tag("Robot")) return;
  bool& wingame = levels::MissionView::flag("wingame");
  if (wingame) return;
  // Everything the contact needs is found before anything changes, so bad scene data leaves the
  // mission as it was.
  const auto manager = levels::MissionView::current();
  AudioSource& winsfx = manager.audio("winsfxf");
  GameObject& minimap = manager.object("MiniMap");
  GameObject& controls = manager.object("ControlPanel");
  require(PlayerController::instance.alive(), "PlayerController::instance is not set");
  GameObject& ammo = need(PlayerController::instance->ammoDisplay, "PlayerController.ammoDisplay");
  const int level = levels::level_index();

  wingame = true;
  winsfx.Play();
  ammo.set_active(false);
  minimap.set_active(false);
  controls.set_active(false);
  if (level <= 9) {
    const int reached = level + 1;
    if (PrefsStore::GetInt(keys::LevelsWon) < reached) PrefsStore::SetInt(keys::LevelsWon, reached);
  }
  invoke("delayadditionf", 3);
}

void SaveScript::delayadditionf() {
  const auto manager = levels::MissionView::current();
  const int level = levels::level_index();
  GameObject& hud = manager.object("First10Levels");
  GameObject& root = manager.object_at("Levels", level);
  GameObject& panel = manager.object("SavePanel");
  AllAdsSettings& ads = need(AllAdsSettings::Instance, "AllAdsSettings::Instance");

  hud.set_active(false);
  root.set_active(false);
  panel.set_active(true);
  time::set_scale(0);
  ads.ShowRectBannerAd(sdk::AdPosition::BottomLeft);
  ads.ShowInterstitialThenVideoAd();
  ads.LogEvent(ads::level_event_name(level, "_win"));
  cancel_invoke("delayadditionf");
}

}  // namespace mf
