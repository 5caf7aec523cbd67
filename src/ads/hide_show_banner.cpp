#include "ads/hide_show_banner.h"

#include "ads/all_ads_settings.h"

namespace mf {

namespace {
AllAdsSettings& ads() { return need(AllAdsSettings::Instance, "AllAdsSettings::Instance"); }
constexpr sdk::AdPosition kRect = sdk::AdPosition::BottomLeft;
}  // namespace

void HideShowBannerF::hidebannerGP() {
  ads().HideBannerAd();
  ads().HideRectBannerAd();
}
void HideShowBannerF::showbannerGP() { ads().ShowRectBannerAd(kRect); }
void HideShowBannerF::showbannermainmenu() {}
void HideShowBannerF::hidebannermainmenu() { ads().HideBannerAd(); }
void HideShowBannerF::showbannerHideRectanglemainmenu() { ads().HideRectBannerAd(); }
void HideShowBannerF::hidebannerShowRectanglemainmenu() { ads().ShowRectBannerAd(kRect); }
void HideShowBannerF::hidebannerHideRectanglemainmenu() {
  ads().HideBannerAd();
  ads().HideRectBannerAd();
}
void HideShowBannerF::showbannershowRectanglemainmenu() { ads().ShowRectBannerAd(kRect); }

void HideShowBannerF::describe(ClassBuilder<HideShowBannerF>& c) {
  using S = HideShowBannerF;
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
