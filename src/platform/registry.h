#pragma once
// Reflection: every component class and record type registers its fields, operations, routines
// and statics by name. The scene loader, button bindings, delayed calls by name and the scenario
// driver all read the same registry, so a name is spelled once.
//
//   class Door : public Component {
//     MF_CLASS(Door)
//    public:
//     float speed = 1;
//     void Open();
//   };
//   void Door::describe(ClassBuilder<Door>& c) { c.field("speed", &Door::speed).op("Open", &Door::Open); }
//   MF_REGISTER(Door)  // in the .cpp
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/math.h"
#include "platform/ref.h"
#include "platform/routine.h"

namespace mf {

class Component;
class GameObject;
class Asset;
class Prefab;
struct ClassInfo;
struct RecordDesc;

// What a field holds: a value, a list, a record, a reference, or an event of bound calls.
enum class Kind {
  Bool,
  Int,
  Float,
  String,
  Vec2,
  Vec3,
  Vec4,
  Color,
  Quat,
  Array,
  Record,
  Object,
  Component,
  Asset,
  Prefab,
  Event
};
// The one argument an operation called by name takes, if any.
enum class ArgKind { None, Int, Float, String };

// Names for messages: "colour", "component reference", "no argument", ...
const char* kind_name(Kind kind);
const char* arg_kind_name(ArgKind kind);

// Describes one value type a field can hold. Function pointers work on the field's storage.
struct TypeDesc {
  Kind kind;
  std::string name;                              // for messages: "float", "array of vec3", a class name
  const TypeDesc* elem = nullptr;                // Array: element type
  const RecordDesc* (*record)() = nullptr;       // Record: its fields
  std::size_t (*size)(const void*) = nullptr;    // Array
  void* (*at)(void*, std::size_t) = nullptr;     // Array
  void (*resize)(void*, std::size_t) = nullptr;  // Array
  // Component and asset references: store the value if it is of the field's class; false if not.
  bool (*assign_component)(void* field, const Ref<Component>& c) = nullptr;
  Ref<Component> (*read_component)(const void* field) = nullptr;
  bool (*assign_asset)(void* field, const Ref<Asset>& a) = nullptr;
  Ref<Asset> (*read_asset)(const void* field) = nullptr;
  void (*reset_ref)(void* field) = nullptr;  // Component and asset references: unset the field
  std::string asset_kind;                    // Asset: the asset registry's kind ("audio", "sprite", ...)
};

// One named field of a record or class. Descriptors are made once and never freed.
struct FieldDesc {
  std::string name;
  const TypeDesc* type;
  std::function<void*(void*)> address;  // owner storage -> field storage
};

// The fields of a record type, or of a class, in registration order.
struct RecordDesc {
  std::string name;
  std::vector<FieldDesc> fields;
  // The field of that name, or null.
  const FieldDesc* field(std::string_view name) const;
};

// One argument of an operation called by name.
struct OpArg {
  ArgKind kind = ArgKind::None;
  // The value for kind; the other two are ignored.
  int i = 0;
  float f = 0;
  std::string s;
};

// An operation callable by name: a void member function taking nothing, an int, a float or a string.
struct OpDesc {
  std::string name;
  ArgKind arg = ArgKind::None;
  // Calls it on a component of the class; the argument's kind must be `arg`.
  std::function<void(Component&, const OpArg&)> call;
};

// A routine startable by name: a member function returning Routine.
struct RoutineDesc {
  std::string name;
  std::function<Routine(Component&)> make;  // makes the coroutine on a component of the class, unstarted
};

// A static variable of a class (its `instance`, a counter), readable by name.
struct StaticDesc {
  std::string name;
  const TypeDesc* type;
  void* address;
};

// Everything the registry knows of one component class.
struct ClassInfo {
  std::string name;
  // The registered base it inherit()s from, or null.
  const ClassInfo* base = nullptr;
  RecordDesc record;  // fields, the base class's first, owner storage is the Component*
  // Operations and routines, the inherited ones included; statics are the class's own only.
  std::vector<OpDesc> ops;
  std::vector<RoutineDesc> routines;
  std::vector<StaticDesc> statics;
  std::function<std::shared_ptr<Component>()> create;  // empty for abstract classes
  // Whether the class overrides update / fixed_update / late_update: only those are on the lists.
  bool has_update = false, has_fixed_update = false, has_late_update = false;
  // Among the components that start in the same frame, lower orders start first; equal orders keep
  // their creation order. For a class that reads another's `instance` in its start.
  int start_order = 0;

