#pragma once
// Scenes by name (data/scenes/NAME.json), loaded at the end of the frame or in the background.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ref.h"

namespace mf {

class GameObject;

// A loaded scene: its root objects, which it owns. Two are loaded at a time: the active scene and
// the persistent one.
struct Scene {
  // The name it was loaded by; "DontDestroyOnLoad" for the persistent scene.
  std::string name;
  bool persistent = false;  // the objects that survive scene loads
  std::vector<Ref<GameObject>> roots;
};

// A background load: progress runs 0 to 0.9 while the scene is built, then it is activated.
class SceneLoad {
 public:
  virtual ~SceneLoad() = default;
  // 0..0.9 while building, 1 once done.
  virtual float progress() const = 0;
  // Finished: the scene is active, or the load failed and the current scene stays.
  virtual bool done() const = 0;
  // Done without a scene (an unknown name, or data that could not be built).
  virtual bool failed() const = 0;
};

namespace scene {
// Name of the scene shown now ("" before the first load).
const std::string& active_name();
// Whether scene data of that name exists.
bool exists(std::string_view name);
// Replaces the active scene at the end of this frame. An unknown name is logged and ignored.
void load(std::string_view name);
// Builds the scene over the next frames, then replaces the active scene with it.
// An unknown name gives a load that is already done and failed (logged).
Ref<SceneLoad> load_async(std::string_view name);
// Reloads the active scene at the end of this frame.
void reload();
}  // namespace scene

}  // namespace mf
