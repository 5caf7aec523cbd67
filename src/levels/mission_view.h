#pragma once
// The mission manager and the menu's level index as these level components see them: through their
// registered names (GameManager::instance and its members, MainScript::levelCount), so the level
// scripts need no header of the manager. Every read names what is missing in a ConfigError.
#include <string>
#include <string_view>

#include "platform/audio.h"
#include "platform/component.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace mf::levels {

// MainScript::levelCount.
int level_index();

class MissionView {
 public:
  // GameManager::instance; a ConfigError when it is unset or gone.
  static MissionView current();
  // GameManager::<name>, a static bool (wingame).
  static bool& flag(std::string_view name);
  // Reads the members of another class under the manager's name (test managers).
  static void use_class(std::string name);
  static const std::string& class_name();

  GameObject& object(std::string_view field) const;
  GameObject& object_at(std::string_view field, int index) const;
  int int_at(std::string_view field, int index) const;
  AudioSource& audio(std::string_view field) const;

 private:
  explicit MissionView(Ref<Component> manager) : manager_(std::move(manager)) {}
  void* storage(std::string_view field, Kind kind, bool list) const;
  void* entry(std::string_view field, int index, Kind kind) const;
  Ref<Component> manager_;
};

}  // namespace mf::levels
