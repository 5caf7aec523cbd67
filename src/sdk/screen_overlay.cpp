/*
 * Keeps a list of banners and a queue of full-screen adverts, and turns them into draw commands
 * and answers to pointer events. present() adds to the queue, draw() starts the front advert's
 * clock on its first frame, and pointer_up() or back() removes it and reports whether its
 * countdown had run out. draw() also stores the time that the countdown and button rules use, so
 * they move on only when a frame is drawn. Drawing and hit tests share the same layout functions.
 * One mutex guards the state: the _locked methods need it held, and the ended callbacks run after
 * its release.
 */
#include "sdk/screen_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "engine/ui/font.h"
#include "platform/log.h"

namespace mf::sdk {

namespace {

using engine::ui::DrawCmd;
using engine::ui::DrawList;

constexpr float kRefW = 1280, kRefH = 720;

// The smaller ratio wins, so scaled sizes fit both ways: 1920 x 1080 gives 1.5, while 2560 x 720
// gives 1.
float screen_scale(int width, int height) {
  return std::min(static_cast<float>(width) / kRefW, static_cast<float>(height) / kRefH);
}

void box(DrawList& out, const OverlayBox& b, Color c) {
  DrawCmd cmd;
  cmd.pos = {b.x, b.y};
  cmd.size = {b.w, b.h};
  cmd.uv0 = {0, 0};
  cmd.uv1 = {1, 1};
  cmd.color = c;
  cmd.texture = engine::ui::kWhite;
  out.cmds.push_back(cmd);
}

// A box with a border of `edge` pixels drawn inside it.
void framed(DrawList& out, const OverlayBox& b, float edge, Color fill, Color border) {
  // The order matters: the border is a full box and the fill covers its inside. A box 50 high with
  // an edge of 2 gets a fill 46 high.
  box(out, b, border);
  box(out, {b.x + edge, b.y + edge, b.w - 2 * edge, b.h - 2 * edge}, fill);
}

// Centred text, wrapped inside `b` and clipped to it.
void text(DrawList& out, std::string_view s, const OverlayBox& b, float px, Color c) {
  constexpr int kMiddleCenter = 4;
  engine::ui::append_text(out, s, {b.x, b.y, b.w, b.h}, px, kMiddleCenter, true, 1, c, {b.x, b.y, b.w, b.h});
}

bool rewarded(const FullscreenLook& look) { return look.kind == FullscreenKind::Rewarded; }

}  // namespace

// The largest panel the game centres on screen, canvas units; its canvases scale by width and
// height halfway (the geometric mean of the two ratios).
constexpr float kPanelW = 760, kPanelH = 520;

// A rectangle in a corner shrinks, keeping its shape, until it fits beside or below a centred panel.
float corner_fit(float w, float h, float sw, float sh) {
  const float cs = std::sqrt(sw / kRefW * (sh / kRefH));
  // The free space on one side of a centred panel, less a gap of 4 pixels.
  const float beside = (sw - kPanelW * cs) * 0.5f - 4, below = (sh - kPanelH * cs) * 0.5f - 4;
  // Fitting on one side is enough, hence the larger ratio. At 1280 x 720 a 300 x 250 rectangle has
  // 256 beside and 96 below, so k = max(0.853, 0.384) and it becomes 256 x 213.
  const float k = std::max(beside / w, below / h);
  // It never grows, and never shrinks below 0.4 even if that is too large to clear the panel.
  return std::clamp(k, 0.4f, 1.0f);
}

OverlayBox banner_box(AdSize size, AdPosition position, int width, int height) {
  const float s = screen_scale(width, height);
  const float sw = static_cast<float>(width), sh = static_cast<float>(height);
  // At 1920 x 1080 the scale is 1.5, so a banner is 480 x 75, and centred it starts at x = 720.
  float w = (size == AdSize::Banner ? 320.0f : 300.0f) * s;
  float h = (size == AdSize::Banner ? 50.0f : 250.0f) * s;
  const bool corner =
      position != AdPosition::Top && position != AdPosition::Bottom && position != AdPosition::Center;
  // Only rectangles in a corner shrink; banners and centred rectangles keep their scaled size.
  if (size != AdSize::Banner && corner) {
    const float k = corner_fit(w, h, sw, sh);
    w *= k;
    h *= k;
  }
  const float left = 0, center = (sw - w) * 0.5f, right = sw - w;
  const float top = 0, middle = (sh - h) * 0.5f, bottom = sh - h;
  switch (position) {
    case AdPosition::Top:
      return {center, top, w, h};
    case AdPosition::Bottom:
      return {center, bottom, w, h};
    case AdPosition::TopLeft:
      return {left, top, w, h};
    case AdPosition::TopRight:
      return {right, top, w, h};
    case AdPosition::BottomLeft:
      return {left, bottom, w, h};
    case AdPosition::BottomRight:
      return {right, bottom, w, h};
    case AdPosition::Center:
      break;
  }
  return {center, middle, w, h};
}

// Places the button in the top right corner and the countdown to its left. At 1280 x 720 the
// button starts at x = 1280 - 24 - 140 = 1116 and the countdown at 1116 - 24 - 260 = 832.
FullscreenLayout fullscreen_layout(int width, int height) {
  const float s = screen_scale(width, height);
  const float sw = static_cast<float>(width), sh = static_cast<float>(height);
  FullscreenLayout l;
  l.panel = {0, 0, sw, sh};
  l.label = {sw * 0.1f, sh * 0.5f - 60 * s, sw * 0.8f, 120 * s};
  const float margin = 24 * s, bw = 140 * s, bh = 56 * s;
  l.button = {sw - margin - bw, margin, bw, bh};
  l.countdown = {l.button.x - margin - 260 * s, margin, 260 * s, bh};
  return l;
}

// ---------------------------------------------------------------- state

void ScreenAdOverlay::banner(const BannerLook& look) {
  std::lock_guard lock(mutex_);
  for (auto& b : banners_) {
    // A known id is updated in place, which keeps one entry per banner and its place in the
    // drawing order.
    if (b.look.id == look.id) {
      b.look = look;
      return;
    }
  }
  banners_.push_back({look});
}

void ScreenAdOverlay::banner_gone(uint64_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(banners_, [id](const Banner& b) { return b.look.id == id; });
}

bool ScreenAdOverlay::present(const FullscreenLook& look, std::function<void(bool)> ended) {
  log::info(str("advert: \"", look.label, "\" is up"));
  std::lock_guard lock(mutex_);
  queue_.push_back({look, std::move(ended), -1});
  // The press is reset only when this advert is shown at once. One that joins the queue must not
  // cancel a press on the advert in front.
  if (queue_.size() == 1) pressed_ = false;
  return true;
}

bool ScreenAdOverlay::modal() const {
  std::lock_guard lock(mutex_);
  return !queue_.empty();
}

double ScreenAdOverlay::remaining_locked() const {
  if (queue_.empty()) return 0;
  const auto& f = queue_.front();
  // Before its first frame an advert has used no time, so its full length remains.
  const double elapsed = f.started < 0 ? 0 : now_ - f.started;
  return std::max(0.0, f.look.seconds - elapsed);
}

double ScreenAdOverlay::remaining() const {
  std::lock_guard lock(mutex_);
  return remaining_locked();
}

// A skippable advert of 5 seconds offers nothing until 2, Skip until 5, then Close. A rewarded one
// offers Close from 2 seconds on; any other kind that can't be skipped waits for the end.
OverlayButton ScreenAdOverlay::button_locked() const {
  if (queue_.empty()) return OverlayButton::None;
  const auto& look = queue_.front().look;
  const double left = remaining_locked();
  if (left <= 0) return OverlayButton::Close;
  const double elapsed = look.seconds - left;
  // The minimum covers adverts shorter than kSkipAfter: one of 1 second offers nothing until it
  // ends, then Close.
  if (elapsed < std::min(kSkipAfter, look.seconds)) return OverlayButton::None;
  if (look.skippable) return OverlayButton::Skip;
  // A rewarded advert may be left early, without its reward.
  return rewarded(look) ? OverlayButton::Close : OverlayButton::None;
}

OverlayButton ScreenAdOverlay::button() const {
  std::lock_guard lock(mutex_);
  return button_locked();
}

std::size_t ScreenAdOverlay::visible_banners() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(banners_.begin(), banners_.end(), [](const Banner& b) { return b.look.visible; }));
}

