#pragma once
// Scenes and templates from JSON files: data/scenes/NAME.json and data/templates/NAME.json.
//
//   { "include": ["Shared/Lights.json"],     // scene files whose objects join this scene
//     "objects": [
//       { "name": "Door", "tag": "Untagged", "layer": 0, "active": true,
//         "transform": { "position": [0, 0, 5], "rotation": [0, 90, 0], "scale": [1, 1, 1] },
//         "components": [ { "type": "SlidingDoor", "enabled": true, "speed": 2, "panel": "/Level/Panel" } ],
//         "children": [ ... ] },
//       { "template": "Alien", "name": "Alien 1", "transform": { ... },
//         "set": { "EnemyHealth": { "hitPoints": 50 }, "Head:LocationDamage": { "multiplier": 2 } } } ] }
//
// Defaults: name "GameObject", tag "Untagged", layer 0, active true, enabled true, identity
// transform; rotations are euler degrees. Paths "/A/B" start at the scene's root objects (included
// files share the scene's paths); inside a template they start at the template's own root, so a
// template only reaches its own objects. A template file holds exactly one root object; includes in
// a template are relative to data/templates. A template instance takes every key a plain object
// does; "set" changes fields of the instance's components: "Class" on its root, "Child/Path:Class"
// below it. A class with a field of its own named "type" (Light, Image) is named with "class"
// instead: { "class": "Image", "type": 3, "fillAmount": 0.5 }. Comments (//) are allowed.
//
// A MeshRenderer's "mesh" names a primitive ("box", ...), a model of data/models/NAME.json, or a
// model file "NAME.glb" (data/models/NAME.glb, docs/models.md); a model file that is not there or
// cannot be used is logged with the file and draws a magenta placeholder, and the scene still loads.
//
// Every problem is logged as "file: /json/pointer: what is wrong", all of them in one pass, and a
// file with any problem builds nothing.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/backends.h"

#ifndef MF_DATA_DIR
#define MF_DATA_DIR "data"
#endif

namespace mf::engine {

struct ScenePlan;
struct SceneDoc;

class JsonSceneSource : public SceneSource {
 public:
  // Registers every data_dir/templates/**.json as a template asset named by its relative path.
  explicit JsonSceneSource(std::string data_dir = MF_DATA_DIR);
  ~JsonSceneSource() override;

  bool exists(std::string_view scene) const override;
  std::unique_ptr<SceneBuild> begin(std::string_view scene) override;
  Ref<GameObject> build_prefab(const Prefab& prefab) override;

  const std::string& data_dir() const { return dir_; }
  const std::vector<std::string>& template_names() const { return template_names_; }

 private:
  friend class ScenePlanner;
  struct TemplateEntry {
    std::shared_ptr<const ScenePlan> plan;  // checked, ready to build
    bool failed = false;
  };

  std::string dir_;
  std::vector<std::string> template_names_;
  std::map<std::string, std::shared_ptr<const SceneDoc>, std::less<>> template_docs_;
  std::map<std::string, TemplateEntry, std::less<>> templates_;
};

}  // namespace mf::engine
