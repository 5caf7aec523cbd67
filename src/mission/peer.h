#pragma once
// A member of a component of another subsystem (the countdown, the wave scripts, the briefcase),
// reached through its class's `instance` static by registered name. The mission builds and runs
// without those classes; only the levels that need one fail, with a configuration error that names
// the class and member. Names resolve on first use and are kept, so repeated reads look nothing up.
#include <string>

#include "platform/object.h"

namespace mf {

class PeerMember {
 public:
  PeerMember(const char* cls, const char* member) : cls_(cls), member_(member) {}

  // The class is in this build and has a live instance.
  bool present() const;
  // The live instance of the class, or a ConfigError ("`who` needs TimerScript.instance ...").
  Component& owner(const char* who) const;
  bool get_bool(const char* who) const { return *static_cast<bool*>(field(who, Kind::Bool)); }
  void set_bool(const char* who, bool v) const { *static_cast<bool*>(field(who, Kind::Bool)) = v; }
  int get_int(const char* who) const { return *static_cast<int*>(field(who, Kind::Int)); }
  void set_int(const char* who, int v) const { *static_cast<int*>(field(who, Kind::Int)) = v; }
  // An object field, or the object of a widget / component field.
  GameObject& object(const char* who) const;
  // Calls the member as an operation without argument.
  void call(const char* who) const;

 private:
  void resolve(const char* who) const;
  void* field(const char* who, Kind kind) const;
  [[noreturn]] void fail(const char* who, const std::string& what) const;

  const char* cls_;
  const char* member_;
  mutable const ClassInfo* info_ = nullptr;
  mutable const StaticDesc* instance_ = nullptr;
  mutable const FieldDesc* field_ = nullptr;
  mutable const OpDesc* op_ = nullptr;
};

}  // namespace mf
