#pragma once
// Button handlers that show or hide the banners of a screen through the ad manager.
#include "platform/component.h"

namespace mf {

class HideShowBannerF : public Component {
  MF_CLASS(HideShowBannerF)

 public:
  void hidebannerGP();
  void showbannerGP();
  void showbannermainmenu();
  void hidebannermainmenu();
  void showbannerHideRectanglemainmenu();
  void hidebannerShowRectanglemainmenu();
  void hidebannerHideRectanglemainmenu();
  void showbannershowRectanglemainmenu();
};

}  // namespace mf