// ---------------------------------------------------------------- drawing

void ScreenAdOverlay::draw(DrawList& out, int width, int height, double now) {
  std::lock_guard lock(mutex_);
  // Stored first, because remaining_locked() and button_locked() below measure against it.
  now_ = now;
  const float s = screen_scale(width, height);
  for (const auto& b : banners_) {
    if (!b.look.visible) continue;
    const OverlayBox r = banner_box(b.look.size, b.look.position, width, height);
    framed(out, r, std::max(1.0f, 2 * s), {0.93f, 0.93f, 0.9f, 1}, {0.15f, 0.35f, 0.75f, 1});
    const float px = (b.look.size == AdSize::Banner ? 14.0f : 20.0f) * s;
    text(out, b.look.label, {r.x + 6 * s, r.y + 2 * s, r.w - 12 * s, r.h - 4 * s}, px,
         {0.1f, 0.1f, 0.15f, 1});
  }
  // Banners are already in the list, so the full-screen panel is drawn over them.
  if (queue_.empty()) return;
  auto& f = queue_.front();
  // The clock starts at the first frame, so time spent waiting in the queue doesn't shorten the
  // advert.
  if (f.started < 0) f.started = now;
  const FullscreenLayout l = fullscreen_layout(width, height);
  box(out, l.panel, {0.04f, 0.04f, 0.07f, 1});
  text(out, f.look.label, l.label, 40 * s, {0.95f, 0.95f, 0.95f, 1});

  const double left = remaining_locked();
  if (left > 0) {
    char line[48];
    // Rounded up, so 4.2 seconds shows 5 and the number never reads 0 while time remains.
    const int whole = static_cast<int>(std::ceil(left));
    std::snprintf(line, sizeof line, rewarded(f.look) ? "Reward in %d" : "%d", whole);
    text(out, line, l.countdown, 24 * s, {0.8f, 0.8f, 0.8f, 1});
  }
  const OverlayButton b = button_locked();
  if (b == OverlayButton::None) return;
  const Color fill = pressed_ ? Color{0.45f, 0.45f, 0.5f, 1} : Color{0.25f, 0.25f, 0.3f, 1};
  framed(out, l.button, std::max(1.0f, 2 * s), fill, {0.85f, 0.85f, 0.85f, 1});
  text(out, b == OverlayButton::Skip ? "Skip" : "Close", l.button, 24 * s, {1, 1, 1, 1});
}