  // By name, or null; static_field also searches the bases.
  const OpDesc* op(std::string_view name) const;
  const RoutineDesc* routine(std::string_view name) const;
  const StaticDesc* static_field(std::string_view name) const;
  // This class or one of its registered bases is `other`.
  bool is_a(const ClassInfo& other) const;
};

// A call bound in scene data: a button's handler, an animation event. Resolved at load.
struct Call {
  Ref<Component> target;
  // One of the two is set: an operation, or else a routine of that name.
  const OpDesc* op = nullptr;
  const RoutineDesc* routine = nullptr;
  OpArg arg;  // bound in data; kind None lets a slider or toggle pass its value
};

// A list of bound calls, run in order; a failing call is logged and the others still run.
struct Event {
  std::vector<Call> calls;
  // Runs the calls in order; a routine call starts the target's routine. A target that is gone is
  // logged and skipped.
  void invoke() const;
  bool empty() const { return calls.empty(); }
};

namespace registry {
// Registers a class under its name; a second class of the same name is ignored.
void add(const ClassInfo& info);
// Registers a record type under its name (the first one wins); find_record looks it up.
void add_record(const RecordDesc& desc);
// The class of that name, or null.
const ClassInfo* find(std::string_view name);
const RecordDesc* find_record(std::string_view name);
// Every registered class, in registration order.
const std::vector<const ClassInfo*>& classes();
}  // namespace registry

// A readable type name from typeid(...).name(), without the "mf::" prefix.
std::string demangle(const char* mangled);

// ---- type descriptors for field types ----

// Traits for make_type_desc: std::vector, and Ref with its target type.
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_ref : std::false_type {};
template <class T>
struct is_ref<Ref<T>> : std::true_type {
  using type = T;
};

// Record T's field list, built from T::describe on first use.
template <class T>
const RecordDesc* record_desc();
// The descriptor of field type T, built once (make_type_desc) and never freed.
template <class T>
const TypeDesc* type_of();

// Builds a descriptor for T; a field type the registry cannot hold does not compile.
template <class T>
const TypeDesc* make_type_desc() {
  auto* d = new TypeDesc{};
  if constexpr (std::is_same_v<T, bool>) {
    d->kind = Kind::Bool, d->name = "bool";
  } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, int32_t>) {
    d->kind = Kind::Int, d->name = "int";
  } else if constexpr (std::is_same_v<T, float>) {
    d->kind = Kind::Float, d->name = "float";
  } else if constexpr (std::is_same_v<T, std::string>) {
    d->kind = Kind::String, d->name = "string";
  } else if constexpr (std::is_same_v<T, vec2>) {
    d->kind = Kind::Vec2, d->name = "vec2";
  } else if constexpr (std::is_same_v<T, vec3>) {
    d->kind = Kind::Vec3, d->name = "vec3";
  } else if constexpr (std::is_same_v<T, vec4>) {
    d->kind = Kind::Vec4, d->name = "vec4";
  } else if constexpr (std::is_same_v<T, Color>) {
    d->kind = Kind::Color, d->name = "colour";
  } else if constexpr (std::is_same_v<T, quat>) {
    d->kind = Kind::Quat, d->name = "rotation";
  } else if constexpr (std::is_same_v<T, Event>) {
    d->kind = Kind::Event, d->name = "event";
  } else if constexpr (is_vector<T>::value) {
    using E = typename T::value_type;
    d->kind = Kind::Array;
    d->elem = type_of<E>();
    d->name = "array of " + d->elem->name;
    d->size = [](const void* p) { return static_cast<const T*>(p)->size(); };
    d->at = [](void* p, std::size_t i) -> void* { return &(*static_cast<T*>(p))[i]; };
    d->resize = [](void* p, std::size_t n) { static_cast<T*>(p)->resize(n); };
  } else if constexpr (is_ref<T>::value) {
    using U = typename is_ref<T>::type;
    if constexpr (std::is_same_v<U, GameObject>) {
      d->kind = Kind::Object, d->name = "object";
    } else if constexpr (std::is_same_v<U, Prefab>) {
      d->kind = Kind::Prefab, d->name = "template";
    } else if constexpr (std::is_base_of_v<Component, U>) {
      d->kind = Kind::Component;
      d->name = demangle(typeid(U).name());
      d->assign_component = [](void* field, const Ref<Component>& c) {
        auto cast = std::dynamic_pointer_cast<U>(c.shared());
        if (!cast) return false;
        *static_cast<Ref<U>*>(field) = Ref<U>(std::move(cast));
        return true;
      };
      d->read_component = [](const void* field) {
        return Ref<Component>(*static_cast<const Ref<U>*>(field));
      };
      d->reset_ref = [](void* field) { static_cast<Ref<U>*>(field)->reset(); };
    } else {
      static_assert(std::is_base_of_v<Asset, U>, "Ref field of an unsupported type");
      d->kind = Kind::Asset;
      d->name = demangle(typeid(U).name());
      d->asset_kind = U::kAssetKind;
      d->assign_asset = [](void* field, const Ref<Asset>& a) {
        auto cast = std::dynamic_pointer_cast<U>(a.shared());
        if (!cast) return false;
        *static_cast<Ref<U>*>(field) = Ref<U>(std::move(cast));
        return true;
      };
      d->read_asset = [](const void* field) { return Ref<Asset>(*static_cast<const Ref<U>*>(field)); };
      d->reset_ref = [](void* field) { static_cast<Ref<U>*>(field)->reset(); };
    }
  } else if constexpr (requires { T::kRecordName; }) {
    d->kind = Kind::Record;
    d->name = T::kRecordName;
    d->record = &record_desc<T>;
  } else {
    static_assert(sizeof(T) == 0, "field of a type the registry does not know");
  }
  return d;
}

