#pragma once
// The HUD's hurt look over the pain image: a red flash at the screen's edges as hit points drop
// (stronger for a bigger hit), and below lowHealth a dark red rim that beats faster as they fall.
#include "platform/ui.h"

namespace mf {

class PlayerController;

class HurtVignette : public Component {
  MF_CLASS(HurtVignette)
 public:
  float lowHealth = 0.35f;  // share of the full hit points
  float flashFade = 2.2f;   // flash strength lost per second

  // Made at the player's start: an Image stretched over the HUD, drawn with the "vignette" sprite.
  static Ref<HurtVignette> add_to(const Ref<GameObject>& hud);
  // 0..1 now (tests).
  float flash() const { return flash_; }
  float low() const { return low_; }

  void awake() override;
  void update() override;

 private:
  Ref<Image> image_;
  float last_hp_ = -1, flash_ = 0, low_ = 0, beat_ = 0;
};

}  // namespace mf