// ---------------------------------------------------------------- pointer

bool ScreenAdOverlay::pointer_down(vec2 pos, int width, int height) {
  std::lock_guard lock(mutex_);
  if (!queue_.empty()) {
    // A press made before the button is offered doesn't count, even if the button appears before
    // the release.
    pressed_ =
        button_locked() != OverlayButton::None && fullscreen_layout(width, height).button.contains(pos);
    return true;
  }
  for (const auto& b : banners_) {
    // A visible banner takes the press, so it doesn't reach the widgets beneath.
    if (b.look.visible && banner_box(b.look.size, b.look.position, width, height).contains(pos)) return true;
  }
  return false;
}

bool ScreenAdOverlay::pointer_up(vec2 pos, int width, int height) {
  // The callback is moved out and called after the lock is released: it may present another
  // advert, and mutex_ can't be locked twice by one thread.
  std::function<void(bool)> ended;
  bool watched = false;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
      for (const auto& b : banners_) {
        if (b.look.visible && banner_box(b.look.size, b.look.position, width, height).contains(pos))
          return true;
      }
      return false;
    }
    // Any release ends the press, also one outside the button.
    const bool was_pressed = std::exchange(pressed_, false);
    // A press counts when released over the button it began on, while the button is still offered.
    if (!was_pressed || button_locked() == OverlayButton::None ||
        !fullscreen_layout(width, height).button.contains(pos))
      return true;
    // Read before the erase, since remaining_locked() looks at the front entry. Leaving by Skip or
    // by an early Close gives false.
    watched = remaining_locked() <= 0;
    ended = std::move(queue_.front().ended);
    queue_.erase(queue_.begin());
  }
  log::info("advert: closed");
  if (ended) ended(watched);
  return true;
}

void ScreenAdOverlay::back() {
  std::function<void(bool)> ended;
  bool watched = false;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty() || button_locked() == OverlayButton::None) return;
    // Cleared so that a press held on this advert can't close the next one in the queue when it is
    // released.
    pressed_ = false;
    watched = remaining_locked() <= 0;
    ended = std::move(queue_.front().ended);
    queue_.erase(queue_.begin());
  }
  log::info("advert: closed");
  if (ended) ended(watched);
}

}  // namespace mf::sdk
