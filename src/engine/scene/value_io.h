#pragma once
// Field values <-> JSON, over the registry's type descriptors. The scene loader, the template
// builder and the scenario driver all read values through read_value, so one value is spelled one
// way everywhere:
//   bool true | int 3 | float 2.5 | string "x" | vec2/3/4 [x, y, z] | colour [r, g, b(, a)] in 0..1
//   or "#RRGGBB(AA)" | rotation: euler degrees [x, y, z] | array [...] | record {"field": ...}
//   object / component reference "/Root/Child" or null | asset and template references by name
//   event [{"target": "/Path", "component": "Class", "op": "Name", "arg": 3}]
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace mf::engine {

// Finds what references in data name. The defaults know assets and templates, no objects.
class RefResolver {
 public:
  virtual ~RefResolver() = default;
  // The object at a path "/Root/Child", or unset.
  virtual Ref<GameObject> object(std::string_view path);
  // The asset of that registry kind and name, or unset.
  virtual Ref<Asset> asset(std::string_view kind, std::string_view name);
  // The template of that name, or unset.
  virtual Ref<Prefab> prefab(std::string_view name);
};

// Resolves paths over the loaded scenes (active, then persistent), inactive objects included.
class WorldResolver : public RefResolver {
 public:
  Ref<GameObject> object(std::string_view path) override;
};

// An object, component or call-target reference left for a second pass.
struct DeferredRef {
  enum class What { Object, Component, CallTarget };
  What what = What::Object;
  void* storage = nullptr;         // the field (null in a check-only read)
  const TypeDesc* type = nullptr;  // the field's type (Object, Component)
  const ClassInfo* cls = nullptr;  // CallTarget: the class the event names
  std::string path;                // "/Root/Child"
  std::string pointer;             // JSON pointer of the reference
  int scope = 0, file_id = 0;      // copied from the context
};

// Where values come from and where their problems go.
struct ValueContext {
  std::string file;                 // prefix of every message
  RefResolver* resolver = nullptr;  // null: assets and templates by the registry's defaults
  bool defer = false;               // record object references in `deferred` instead of resolving
  int scope = 0, file_id = 0;       // caller's tags, copied into each deferred reference
  std::vector<std::string> errors;  // "file: /json/pointer: what is wrong"
  std::vector<DeferredRef> deferred;

  // Adds "file: pointer: what" (without the pointer when it is empty).
  void error(std::string_view pointer, std::string_view what);
  bool ok() const { return errors.empty(); }
};

// Reads `value` into `storage` (a field of type `type`); a null storage only checks. Returns false
// after adding to ctx.errors; the storage may then hold part of the value.
bool read_value(const TypeDesc& type, void* storage, const nlohmann::json& value, ValueContext& ctx,
                const std::string& json_pointer);

// The value in the form read_value reads; references as paths or names, unset as null.
nlohmann::json write_value(const TypeDesc& type, const void* storage);

// Stores the first component of obj that fits a component field; false when none does.
bool assign_first_component(const TypeDesc& type, void* storage, const GameObject& obj);
// The first live component of obj whose class is (or derives from) cls.
Ref<Component> first_component_of(const GameObject& obj, const ClassInfo& cls);
// The registered class a component field holds, or null (a base the registry does not know).
const ClassInfo* field_class(const TypeDesc& type);

// Short description of a JSON value for messages: string "fast", float 2.5, array of 3, ...
std::string describe_json(const nlohmann::json& value);
// A JSON pointer one step deeper (escapes '~' and '/').
std::string pointer_key(const std::string& base, std::string_view key);
std::string pointer_index(const std::string& base, std::size_t index);

}  // namespace mf::engine
