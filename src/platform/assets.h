#pragma once
// Assets: shared, named, read-only things scene data refers to by name (audio clips, sprites,
// materials, meshes, fonts, templates). Each asset class names its kind for the registry.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ref.h"

namespace mf {

// Base of every asset. The name is its key in the asset list, unique within its kind.
class Asset {
 public:
  virtual ~Asset() = default;
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

namespace assets {
// Adds (or replaces) a named asset of a kind.
// An unset asset is ignored. Main thread only, as is the rest of the list.
void add(std::string_view kind, const Ref<Asset>& asset);
// The asset of that kind and name, or an unset Ref.
Ref<Asset> find(std::string_view kind, std::string_view name);
// The names of a kind's assets, sorted; empty for an unknown kind.
std::vector<std::string> names(std::string_view kind);
// Forgets every asset; Refs held elsewhere keep theirs alive.
void clear();

// The asset of T's kind and that name, unset when absent or not a T.
template <class T>
Ref<T> get(std::string_view name) {
  return find(T::kAssetKind, name).template as<T>();
}
}  // namespace assets

// A template of objects (data/templates/NAME.json), copied into a scene by instantiate().
class Prefab : public Asset {
 public:
  static constexpr const char* kAssetKind = "template";
};

}  // namespace mf
