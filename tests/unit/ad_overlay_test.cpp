#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "sdk/sandbox.h"
#include "sdk/screen_overlay.h"

namespace mf::sdk {
namespace {

constexpr int kW = 1280, kH = 720;

struct BoxCase {
  AdSize size;
  AdPosition position;
  int width, height;
  OverlayBox want;
};

TEST(AdOverlayLayout, BannersStandAtTheirPositionsScaledFromTheReferenceScreen) {
  const BoxCase cases[] = {
      {AdSize::Banner, AdPosition::Top, 1280, 720, {480, 0, 320, 50}},
      {AdSize::Banner, AdPosition::Bottom, 1280, 720, {480, 670, 320, 50}},
      {AdSize::Banner, AdPosition::TopLeft, 1280, 720, {0, 0, 320, 50}},
      {AdSize::Banner, AdPosition::TopRight, 1280, 720, {960, 0, 320, 50}},
      {AdSize::Banner, AdPosition::BottomLeft, 1280, 720, {0, 670, 320, 50}},
      {AdSize::Banner, AdPosition::BottomRight, 1280, 720, {960, 670, 320, 50}},
      {AdSize::MediumRectangle, AdPosition::Center, 1280, 720, {490, 235, 300, 250}},
      // In a corner a rectangle shrinks to stay beside the centred panels (760 units wide).
      {AdSize::MediumRectangle,
       AdPosition::BottomRight,
       1280,
       720,
       {1024, 720 - 256 / 1.2f, 256, 256 / 1.2f}},
      // Twice the reference: twice the size.
      {AdSize::Banner, AdPosition::Top, 2560, 1440, {960, 0, 640, 100}},
      // A wider screen scales by its height, so the box keeps its shape.
      {AdSize::MediumRectangle, AdPosition::TopRight, 1920, 720, {1620, 0, 300, 250}},
      // A taller one scales by its width.
      {AdSize::Banner, AdPosition::BottomLeft, 640, 720, {0, 695, 160, 25}},
  };
  for (const auto& c : cases) {
    const OverlayBox b = banner_box(c.size, c.position, c.width, c.height);
    SCOPED_TRACE(testing::Message() << ad_position_name(c.position) << " at " << c.width << "x" << c.height);
    EXPECT_FLOAT_EQ(b.x, c.want.x);
    EXPECT_FLOAT_EQ(b.y, c.want.y);
    EXPECT_FLOAT_EQ(b.w, c.want.w);
    EXPECT_FLOAT_EQ(b.h, c.want.h);
  }
}

TEST(AdOverlayLayout, FullscreenPanelCoversTheScreenWithTheButtonInside) {
  for (auto [w, h] : {std::pair{1280, 720}, std::pair{854, 480}, std::pair{2560, 1080}}) {
    const FullscreenLayout l = fullscreen_layout(w, h);
    EXPECT_EQ(l.panel.w, float(w));
    EXPECT_EQ(l.panel.h, float(h));
    for (const OverlayBox& b : {l.button, l.countdown, l.label}) {
      EXPECT_GE(b.x, 0);
      EXPECT_GE(b.y, 0);
      EXPECT_LE(b.x + b.w, float(w));
      EXPECT_LE(b.y + b.h, float(h));
    }
    EXPECT_LE(l.countdown.x + l.countdown.w, l.button.x) << "the countdown overlaps the button";
  }
}

vec2 centre(const OverlayBox& b) { return {b.x + b.w * 0.5f, b.y + b.h * 0.5f}; }

// An overlay with one full-screen advert presented; `ended` records what it was told.
struct Shown {
  ScreenAdOverlay overlay;
  engine::ui::DrawList list;
  std::vector<bool> ended;

