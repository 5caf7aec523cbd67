#pragma once
// The video ad network: initialise with the app's id, then load and show placements by id.
// Listeners are called on the network's threads and held weakly: a listener that is gone hears
// nothing.
#include <memory>
#include <string>

namespace mf::sdk {

// Why an initialisation, a load or a show failed, as the network reports it.
enum class VideoInitError { Unknown, InternalError, InvalidArgument, AdBlockerDetected };
enum class VideoLoadError { Unknown, InitializeFailed, InternalError, InvalidArgument, NoFill, Timeout };
enum class VideoShowError {
  Unknown,
  NotInitialized,
  NotReady,
  VideoPlayerError,
  InvalidArgument,
  NoConnection,
  AlreadyShowing,
  InternalError,
  Timeout
};
// How a show ended: skipped, watched to the end, or stopped by an error.
enum class VideoCompletion { Skipped, Completed, Unknown };

// The network's spellings, upper case with underscores: "NO_FILL", "NOT_READY", "COMPLETED", ...
const char* video_error_name(VideoInitError e);
const char* video_error_name(VideoLoadError e);
const char* video_error_name(VideoShowError e);
const char* video_completion_name(VideoCompletion c);

// Hears how Initialize ended.
class VideoInitListener {
 public:
  virtual ~VideoInitListener() = default;
  virtual void OnInitializationComplete() = 0;
  virtual void OnInitializationFailed(VideoInitError error, const std::string& message) = 0;
};

// Hears how a Load of a placement ended.
class VideoLoadListener {
 public:
  virtual ~VideoLoadListener() = default;
  virtual void OnVideoAdLoaded(const std::string& placement) = 0;
  virtual void OnVideoAdFailedToLoad(const std::string& placement, VideoLoadError error,
                                     const std::string& message) = 0;
};

// Hears a Show: a failure, or its start (and clicks) and then its completion.
class VideoShowListener {
 public:
  virtual ~VideoShowListener() = default;
  virtual void OnVideoAdShowFailure(const std::string& placement, VideoShowError error,
                                    const std::string& message) = 0;
  virtual void OnVideoAdShowStart(const std::string& placement) = 0;
  virtual void OnVideoAdShowClick(const std::string& placement) = 0;
  virtual void OnVideoAdShowComplete(const std::string& placement, VideoCompletion state) = 0;
};

class VideoAdNetwork {
 public:
  virtual ~VideoAdNetwork() = default;
  // Starts the network for the app; test_mode asks for test adverts.
  virtual void Initialize(const std::string& app_id, bool test_mode,
                          std::weak_ptr<VideoInitListener> listener) = 0;
  // Initialisation has completed.
  virtual bool IsInitialized() const = 0;
  // Fetches an advert for the placement; it fails until the network is initialised.
  virtual void Load(const std::string& placement, std::weak_ptr<VideoLoadListener> listener) = 0;
  // Plays the placement's loaded advert, using the load up; one not loaded fails with NotReady.
  virtual void Show(const std::string& placement, std::weak_ptr<VideoShowListener> listener) = 0;
};

}  // namespace mf::sdk