template <class T>
const TypeDesc* type_of() {
  static const TypeDesc* d = make_type_desc<T>();
  return d;
}

// Builds a record's field list: `static void describe(RecordBuilder<T>&)`.
template <class T>
class RecordBuilder {
 public:
  explicit RecordBuilder(RecordDesc& desc) : desc_(desc) {}
  // Adds a field by member pointer; its type must be one type_of knows.
  template <class F>
  RecordBuilder& field(std::string name, F T::*member) {
    desc_.fields.push_back({std::move(name), type_of<F>(),
                            [member](void* owner) -> void* { return &(static_cast<T*>(owner)->*member); }});
    return *this;
  }

 private:
  RecordDesc& desc_;
};

template <class T>
const RecordDesc* record_desc() {
  static const RecordDesc* d = [] {
    auto* r = new RecordDesc{};
    r->name = T::kRecordName;
    RecordBuilder<T> b(*r);
    T::describe(b);
    return r;
  }();
  return d;
}

// Builds a component class's registration: `static void describe(ClassBuilder<T>&)`.
template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  // Takes over the fields, operations and routines of a registered base class.
  template <class B>
  ClassBuilder& inherit() {
    static_assert(std::is_base_of_v<B, T>);
    const ClassInfo& b = B::class_info();
    info_.base = &b;
    for (const auto& f : b.record.fields) info_.record.fields.push_back(f);
    for (const auto& o : b.ops) info_.ops.push_back(o);
    for (const auto& r : b.routines) info_.routines.push_back(r);
    return *this;
  }

  // Adds a field by member pointer; its type must be one type_of knows.
  template <class F>
  ClassBuilder& field(std::string name, F T::*member) {
    info_.record.fields.push_back({std::move(name), type_of<F>(), [member](void* owner) -> void* {
                                     return &(static_cast<T*>(static_cast<Component*>(owner))->*member);
                                   }});
    return *this;
  }

  // Adds a static variable by address.
  template <class F>
  ClassBuilder& static_field(std::string name, F* address) {
    info_.statics.push_back({std::move(name), type_of<F>(), address});
    return *this;
  }

  // Starts after (positive) or before (negative) the default order 0 within one frame's starts.
  ClassBuilder& start_order(int order) {
    info_.start_order = order;
    return *this;
  }

  // Adds an operation: a void member function taking nothing, an int, a float or a string.
  ClassBuilder& op(std::string name, void (T::*fn)()) {
    info_.ops.push_back(
        {std::move(name), ArgKind::None, [fn](Component& c, const OpArg&) { (cast(c).*fn)(); }});
    return *this;
  }
  ClassBuilder& op(std::string name, void (T::*fn)(int)) {
    info_.ops.push_back(
        {std::move(name), ArgKind::Int, [fn](Component& c, const OpArg& a) { (cast(c).*fn)(a.i); }});
    return *this;
  }
  ClassBuilder& op(std::string name, void (T::*fn)(float)) {
    info_.ops.push_back(
        {std::move(name), ArgKind::Float, [fn](Component& c, const OpArg& a) { (cast(c).*fn)(a.f); }});
    return *this;
  }
  ClassBuilder& op(std::string name, void (T::*fn)(const std::string&)) {
    info_.ops.push_back(
        {std::move(name), ArgKind::String, [fn](Component& c, const OpArg& a) { (cast(c).*fn)(a.s); }});
    return *this;
  }
  ClassBuilder& op(std::string name, void (T::*fn)(std::string)) {
    info_.ops.push_back(
        {std::move(name), ArgKind::String, [fn](Component& c, const OpArg& a) { (cast(c).*fn)(a.s); }});
    return *this;
  }

  // Adds a routine: a member function returning Routine, startable by name.
  ClassBuilder& routine(std::string name, Routine (T::*fn)()) {
    info_.routines.push_back({std::move(name), [fn](Component& c) { return (cast(c).*fn)(); }});
    return *this;
  }

 private:
  static T& cast(Component& c) { return static_cast<T&>(c); }
  ClassInfo& info_;
};