  void present(FullscreenKind kind, bool skippable, double seconds = 5) {
    FullscreenLook look{kind, "Test advert", seconds, skippable};
    EXPECT_TRUE(overlay.present(look, [this](bool watched) { ended.push_back(watched); }));
  }
  void frame(double now) {
    list.clear();
    overlay.draw(list, kW, kH, now);
  }
  // A press and release on the button; true when the overlay took both.
  bool click_button() {
    const vec2 p = centre(fullscreen_layout(kW, kH).button);
    return overlay.pointer_down(p, kW, kH) && overlay.pointer_up(p, kW, kH);
  }
};

struct FlowCase {
  const char* name;
  FullscreenKind kind;
  bool skippable;
  double click_at;            // seconds after the first frame
  OverlayButton button;       // offered then
  std::optional<bool> ended;  // what a click then reports; none: the click does nothing
};

TEST(AdOverlayFullscreen, ButtonsFollowTheCountdownAndReportWhetherTheAdvertRanToTheEnd) {
  const FlowCase cases[] = {
      {"interstitial early", FullscreenKind::Interstitial, false, 1, OverlayButton::None, std::nullopt},
      {"interstitial late in the count", FullscreenKind::Interstitial, false, 4.9, OverlayButton::None,
       std::nullopt},
      {"interstitial at the end", FullscreenKind::Interstitial, false, 5, OverlayButton::Close, true},
      {"skippable video before the skip", FullscreenKind::Video, true, 1.5, OverlayButton::None,
       std::nullopt},
      {"skippable video skipped", FullscreenKind::Video, true, 2.5, OverlayButton::Skip, false},
      {"skippable video at the end", FullscreenKind::Video, true, 6, OverlayButton::Close, true},
      {"video not skippable", FullscreenKind::Video, false, 3, OverlayButton::None, std::nullopt},
      {"rewarded at once", FullscreenKind::Rewarded, false, 0.5, OverlayButton::None, std::nullopt},
      {"rewarded left early", FullscreenKind::Rewarded, false, 3, OverlayButton::Close, false},
      {"rewarded watched", FullscreenKind::Rewarded, false, 5, OverlayButton::Close, true},
      {"app-open skipped", FullscreenKind::AppOpen, true, 2, OverlayButton::Skip, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Shown s;
    s.present(c.kind, c.skippable);
    EXPECT_TRUE(s.overlay.modal());
    s.frame(100);  // the countdown starts when the advert is first drawn
    EXPECT_DOUBLE_EQ(s.overlay.remaining(), 5);
    s.frame(100 + c.click_at);
    EXPECT_EQ(s.overlay.button(), c.button);
    EXPECT_TRUE(s.click_button()) << "the full-screen advert must take the pointer";
    if (c.ended) {
      ASSERT_EQ(s.ended.size(), 1u);
      EXPECT_EQ(s.ended[0], *c.ended);
      EXPECT_FALSE(s.overlay.modal());
    } else {
      EXPECT_TRUE(s.ended.empty());
      EXPECT_TRUE(s.overlay.modal());
    }
    // The back key does what the button would, and nothing while no button is offered.
    Shown k;
    k.present(c.kind, c.skippable);
    k.frame(100);
    k.frame(100 + c.click_at);
    k.overlay.back();
    EXPECT_EQ(k.ended, c.ended ? std::vector<bool>{*c.ended} : std::vector<bool>{});
    EXPECT_EQ(k.overlay.modal(), !c.ended);
  }
}

TEST(AdOverlayFullscreen, PressCountsOnlyWhenReleasedOnTheButtonItBeganOn) {
  Shown s;
  s.present(FullscreenKind::Interstitial, false);
  s.frame(0);
  s.frame(6);
  const FullscreenLayout l = fullscreen_layout(kW, kH);
  const vec2 off = centre(l.label);
  // Down elsewhere, up on the button.
  EXPECT_TRUE(s.overlay.pointer_down(off, kW, kH));
  EXPECT_TRUE(s.overlay.pointer_up(centre(l.button), kW, kH));
  // Down on the button, dragged off.
  EXPECT_TRUE(s.overlay.pointer_down(centre(l.button), kW, kH));
  EXPECT_TRUE(s.overlay.pointer_up(off, kW, kH));
  EXPECT_TRUE(s.ended.empty());
  // A press that began before the button was offered does not count once it appears.
  Shown early;
  early.present(FullscreenKind::Interstitial, false);
  early.frame(0);
  const vec2 b = centre(l.button);
  EXPECT_TRUE(early.overlay.pointer_down(b, kW, kH));
  early.frame(5);
  EXPECT_TRUE(early.overlay.pointer_up(b, kW, kH));
  EXPECT_TRUE(early.ended.empty());
  EXPECT_TRUE(s.click_button());
  EXPECT_EQ(s.ended, std::vector<bool>{true});
}

TEST(AdOverlayFullscreen, AdvertsPresentedTogetherShowOneAfterTheOther) {
  Shown s;
  s.present(FullscreenKind::Interstitial, false, 3);
  s.present(FullscreenKind::Rewarded, false, 4);
  s.frame(0);
  s.frame(3);
  EXPECT_TRUE(s.click_button());
  EXPECT_EQ(s.ended, std::vector<bool>{true});
  ASSERT_TRUE(s.overlay.modal());
  // The second one's count starts when it is first drawn, not when it was presented.
  s.frame(10);
  EXPECT_DOUBLE_EQ(s.overlay.remaining(), 4);
  s.frame(13);
  EXPECT_EQ(s.overlay.button(), OverlayButton::Close);
  EXPECT_TRUE(s.click_button());
  EXPECT_EQ(s.ended, (std::vector<bool>{true, false}));
  EXPECT_FALSE(s.overlay.modal());
}

TEST(AdOverlayPointer, BannersTakeClicksOnTheirBoxOnlyWhileVisible) {
  ScreenAdOverlay o;
  const vec2 top_centre{640, 20}, elsewhere{640, 400};
  EXPECT_FALSE(o.pointer_down(top_centre, kW, kH));
  o.banner({7, AdSize::Banner, AdPosition::Top, "Banner test ad", false});
  EXPECT_FALSE(o.pointer_down(top_centre, kW, kH)) << "a hidden banner took the pointer";
  o.banner({7, AdSize::Banner, AdPosition::Top, "Banner test ad", true});
  EXPECT_EQ(o.visible_banners(), 1u);
  EXPECT_TRUE(o.pointer_down(top_centre, kW, kH));
  EXPECT_TRUE(o.pointer_up(top_centre, kW, kH));
  EXPECT_FALSE(o.pointer_down(elsewhere, kW, kH));
  // Moved to the bottom: the top is free again.
  o.banner({7, AdSize::Banner, AdPosition::Bottom, "Banner test ad", true});
  EXPECT_FALSE(o.pointer_down(top_centre, kW, kH));
  EXPECT_TRUE(o.pointer_down({640, 700}, kW, kH));
  o.banner_gone(7);
  EXPECT_EQ(o.visible_banners(), 0u);
  EXPECT_FALSE(o.pointer_down({640, 700}, kW, kH));
  EXPECT_FALSE(o.modal());
}

TEST(AdOverlayDraw, DrawsBannersThenThePanelOverThem) {
  Shown s;
  s.frame(0);
  EXPECT_TRUE(s.list.cmds.empty());
  s.overlay.banner({1, AdSize::MediumRectangle, AdPosition::Center, "Rectangle test ad: r0", true});
  s.frame(0);
  ASSERT_GE(s.list.cmds.size(), 3u);  // border, fill, then the label's glyphs
  const OverlayBox want = banner_box(AdSize::MediumRectangle, AdPosition::Center, kW, kH);
  EXPECT_FLOAT_EQ(s.list.cmds[0].pos.x, want.x);
  EXPECT_FLOAT_EQ(s.list.cmds[0].size.y, want.h);
  const std::size_t banner_cmds = s.list.cmds.size();

  s.present(FullscreenKind::Interstitial, false);
  s.frame(1);
  ASSERT_GT(s.list.cmds.size(), banner_cmds);
  const auto& panel = s.list.cmds[banner_cmds];
  EXPECT_EQ(panel.size.x, float(kW));
  EXPECT_EQ(panel.size.y, float(kH));
  // Counting: one digit. At the end the digit goes and the button comes, a box pair and "Close".
  const std::size_t counting = s.list.cmds.size();
  s.frame(6);
  EXPECT_EQ(s.list.cmds.size(), counting - 1 + 2 + 5);
}

// The sandbox's rewarded advert through the overlay: left early it closes without a reward.
TEST(AdOverlaySandbox, RewardedAdvertLeftEarlyClosesWithoutReward) {
  for (bool watch : {false, true}) {
    SCOPED_TRACE(watch ? "watched" : "left early");
    SandboxConfig config;
    config.min_delay = config.max_delay = 0;
    config.fullscreen_seconds = 5;
    Sandbox sandbox(config);
    ScreenAdOverlay overlay;
    sandbox.set_overlay(&overlay);
    std::atomic<int> loaded{0}, earned{0}, closed{0};
    auto ad = sandbox.primary().CreateRewardedAd("rw");
    ad->OnAdLoaded += [&] { ++loaded; };
    ad->OnUserEarnedReward += [&](const Reward&) { ++earned; };
    ad->OnAdClosed += [&] { ++closed; };
    ad->LoadAd({});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!loaded && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(loaded, 1);
    ad->Show();
    ASSERT_TRUE(overlay.modal());
    engine::ui::DrawList list;
    overlay.draw(list, kW, kH, 0);
    overlay.draw(list, kW, kH, watch ? 5 : 3);
    const vec2 p = centre(fullscreen_layout(kW, kH).button);
    ASSERT_TRUE(overlay.pointer_down(p, kW, kH));
    ASSERT_TRUE(overlay.pointer_up(p, kW, kH));
    while (!closed && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(earned, watch ? 1 : 0);
    sandbox.set_overlay(nullptr);
  }
}

}  // namespace
}  // namespace mf::sdk
