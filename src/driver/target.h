#pragma once
// Scenario targets: `Class`, `Class@/object/path`, `Class.field[3].sub`, `Class::static`,
// `/object/path`. A value that holds an object or component reference stands for what it refers to.
#include <string>
#include <string_view>

#include "platform/object.h"
#include "platform/registry.h"

namespace mf::app {

struct Target {
  std::string spelled;             // as written, for messages
  Ref<GameObject> object;          // an object target (or the object of a component target)
  Ref<Component> component;        // a component target, or the owner of a field
  const TypeDesc* type = nullptr;  // a value target: its type and storage
  void* storage = nullptr;
  bool is_static = false;

  bool is_value() const { return type != nullptr; }
  // The component this target stands for (itself, or the one a reference field holds).
  Ref<Component> as_component() const;
  // The object this target stands for.
  Ref<GameObject> as_object() const;
};

// Resolves `text` over the loaded scenes; false with `error` saying what did not resolve.
bool resolve_target(std::string_view text, Target& out, std::string& error);

// Every object of the loaded scenes whose path is `path` (a leading '/' is optional); inactive too.
// Objects found are remembered by path, so that `target_gone` can tell a removed one from a typo.
Ref<GameObject> object_at(std::string_view path);

// Whether what `text` names was destroyed: a reference (field or static) to a destroyed object or
// component, an object path that held an object earlier in the run and holds none now, a class
// with no component left. False with `error` when there is nothing to ask (an unset reference, a
// path never seen).
bool target_gone(std::string_view text, bool& gone, std::string& error);

}  // namespace mf::app
