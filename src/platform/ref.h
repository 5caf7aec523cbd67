#pragma once
// Ref<T>: a handle to an engine object. It keeps the C++ object alive, so it never dangles, and
// tells whether the object is still in a scene. `if (ref)` means "set and not destroyed".
#include <memory>
#include <string>
#include <type_traits>

#include "platform/config_error.h"

namespace mf {

namespace engine {
class World;
class Scheduler;
}  // namespace engine

// Base of scene objects and components: the destroyed flag a Ref reads.
class EngineObject {
 public:
  virtual ~EngineObject() = default;
  // Set when the engine destroys it (end of frame, scene unload); never cleared.
  bool destroyed() const { return destroyed_; }

 protected:
  friend class engine::World;
  bool destroyed_ = false;
};

// A shared handle to a T. For scene objects and components it also reads the destroyed flag; for
// anything else (assets, loads) set means alive.
template <class T>
class Ref {
 public:
  // Unset (default or nullptr), holding p, or sharing the object of a Ref to a derived class.
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(std::shared_ptr<T> p) : p_(std::move(p)) {}
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : p_(other.shared()) {}

  // Set and not destroyed.
  bool alive() const {
    if constexpr (std::is_base_of_v<EngineObject, T>) {
      return p_ && !static_cast<const EngineObject*>(p_.get())->destroyed();
    } else {
      return p_ != nullptr;
    }
  }
  explicit operator bool() const { return alive(); }
  // Set, destroyed or not.
  bool is_set() const { return p_ != nullptr; }

  // The object, destroyed or not; null when unset. Never throws.
  T* get() const { return p_.get(); }
  // Reaching through an unset reference is a configuration error, never a crash.
  T* operator->() const {
    if (!p_) throw ConfigError("reference is not set");
    return p_.get();
  }
  T& operator*() const { return *operator->(); }
  const std::shared_ptr<T>& shared() const { return p_; }
  // Unsets this handle; the object lives on while other handles hold it.
  void reset() { p_.reset(); }

  // The same object as a U when it is one (dynamic cast), else unset.
  template <class U>
  Ref<U> as() const {
    return Ref<U>(std::dynamic_pointer_cast<U>(p_));
  }

  // Same object, destroyed or not; == nullptr means unset.
  friend bool operator==(const Ref& a, const Ref& b) { return a.p_ == b.p_; }
  friend bool operator==(const Ref& a, std::nullptr_t) { return !a.p_; }

 private:
  std::shared_ptr<T> p_;
};

// The target of a reference the operation cannot do without; names the field when it is unset.
template <class T>
T& need(const Ref<T>& ref, const char* field) {
  if (!ref.is_set()) throw ConfigError(std::string(field) + " is not set");
  return *ref.get();
}

}  // namespace mf
