// The sandbox video network: placements load after a delay and play as full-screen adverts that
// may be skipped.
#include "sdk/hub.h"

namespace mf::sdk::detail {

namespace {

class SandboxVideo : public VideoAdNetwork {
 public:
  explicit SandboxVideo(Hub& hub) : hub_(hub) {}

  void Initialize(const std::string& app_id, bool, std::weak_ptr<VideoInitListener> listener) override {
    hub_.record("video.init", app_id);
    {
      std::lock_guard lock(hub_.mutex);
      // The listener and the called flag are stored in both modes and change under one lock, so a
      // reader holding it sees them together.
      hub_.video_init = listener;
      hub_.video_init_called = true;
    }
    if (!hub_.automatic.load()) return;
    std::weak_ptr<Hub> weak = hub_.weak_from_this();
    hub_.after(hub_.load_delay(), [weak, listener] {
      auto hub = weak.lock();
      if (!hub) return;
      // Set before the callback, so a listener that calls IsInitialized from inside it gets true.
      // The flag is set even when the listener has gone.
      hub->video_ready = true;
      if (auto l = listener.lock()) l->OnInitializationComplete();
    });
  }

  bool IsInitialized() const override { return hub_.video_ready.load(); }

  void Load(const std::string& placement, std::weak_ptr<VideoLoadListener> listener) override {
    hub_.record("video.load." + placement);
    {
      std::lock_guard lock(hub_.mutex);
      // Listeners are kept by placement, so a second Load of the same placement replaces the first
      // one's entry.
      hub_.video_load[placement] = listener;
      hub_.last_load_placement = placement;
    }
    if (!hub_.automatic.load()) return;
    std::weak_ptr<Hub> weak = hub_.weak_from_this();
    hub_.after(hub_.load_delay(), [weak, placement, listener] {
      auto hub = weak.lock();
      auto l = listener.lock();
      // Without a live listener the load is dropped whole, and the placement isn't marked as
      // loaded.
      if (!hub || !l) return;
      // A load that comes due before initialization has finished is reported as NoFill, the same
      // as a real lack of adverts.
      if (hub->video_ready.load() && hub->fills()) {
        {
          // The lock closes before the callback, because a listener may call Show at once and Show
          // takes the same mutex.
          std::lock_guard lock(hub->mutex);
          hub->video_loaded[placement] = true;
        }
        l->OnVideoAdLoaded(placement);
      } else {
        l->OnVideoAdFailedToLoad(placement, VideoLoadError::NoFill, "No fill for " + placement);
      }
    });
  }

  void Show(const std::string& placement, std::weak_ptr<VideoShowListener> listener) override {
    hub_.record("video.show." + placement);
    bool loaded = false;
    {
      std::lock_guard lock(hub_.mutex);
      hub_.video_show[placement] = listener;
      hub_.last_show_placement = placement;
      // A placement never loaded gets a new false entry here and so counts as not ready. Reading
      // and clearing under one lock lets a load serve just one Show.
      loaded = hub_.video_loaded[placement];
      hub_.video_loaded[placement] = false;
    }
    if (!hub_.automatic.load()) return;
    if (!loaded) {
      hub_.after(0, [placement, listener] {
        if (auto l = listener.lock())
          l->OnVideoAdShowFailure(placement, VideoShowError::NotReady, placement + " is not ready");
      });
      return;
    }
    hub_.after(0, [placement, listener] {
      if (auto l = listener.lock()) l->OnVideoAdShowStart(placement);
    });
    FullscreenLook look{FullscreenKind::Video, "Video test ad: " + placement, hub_.fullscreen_seconds(),
                        true};
    // Both endings are reported as complete; the second argument tells a full view from a skipped
    // one.
    hub_.play(look, [placement, listener](bool watched) {
      if (auto l = listener.lock())
        l->OnVideoAdShowComplete(placement, watched ? VideoCompletion::Completed : VideoCompletion::Skipped);
    });
  }

 private:
  Hub& hub_;
};

}  // namespace

std::unique_ptr<VideoAdNetwork> make_video(Hub& hub) { return std::make_unique<SandboxVideo>(hub); }

}  // namespace mf::sdk::detail
