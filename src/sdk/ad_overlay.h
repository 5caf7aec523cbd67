#pragma once
// How the sandbox adverts are drawn: banners as labelled boxes at their positions, full-screen
// adverts with a countdown and a close button. Called on the main thread.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/sdk/primary_ads.h"

namespace mf::sdk {

struct BannerLook {
  uint64_t id = 0;
  AdSize size = AdSize::Banner;
  AdPosition position = AdPosition::Top;
  std::string label;
  bool visible = false;
};

enum class FullscreenKind { Interstitial, Rewarded, AppOpen, Video };

struct FullscreenLook {
  FullscreenKind kind = FullscreenKind::Interstitial;
  std::string label;
  double seconds = 5;  // countdown before the close button (rewarded: before the reward)
  bool skippable = false;
};

class AdOverlay {
 public:
  virtual ~AdOverlay() = default;
  // A banner appeared, moved, changed or was hidden.
  virtual void banner(const BannerLook& look) = 0;
  // A banner was destroyed.
  virtual void banner_gone(uint64_t id) = 0;
  // Puts a full-screen advert up; `ended(watched_to_end)` once it is closed. False when this overlay
  // cannot draw: the sandbox then plays the advert to the end by itself.
  virtual bool present(const FullscreenLook& look, std::function<void(bool watched_to_end)> ended) = 0;
};

// Draws nothing (headless runs, and until the widget layer draws the boxes).
class NullAdOverlay : public AdOverlay {
 public:
  void banner(const BannerLook&) override {}
  void banner_gone(uint64_t) override {}
  bool present(const FullscreenLook&, std::function<void(bool)>) override { return false; }
};

}  // namespace mf::sdk
