/*
 * Turns button presses into calls on the ad manager. Handlers that act do so through three small
 * helpers: hide the banner, hide the rectangle banner, show the rectangle banner. The helpers look
 * the manager up on every call, so no state is kept here, and describe publishes the handlers
 * under their names.
 */
#include "ads/hide_show_banner.h"

#include "ads/all_ads_settings.h"
#include "ads/all_ads_settings_xyz.h"

namespace mf {

namespace {
constexpr sdk::AdPosition kRect = sdk::AdPosition::BottomLeft;

// The buttons work the manager the settings chose: the main one, or else the variant.
void hide_banner() {
  // Returning the void call ends the helper, so the variant is reached only when the main
  // manager's instance is null.
  if (auto m = AllAdsSettings::Instance) return m->HideBannerAd();
  need(AllAdsSettingsxyz::Instance, "AllAdsSettings::Instance").HideBannerAd();
}
void hide_rect() {
  if (auto m = AllAdsSettings::Instance) return m->HideRectBannerAd();
  need(AllAdsSettingsxyz::Instance, "AllAdsSettings::Instance").HideRectBannerAd();
}
void show_rect() {
  if (auto m = AllAdsSettings::Instance) return m->ShowRectBannerAd(kRect);
  // The variant takes the position as a plain int, hence the cast.
  need(AllAdsSettingsxyz::Instance, "AllAdsSettings::Instance").ShowRectBannerAd(static_cast<int>(kRect));
}
}  // namespace

void HideShowBannerF::hidebannerGP() {
  hide_banner();
  hide_rect();
}
void HideShowBannerF::showbannerGP() { show_rect(); }
void HideShowBannerF::showbannermainmenu() {}
void HideShowBannerF::hidebannermainmenu() { hide_banner(); }
void HideShowBannerF::showbannerHideRectanglemainmenu() { hide_rect(); }
void HideShowBannerF::hidebannerShowRectanglemainmenu() { show_rect(); }
void HideShowBannerF::hidebannerHideRectanglemainmenu() {
  hide_banner();
  hide_rect();
}
void HideShowBannerF::showbannershowRectanglemainmenu() { show_rect(); }

void HideShowBannerF::describe(ClassBuilder<HideShowBannerF>& c) {
  using S = HideShowBannerF;
  // Operations are looked up by these strings, as the frame benchmark does with "Objectives", so
  // changing one breaks its callers although everything still compiles.
  c.op("hidebannerGP", &S::hidebannerGP)
      .op("showbannerGP", &S::showbannerGP)
      .op("showbannermainmenu", &S::showbannermainmenu)
      .op("hidebannermainmenu", &S::hidebannermainmenu)
      .op("showbannerHideRectanglemainmenu", &S::showbannerHideRectanglemainmenu)
      .op("hidebannerShowRectanglemainmenu", &S::hidebannerShowRectanglemainmenu)
      .op("hidebannerHideRectanglemainmenu", &S::hidebannerHideRectanglemainmenu)
      .op("showbannershowRectanglemainmenu", &S::showbannershowRectanglemainmenu);
}

MF_REGISTER(HideShowBannerF)

}  // namespace mf
