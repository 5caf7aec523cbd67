#pragma once
// What the engine loop needs of its backends. Each has a null twin so the game runs headless.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ref.h"

namespace mf {
class GameObject;
class Prefab;
}  // namespace mf

namespace mf::engine {

class PhysicsBackend {
 public:
  virtual ~PhysicsBackend() = default;
  virtual void step(float dt) = 0;
  // Delivers the trigger and collision enter/exit notifications of the last step.
  virtual void dispatch_contacts() = 0;
};

class PresentBackend {
 public:
  virtual ~PresentBackend() = default;
  // Polls the window and devices into the input state; false when the player closed the window.
  virtual bool poll() = 0;
  // Draws 3D, then UI, then immediate-mode labels.
  virtual void render() = 0;
};

// One scene or template being built from its files; objects stay inert until the world installs them.
class SceneBuild {
 public:
  virtual ~SceneBuild() = default;
  // Does up to `budget_seconds` of work; returns progress 0..1 (1: all objects built).
  virtual float step(double budget_seconds) = 0;
  virtual bool failed() const = 0;
  // Resolves references and hands over the root objects (still marked as under construction).
  virtual std::vector<Ref<GameObject>> finish() = 0;
};

class SceneSource {
 public:
  virtual ~SceneSource() = default;
  virtual bool exists(std::string_view scene) const = 0;
  // Starts building a scene; nullptr (after logging why) when it cannot be read.
  virtual std::unique_ptr<SceneBuild> begin(std::string_view scene) = 0;
  // Builds a template's objects (under construction); unset after logging when it fails.
  virtual Ref<GameObject> build_prefab(const Prefab& prefab) = 0;
};

}  // namespace mf::engine
