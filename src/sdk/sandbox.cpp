/*
 * Gives tests and scripts a handle on the sandbox services: settings and logs are passed on to the
 * shared Hub, and the fire_* methods play the part of the ad network. A fire_* method typically
 * finds its advert, listener or waiting callbacks under the hub's mutex, releases it, then runs
 * the callback on a fresh thread and waits for it. Its return value says whether there was
 * something to fire for, not how the game reacted.
 */
#include "sdk/sandbox.h"

#include "sdk/sandbox_ads.h"

namespace mf::sdk {

using detail::Hub;

// The services take a reference to the hub, so it must exist first; the worker starts last, once
// all three are in place.
Sandbox::Sandbox(SandboxConfig config) : hub_(std::make_shared<Hub>(std::move(config))) {
  hub_->primary = detail::make_primary(*hub_);
  hub_->video = detail::make_video(*hub_);
  hub_->analytics = detail::make_analytics(*hub_);
  hub_->start_worker();
}

// Adverts share ownership of the hub and may outlive this object, so the worker is stopped here
// rather than left to the hub's destructor. The overlay is not owned and may go away next, so its
// pointer is cleared too.
Sandbox::~Sandbox() {
  hub_->stop_worker();
  hub_->set_overlay(nullptr);
}

PrimaryAdNetwork& Sandbox::primary() { return *hub_->primary; }
VideoAdNetwork& Sandbox::video() { return *hub_->video; }
AnalyticsService& Sandbox::analytics() { return *hub_->analytics; }

void Sandbox::set_automatic(bool on) { hub_->automatic.store(on); }
bool Sandbox::automatic() const { return hub_->automatic.load(); }
// Clamps the rate to 0 to 1: 1.5 is stored as 1 and -0.2 as 0.
void Sandbox::set_fill_rate(double rate) { hub_->fill_rate.store(rate < 0 ? 0 : rate > 1 ? 1 : rate); }
void Sandbox::set_overlay(AdOverlay* overlay) { hub_->set_overlay(overlay); }
void Sandbox::set_analytics_failing(bool failing) { hub_->analytics_failing.store(failing); }

std::vector<AdCall> Sandbox::calls() const { return hub_->calls(); }
void Sandbox::clear_calls() { hub_->clear_calls(); }

// Each detail is compared with both the unit and the position, so their order does not matter, and
// an empty one matches anything. Only the calls still kept in the log are searched.
bool Sandbox::called(std::string_view name, std::string_view detail, std::string_view detail2) const {
  const auto fits = [](const AdCall& c, std::string_view d) {
    return d.empty() || c.unit == d || c.position == d;
  };
  for (const auto& c : hub_->calls()) {
    if (c.name == name && fits(c, detail) && fits(c, detail2)) return true;
  }
  return false;
}

std::vector<std::string> Sandbox::events() const { return hub_->events(); }
void Sandbox::clear_events() { hub_->clear_events(); }
int Sandbox::pending_main_thread() const { return hub_->pending_main.load(); }

// ---------------------------------------------------------------- firing by hand

namespace {

// The advert the game holds now, or null (with the reason) when it holds none.
template <class Ad>
std::shared_ptr<Ad> current(Hub& hub, const std::weak_ptr<Ad>& slot, const char* what, std::string& error) {
  // The shared pointer keeps the advert alive after the lock is released and while its callback
  // runs.
  std::shared_ptr<Ad> ad;
  {
    std::lock_guard lock(hub.mutex);
    ad = slot.lock();
  }
  // The game can still hold an advert it has already destroyed; that counts as holding none.
  if (!ad || ad->destroyed()) {
    error = std::string("the game holds no ") + what;
    return nullptr;
  }
  return ad;
}

}  // namespace

bool Sandbox::fire_primary_init(std::string& error) {
  std::vector<std::function<void(const InitializationStatus&)>> waiting;
  {
    std::lock_guard lock(hub_->mutex);
    // Swapping empties the list under the lock and lets the callbacks run outside it, so one that
    // reaches the hub's mutex does not deadlock. Each request is answered once: a second fire
    // fails until the game asks again.
    waiting.swap(hub_->init_waiting);
  }
  if (waiting.empty()) {
    error = "the primary network has not been asked to initialise";
    return false;
  }
  Hub::on_worker([&] {
    for (auto& done : waiting) done(InitializationStatus{});
  });
  return true;
}

bool Sandbox::fire_banner(AdSize size, BannerEvent event, std::string& error) {
  // Slot 0 holds the plain banner and slot 1 any other size.
  auto ad = current(*hub_, hub_->banner[size == AdSize::Banner ? 0 : 1],
                    size == AdSize::Banner ? "banner" : "rectangle banner", error);
  if (!ad) return false;
  Hub::on_worker([&] {
    if (event == BannerEvent::Loaded) {
      ad->deliver_loaded();
    } else {
      ad->deliver_failed("No fill.");
    }
  });
  return true;
}

bool Sandbox::fire_interstitial(InterstitialSlot slot, InterstitialEvent event, std::string& error) {
  auto ad = current(*hub_, hub_->interstitial[slot == InterstitialSlot::Main ? 0 : 1],
                    slot == InterstitialSlot::Main ? "interstitial" : "splash interstitial", error);
  if (!ad) return false;
  Hub::on_worker([&] { ad->deliver(event); });
  return true;
}

bool Sandbox::fire_rewarded(RewardedEvent event, std::string& error) {
  auto ad = current(*hub_, hub_->rewarded, "rewarded advert", error);
  if (!ad) return false;
  Hub::on_worker([&] { ad->deliver(event); });
  return true;
}

bool Sandbox::fire_app_open(AppOpenEvent event, std::string& error) {
  // Load results are settled against the queue of waiting loads rather than a held advert, so they
  // are handled before looking one up. The remaining events need an advert.
  if (event == AppOpenEvent::Loaded || event == AppOpenEvent::LoadFailed) {
    bool done = false;
    Hub::on_worker([&] { done = detail::finish_app_open_load(*hub_, event == AppOpenEvent::Loaded); });
    if (!done) error = "no app-open advert is loading";
    return done;
  }
  auto ad = current(*hub_, hub_->app_open, "app-open advert", error);
  if (!ad) return false;
  Hub::on_worker([&] { ad->deliver(event); });
  return true;
}

bool Sandbox::fire_video_init(bool ok, std::string& error) {
  std::weak_ptr<VideoInitListener> weak;
  {
    std::lock_guard lock(hub_->mutex);
    if (!hub_->video_init_called) {
      error = "the video network has not been asked to initialise";
      return false;
    }
    weak = hub_->video_init;
  }
  Hub::on_worker([&] {
    // Readiness is set before the listener is told, so a listener that starts loading at once
    // finds the network ready. It is set even when the listener has gone, and the method then
    // still returns true.
    if (ok) hub_->video_ready = true;
    auto l = weak.lock();
    if (!l) return;
    if (ok) {
      l->OnInitializationComplete();
    } else {
      l->OnInitializationFailed(VideoInitError::InternalError, "The sandbox refused to initialise");
    }
  });
  return true;
}

bool Sandbox::fire_video(VideoEvent event, const std::string& placement, VideoCompletion state,
                         std::string& error) {
  const bool load = event == VideoEvent::Loaded || event == VideoEvent::LoadFailed;
  std::shared_ptr<VideoLoadListener> loader;
  std::shared_ptr<VideoShowListener> shower;
  {
    std::lock_guard lock(hub_->mutex);
    // A placement the game never named still reaches the listener the game gave last.
    if (load) {
      // If the game loaded only "A" and "B" is fired, the lookup falls back to the listener for
      // "A", which is then told about "B". An entry whose listener has expired does not fall back.
      auto it = hub_->video_load.find(placement);
      if (it == hub_->video_load.end()) it = hub_->video_load.find(hub_->last_load_placement);
      if (it != hub_->video_load.end()) loader = it->second.lock();
      // Marked under the name that was fired, not that of the fallback, and before the callback,
      // so a listener asking at once sees it loaded.
      if (event == VideoEvent::Loaded) hub_->video_loaded[placement] = true;
    } else {
      auto it = hub_->video_show.find(placement);
      if (it == hub_->video_show.end()) it = hub_->video_show.find(hub_->last_show_placement);
      if (it != hub_->video_show.end()) shower = it->second.lock();
    }
  }
  // Guarantees that the pointer used in the switch is set: load events use only loader, show
  // events only shower.
  if (load ? !loader : !shower) {
    error = load ? "the video network has not been asked to load a placement"
                 : "the video network has not been asked to show a placement";
    return false;
  }
  Hub::on_worker([&] {
    switch (event) {
      case VideoEvent::Loaded:
        loader->OnVideoAdLoaded(placement);
        break;
      case VideoEvent::LoadFailed:
        loader->OnVideoAdFailedToLoad(placement, VideoLoadError::NoFill, "No fill for " + placement);
        break;
      case VideoEvent::ShowStart:
        shower->OnVideoAdShowStart(placement);
        break;
      case VideoEvent::ShowClick:
        shower->OnVideoAdShowClick(placement);
        break;
      case VideoEvent::ShowFailure:
        shower->OnVideoAdShowFailure(placement, VideoShowError::NotReady, placement + " is not ready");
        break;
      case VideoEvent::ShowComplete:
        // The only event that uses `state`; the others ignore it.
        shower->OnVideoAdShowComplete(placement, state);
        break;
    }
  });
  return true;
}

bool Sandbox::fire_analytics(bool available, std::string& error) {
  std::vector<std::function<void(DependencyStatus)>> checks;
  {
    std::lock_guard lock(hub_->mutex);
    // Taken out under the lock and called outside it, so a check can ask again from its own
    // callback and be queued for the next fire.
    checks.swap(hub_->dependency_checks);
  }
  if (checks.empty()) {
    error = "the analytics service has not been asked to check its dependencies";
    return false;
  }
  Hub::on_worker([&] {
    for (auto& c : checks) c(available ? DependencyStatus::Available : DependencyStatus::UnavailableMissing);
  });
  return true;
}

void Sandbox::fire_app_state(AppState state) {
  // There is no advert to look up here, so there is nothing to fail: the state goes straight to
  // the primary network, and the call returns once it has been handled.
  Hub::on_worker([&] { hub_->primary->AppStateChanged(state); });
}

}  // namespace mf::sdk
