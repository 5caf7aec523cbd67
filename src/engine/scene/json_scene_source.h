#pragma once
// Placeholder until the JSON scene loader lands: knows the three scene names, builds nothing.
#include <string>
#include "engine/core/backends.h"
#include "platform/object.h"
namespace mf::engine {
class JsonSceneSource : public SceneSource {
 public:
  explicit JsonSceneSource(std::string root) : root_(std::move(root)) {}
  bool exists(std::string_view s) const override { return s == "Splash" || s == "Main" || s == "Industry"; }
  std::unique_ptr<SceneBuild> begin(std::string_view) override {
    struct B : SceneBuild {
      float step(double) override { return 1; }
      bool failed() const override { return false; }
      std::vector<Ref<GameObject>> finish() override { return {}; }
    };
    return std::make_unique<B>();
  }
  Ref<GameObject> build_prefab(const Prefab&) override { return {}; }

 private:
  std::string root_;
};
}  // namespace mf::engine
