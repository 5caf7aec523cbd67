// The two banner slots: loaded hidden, shown at a position on request, refreshed by every hide.
#include "ads/all_ads_settings.h"
#include "platform/device.h"

namespace mf {

namespace {

// Positions arrive as plain ints, so the range is checked before the cast: 0 passes, while -1 or
// kAdPositionCount itself throws ConfigError.
sdk::AdPosition to_position(int p) {
  if (p < 0 || p >= sdk::kAdPositionCount)
    throw ConfigError(str("banner position ", p, " is not one of 0..6"));
  return static_cast<sdk::AdPosition>(p);
}

}  // namespace

// Builds a fresh view for one slot and starts its load; rect selects the view, id list, counter
// and generation together. The position is stored so that hide_banner_slot can ask for the
// replacement at the same place.
void AllAdsSettings::request_banner_slot(bool rect, int position) {
  if (!(rect ? rect_banners_ok_ : banners_ok_)) return;  // reported at wake
  auto& view = rect ? bannerViewRect : bannerView;
  const auto& ids = rect ? RectBannerAdUnitId : BannerAdUnitId;
  const int count = rect ? _rectBannerCount : _bannerCount;
  // Converted before Destroy: a position out of range throws while the current view and the stored
  // position are still untouched.
  const sdk::AdPosition where = to_position(position);
  require(count >= 0 && static_cast<std::size_t>(count) < ids.size(),
          str(rect ? "_rectBannerCount " : "_bannerCount ", count, " is past the unit-id list"));
  if (view) view->Destroy();
  (rect ? rectBannerAdPosition : bannerAdPosition) = position;
  view = sdk::primary().CreateBannerView(ids[count],
                                         rect ? sdk::AdSize::MediumRectangle : sdk::AdSize::Banner, where);
  // The generation must move before the bind calls, which copy it. After a second request it
  // stands at 2, so a late callback from the first view, holding 1, is dropped.
  auto slot = rect ? &AllAdsSettings::rect_gen_ : &AllAdsSettings::banner_gen_;
  (this->*slot).fetch_add(1);
  if (rect) {
    view->OnBannerAdLoaded += bind<>(slot, &AllAdsSettings::OnRectBannerAdLoaded, "OnRectBannerAdLoaded");
    view->OnBannerAdLoadFailed += bind<const sdk::AdError&>(slot, &AllAdsSettings::OnRectBannerAdFailedToLoad,
                                                            "OnRectBannerAdFailedToLoad");
  } else {
    view->OnBannerAdLoaded += bind<>(slot, &AllAdsSettings::OnBannerAdLoaded, "OnBannerAdLoaded");
    view->OnBannerAdLoadFailed +=
        bind<const sdk::AdError&>(slot, &AllAdsSettings::OnBannerAdFailedToLoad, "OnBannerAdFailedToLoad");
  }
  view->LoadAd(CreateAdRequest());
  view->Hide();
}

// Returns silently when offline, when the slot is empty or when the load flag is false. The
// position moves the current view but is not stored, so a replacement goes back to the last
// requested one.
void AllAdsSettings::show_banner_slot(bool rect, int position) {
  if (!device::online()) return;
  auto& view = rect ? bannerViewRect : bannerView;
  if (!view || !(rect ? rect_banner_loaded() : banner_loaded())) return;
  view->SetPosition(to_position(position));
  view->Show();
}

void AllAdsSettings::hide_banner_slot(bool rect) {
  auto& view = rect ? bannerViewRect : bannerView;
  if (!view) return;
  view->Destroy();
  // Emptied before the new request, so request_banner_slot does not destroy the same view twice.
  view.reset();
  int& count = rect ? _rectBannerCount : _bannerCount;
  // Alternates between two unit ids (0, 1, 0, 1), which is why check_unit_lists asks for two.
  count = count == 1 ? 0 : count + 1;
  request_banner_slot(rect, rect ? rectBannerAdPosition : bannerAdPosition);
}

void AllAdsSettings::RequestBannerAd(int position) { request_banner_slot(false, position); }
void AllAdsSettings::ShowBannerAd(int position) { show_banner_slot(false, position); }
void AllAdsSettings::HideBannerAd() { hide_banner_slot(false); }
void AllAdsSettings::RequestRectBannerAd(int position) { request_banner_slot(true, position); }
void AllAdsSettings::ShowRectBannerAd(int position) { show_banner_slot(true, position); }
void AllAdsSettings::HideRectBannerAd() { hide_banner_slot(true); }

// The load callbacks act on the network's thread: they only store their flag and log.
void AllAdsSettings::OnBannerAdLoaded() {
  // atomic_ref lets the registered field stay a plain bool while banner_loaded reads it from
  // another thread.
  std::atomic_ref<bool>(isBannerAdLoaded).store(true);
  say("BannerAd Loaded event received");
}

void AllAdsSettings::OnBannerAdFailedToLoad() {
  // No retry is queued here, unlike the main interstitial; the next load needs a new request.
  std::atomic_ref<bool>(isBannerAdLoaded).store(false);
  say("BannerAd FailedToReceiveAd event received with message: ");
}

void AllAdsSettings::OnRectBannerAdLoaded() {
  std::atomic_ref<bool>(isRectBannerAdLoaded).store(true);
  say("RectBannerAd Loaded event received");
}

void AllAdsSettings::OnRectBannerAdFailedToLoad() {
  std::atomic_ref<bool>(isRectBannerAdLoaded).store(false);
  say("RectBannerAd FailedToReceiveAd event received with message: ");
}

}  // namespace mf
