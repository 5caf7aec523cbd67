#pragma once
// The sandbox adverts drawn on the widget layer's draw list, over everything else: banners as
// labelled boxes at their positions, full-screen adverts as a dark panel with a countdown and a
// close button that takes the pointer before the game's widgets. Sizes are those of a 1280 x 720
// screen, scaled to the real one.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ui/ui_backend.h"
#include "sdk/ad_overlay.h"

namespace mf::sdk {

struct OverlayBox {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
};

// Where a banner of that size stands at that position on a width x height screen.
OverlayBox banner_box(AdSize size, AdPosition position, int width, int height);

struct FullscreenLayout {
  OverlayBox panel, label, countdown, button;
};
FullscreenLayout fullscreen_layout(int width, int height);

// What the full-screen advert offers the player now.
enum class OverlayButton { None, Skip, Close };

class ScreenAdOverlay final : public AdOverlay {
 public:
  // How long a skippable advert (or a rewarded one, forfeiting the reward) plays before it can be left.
  static constexpr double kSkipAfter = 2;

  void banner(const BannerLook& look) override;
  void banner_gone(uint64_t id) override;
  // Adverts presented while one is up wait their turn.
  bool present(const FullscreenLook& look, std::function<void(bool)> ended) override;

  // Appends the overlay's commands for this frame; `now` is real time in seconds (the countdown runs
  // on it, whatever the game's time scale). Call after the widgets have been collected.
  void draw(engine::ui::DrawList& out, int width, int height, double now);
  // Pointer events in screen pixels; true when the overlay took the event.
  bool pointer_down(vec2 pos, int width, int height);
  bool pointer_up(vec2 pos, int width, int height);
  // The back key (Escape): presses the shown advert's button if it offers one now; else nothing.
  void back();

  // A full-screen advert is up: it takes every pointer event and the pointer must be free.
  bool modal() const;
  // Seconds left on the shown advert's countdown (its full length before the first frame drew it).
  double remaining() const;
  OverlayButton button() const;
  std::size_t visible_banners() const;

 private:
  struct Banner {
    BannerLook look;
  };
  struct Fullscreen {
    FullscreenLook look;
    std::function<void(bool)> ended;
    double started = -1;  // real time of the first frame drawn, -1 before it
  };
  double remaining_locked() const;
  OverlayButton button_locked() const;

  mutable std::mutex mutex_;
  std::vector<Banner> banners_;
  std::vector<Fullscreen> queue_;  // front is the one shown
  double now_ = 0;
  bool pressed_ = false;  // the pointer went down on the button
};

}  // namespace mf::sdk
