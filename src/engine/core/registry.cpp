/*
 * Keeps the name tables through which classes and records are found at run time, along with the
 * lookups on their descriptions, the running of calls bound to an Event, and readable type names.
 * The registry stores pointers only, so an added description must outlive its use. Lookups by name
 * return null when nothing matches.
 */
#include "platform/registry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>

#include "engine/core/guard.h"
#include "platform/component.h"

namespace mf {

// There is no default label, so a compiler can warn when a new kind lacks a name; "?" covers
// values outside the enum.
const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Bool:
      return "bool";
    case Kind::Int:
      return "int";
    case Kind::Float:
      return "float";
    case Kind::String:
      return "string";
    case Kind::Vec2:
      return "vec2";
    case Kind::Vec3:
      return "vec3";
    case Kind::Vec4:
      return "vec4";
    case Kind::Color:
      return "colour";
    case Kind::Quat:
      return "rotation";
    case Kind::Array:
      return "array";
    case Kind::Record:
      return "record";
    case Kind::Object:
      return "object reference";
    case Kind::Component:
      return "component reference";
    case Kind::Asset:
      return "asset reference";
    case Kind::Prefab:
      return "template reference";
    case Kind::Event:
      return "event";
  }
  return "?";
}

const char* arg_kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::None:
      return "no argument";
    case ArgKind::Int:
      return "int";
    case ArgKind::Float:
      return "float";
    case ArgKind::String:
      return "string";
  }
  return "?";
}

const FieldDesc* RecordDesc::field(std::string_view n) const {
  for (const auto& f : fields) {
    if (f.name == n) return &f;
  }
  return nullptr;
}

// Searches this class's own list only; unlike static_field it does not climb to base.
const OpDesc* ClassInfo::op(std::string_view n) const {
  for (const auto& o : ops) {
    if (o.name == n) return &o;
  }
  return nullptr;
}

const RoutineDesc* ClassInfo::routine(std::string_view n) const {
  for (const auto& r : routines) {
    if (r.name == n) return &r;
  }
  return nullptr;
}

const StaticDesc* ClassInfo::static_field(std::string_view n) const {
  // Starts at the class itself, so a derived static hides one of the same name in a base.
  for (const ClassInfo* c = this; c; c = c->base) {
    for (const auto& s : c->statics) {
      if (s.name == n) return &s;
    }
  }
  return nullptr;
}

bool ClassInfo::is_a(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->base) {
    // Compares addresses, so a class must have exactly one ClassInfo. A class counts as itself.
    if (c == &other) return true;
  }
  return false;
}

void Event::invoke() const {
  for (const Call& call : calls) {
    // A lost target costs only its own call; the loop goes on to the next.
    if (!call.target) {
      log::error("event: the target of a bound call is gone");
      continue;
    }
    Component& c = *call.target;
    if (call.op) {
      engine::guarded(&c, call.op->name, [&] { call.op->call(c, call.arg); });
    } else if (call.routine) {
      c.start_routine(call.routine->name);
    }
  }
}

namespace registry {
namespace {
struct Tables {
  std::map<std::string, const ClassInfo*, std::less<>> classes;
  std::map<std::string, const RecordDesc*, std::less<>> records;
  std::vector<const ClassInfo*> list;
};
// Built on first use, so add works from static initialisers in any order.
Tables& tables() {
  static Tables t;
  return t;
}
}  // namespace

void add(const ClassInfo& info) {
  auto& t = tables();
  // The first registration of a name wins; list grows only with the map, so both hold the same
  // classes.
  if (t.classes.emplace(info.name, &info).second) t.list.push_back(&info);
}
void add_record(const RecordDesc& desc) { tables().records.emplace(desc.name, &desc); }
const ClassInfo* find(std::string_view name) {
  auto& t = tables();
  auto it = t.classes.find(name);
  return it == t.classes.end() ? nullptr : it->second;
}
const RecordDesc* find_record(std::string_view name) {
  auto& t = tables();
  auto it = t.records.find(name);
  return it == t.records.end() ? nullptr : it->second;
}
const std::vector<const ClassInfo*>& classes() { return tables().list; }
}  // namespace registry

std::string demangle(const char* mangled) {
  int status = 0;
  char* out = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // Falls back to the raw name on failure. On success "N2mf6PlayerE" becomes "mf::Player", and
  // "Player" once the prefix is cut.
  std::string name = status == 0 && out ? out : mangled;
  // __cxa_demangle allocates with malloc, so the text is copied first and the buffer freed here;
  // freeing null does nothing.
  std::free(out);
  // Game code reads better without the namespace.
  if (name.rfind("mf::", 0) == 0) name.erase(0, 4);
  return name;
}

}  // namespace mf