// T's class info from T::describe. Only default-constructible, non-abstract classes get `create`.
template <class T>
ClassInfo* build_class_info() {
  auto* info = new ClassInfo{};
  info->name = T::kClassName;
  info->record.name = T::kClassName;
  if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
    info->create = [] { return std::static_pointer_cast<Component>(std::make_shared<T>()); };
  }
  info->has_update = !std::is_same_v<decltype(&T::update), void (Component::*)()>;
  info->has_fixed_update = !std::is_same_v<decltype(&T::fixed_update), void (Component::*)()>;
  info->has_late_update = !std::is_same_v<decltype(&T::late_update), void (Component::*)()>;
  ClassBuilder<T> b(*info);
  T::describe(b);
  return info;
}

// Adds T to the registry during static initialisation (MF_REGISTER makes one).
template <class T>
struct ClassRegistrar {
  ClassRegistrar() { registry::add(T::class_info()); }
};

}  // namespace mf

// Inside a component class body: its registered name, registration and class_info().
#define MF_CLASS(T)                                                     \
 public:                                                                \
  static constexpr const char* kClassName = #T;                         \
  static void describe(::mf::ClassBuilder<T>& c);                       \
  static const ::mf::ClassInfo& class_info() {                          \
    static const ::mf::ClassInfo* info = ::mf::build_class_info<T>();   \
    return *info;                                                       \
  }                                                                     \
  const ::mf::ClassInfo& info() const override { return class_info(); } \
                                                                        \
 private:

// Inside a record struct body: a plain data type used in fields (a per-level table row, say).
#define MF_RECORD(T)                             \
  static constexpr const char* kRecordName = #T; \
  static void describe(::mf::RecordBuilder<T>& r);

// In the class's .cpp: adds it to the registry by name.
#define MF_REGISTER(T) static const ::mf::ClassRegistrar<T> mf_registrar_##T;
