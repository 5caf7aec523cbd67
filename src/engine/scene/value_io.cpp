/*
 * Turns JSON values into typed fields and back, steered by the type descriptor of each field.
 * Reading recurses from read_value through arrays and records down to single values, and one
 * ValueContext travels along, collecting errors and deferred references while a JSON pointer
 * string grows with each step. A bad element or field does not stop its siblings from being read,
 * so one pass gathers many errors. With null storage the same code checks without writing.
 * References to objects are either looked up at once through the context's resolver or queued for
 * the caller when defer is set.
 */
#include "engine/scene/value_io.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "platform/log.h"

namespace mf::engine {

using nlohmann::json;

// ---------------------------------------------------------------- resolvers

Ref<GameObject> RefResolver::object(std::string_view) { return {}; }
// WorldResolver overrides object() alone, so its asset and template lookups end up here and in
// prefab() below.
Ref<Asset> RefResolver::asset(std::string_view kind, std::string_view name) {
  return assets::find(kind, name);
}
Ref<Prefab> RefResolver::prefab(std::string_view name) { return assets::get<Prefab>(name); }

// Splits "/Level/Door/Panel" into the root name "Level" and the rest "Door/Panel", which
// find_child looks up below that root. A path shorter than two characters or without a leading
// slash gives an unset reference.
Ref<GameObject> WorldResolver::object(std::string_view path) {
  if (path.size() < 2 || path.front() != '/') return {};
  path.remove_prefix(1);
  const std::size_t slash = path.find('/');
  const std::string_view root_name = path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  World& w = World::get();
  // The order decides ties: a match in the active scene hides one of the same path in the
  // persistent scene.
  for (Scene* s : {&w.active_scene(), &w.persistent_scene()}) {
    for (const auto& r : s->roots) {
      if (r->destroyed() || r->name() != root_name) continue;
      Ref<GameObject> hit = rest.empty() ? r : r->find_child(rest);
      // A root of the right name that lacks the child does not end the search, since several roots
      // may share a name and a later one may have it.
      if (hit) return hit;
    }
  }
  return {};
}

// ---------------------------------------------------------------- helpers

void ValueContext::error(std::string_view pointer, std::string_view what) {
  // With file "a.json", pointer "/objects/0" and text "bad" the line becomes "a.json: /objects/0:
  // bad". An empty file or pointer drops out together with its colon.
  std::string line = file;
  if (!line.empty()) line += ": ";
  if (!pointer.empty()) {
    line += pointer;
    line += ": ";
  }
  line += what;
  errors.push_back(std::move(line));
}

std::string describe_json(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return v.get<bool>() ? "bool true" : "bool false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "int " + v.dump();
    case json::value_t::number_float:
      return "float " + v.dump();
    case json::value_t::string: {
      std::string s = v.get<std::string>();
      // A text of 41 characters or more is cut to 37 plus three dots, so 40 at most before
      // quoting. Dumping it as JSON below adds the quotes and escapes control characters, which
      // keeps the message on one line.
      if (s.size() > 40) s = s.substr(0, 37) + "...";
      return "string " + json(s).dump();
    }
    case json::value_t::array:
      return str("array of ", v.size());
    case json::value_t::object:
      return "object";
    default:
      return "a value of another kind";
  }
}

// Escapes in one pass over the characters, so the '~' of an escape just written is not escaped
// again: the key "a/b~c" under "/set" gives "/set/a~1b~0c".
std::string pointer_key(const std::string& base, std::string_view key) {
  std::string out = base;
  out += '/';
  for (char ch : key) {
    if (ch == '~') {
      out += "~0";
    } else if (ch == '/') {
      out += "~1";
    } else {
      out += ch;
    }
  }
  return out;
}

std::string pointer_index(const std::string& base, std::size_t index) {
  return base + '/' + std::to_string(index);
}

// Drops everything up to the last "::" before the lookup, as classes are looked up by bare name:
// "game::ui::Door" is searched as "Door". Callers must handle a null result.
const ClassInfo* field_class(const TypeDesc& type) {
  std::string_view name = type.name;
  const std::size_t colons = name.rfind("::");
  if (colons != std::string_view::npos) name.remove_prefix(colons + 2);
  return registry::find(name);
}

// Walks the components in their order on the object and lets the descriptor's assign_component
// decide whether one fits, so this works even for a base class that field_class cannot find. Dead
// components are skipped.
bool assign_first_component(const TypeDesc& type, void* storage, const GameObject& obj) {
  for (const auto& c : obj.components()) {
    if (c.alive() && type.assign_component(storage, c)) return true;
  }
  return false;
}

// Chooses by registered class instead of by field type, which suits event targets and check-only
// reads, where there is no field to try an assignment on.
Ref<Component> first_component_of(const GameObject& obj, const ClassInfo& cls) {
  for (const auto& c : obj.components()) {
    if (c.alive() && c->info().is_a(cls)) return c;
  }
  return {};
}

namespace {

// The class name a component field is spelled with in data.
std::string class_label(const TypeDesc& type) {
  // Falls back to the descriptor's full type name when the registry has no such class, so messages
  // can name the type either way.
  const ClassInfo* cls = field_class(type);
  return cls ? cls->name : type.name;
}

// Accepts "/A" and "/A/B"; refuses "A", "/", "/A/" and "/A//B". This looks at the spelling alone,
// so malformed paths are reported even when the lookup itself is deferred.
bool valid_path(std::string_view p) {
  if (p.size() < 2 || p.front() != '/' || p.back() == '/') return false;
  return p.find("//") == std::string_view::npos;
}

// Returns false in all cases, so a reader can report and fail in one return statement.
bool expected(ValueContext& ctx, const std::string& ptr, std::string_view what, const json& got) {
  ctx.error(ptr, str("expected ", what, ", got ", describe_json(got)));
  return false;
}

// Takes integers as well as floats, so 2 is fine for a float field. On failure out keeps its old
// value.
bool read_number(const json& v, float& out) {
  if (!v.is_number()) return false;
  // Checked as a double: 1e300 has no float to become.
  const double d = v.get<double>();
  // The range test must come before the cast, because converting a double outside the range of
  // float is undefined behaviour.
  if (!std::isfinite(d) || std::abs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

// Writes N consecutive floats starting at out; callers pass the address of x, so the vector types
// must keep their components adjacent and in order. The array length must be exactly N. A failure
// part way leaves the earlier elements written, which is why callers read into a local.
template <int N>
bool read_floats(const json& v, float* out) {
  if (!v.is_array() || v.size() != N) return false;
  for (int i = 0; i < N; ++i) {
    if (!read_number(v[i], out[i])) return false;
  }
  return true;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fills out only on success. The reason goes into why just for a component outside 0..1; other
// failures leave it empty and the caller reports the expected forms instead.
bool read_colour(const json& v, Color& out, std::string& why) {
  // Alpha starts at 1, so the forms without alpha come out opaque.
  float c[4] = {1, 1, 1, 1};
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
    // Each step takes two digits; the length test above guarantees that the second one exists. For
    // "#FF8000", i = 1, 3, 5 fills c[0], c[1], c[2] with 255/255 = 1, 128/255 = about 0.502 and 0.
    for (std::size_t i = 1; i < s.size(); i += 2) {
      const int hi = hex_digit(s[i]), lo = hex_digit(s[i + 1]);
      if (hi < 0 || lo < 0) return false;
      c[(i - 1) / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
  } else if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!read_number(v[i], c[i])) return false;
      if (c[i] < 0 || c[i] > 1) {
        why = str("colour components are 0..1, got ", v[i].dump());
        return false;
      }
    }
  } else {
    return false;
  }
  out = Color{c[0], c[1], c[2], c[3]};
  return true;
}

// arg is a null pointer when the call has no "arg" key, which differs from a JSON null. An
// operation without argument accepts both; for one with an argument the missing key is reported
// here, and a JSON null fails in read_value as a value of the wrong type.
bool check_arg(const OpDesc& op, const json* arg, OpArg& out, ValueContext& ctx, const std::string& ptr) {
  out.kind = op.arg;
  if (op.arg == ArgKind::None) {
    if (arg && !arg->is_null()) {
      ctx.error(ptr, str("operation \"", op.name, "\" takes no argument, got ", describe_json(*arg)));
      return false;
    }
    return true;
  }
  if (!arg) {
    ctx.error(ptr,
              str("operation \"", op.name, "\" needs an ", arg_kind_name(op.arg), " argument (\"arg\")"));
    return false;
  }
  const std::string arg_ptr = pointer_key(ptr, "arg");
  switch (op.arg) {
    case ArgKind::Int: {
      const TypeDesc* t = type_of<int>();
      return read_value(*t, &out.i, *arg, ctx, arg_ptr);
    }
    case ArgKind::Float:
      return read_value(*type_of<float>(), &out.f, *arg, ctx, arg_ptr);
    case ArgKind::String:
      return read_value(*type_of<std::string>(), &out.s, *arg, ctx, arg_ptr);
    case ArgKind::None:
      break;
  }
  return true;
}

bool read_event(void* storage, const json& v, ValueContext& ctx, const std::string& ptr) {
  if (!v.is_array()) return expected(ctx, ptr, "event (an array of {\"target\", \"component\", \"op\"})", v);
  auto* ev = static_cast<Event*>(storage);
  // The list gets its full size before any call is read, because deferred references keep pointers
  // to the target fields inside it; growing it later would leave those pointers dangling. Entries
  // that fail stay default calls, so indexes match the JSON array.
  if (ev) ev->calls.assign(v.size(), Call{});
  bool ok = true;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const std::string p = pointer_index(ptr, i);
    const json& e = v[i];
    if (!e.is_object()) {
      ok = expected(ctx, p, "a call {\"target\", \"component\", \"op\"}", e);
      continue;
    }
    bool entry_ok = true;
    // An unknown key marks the entry as failed but does not end it, so the rest of the call is
    // still checked.
    for (const auto& [key, _] : e.items()) {
      if (key != "target" && key != "component" && key != "op" && key != "arg") {
        ctx.error(pointer_key(p, key), str("unknown key \"", key, "\" in a call"));
        entry_ok = false;
      }
    }
    // Returns a pointer into the JSON value itself, without a copy, so it is valid as long as v
    // is. Null means the problem has already been reported.
    const auto need_string = [&](const char* key) -> const std::string* {
      auto it = e.find(key);
      if (it == e.end()) {
        ctx.error(p, str("a call needs \"", key, "\""));
        return nullptr;
      }
      if (!it->is_string()) {
        expected(ctx, pointer_key(p, key), "string", *it);
        return nullptr;
      }
      return it->get_ptr<const std::string*>();
    };
    // All three keys are fetched before any result is tested, so a call that lacks several reports
    // each of them.
    const std::string* target = need_string("target");
    const std::string* cls_name = need_string("component");
    const std::string* op_name = need_string("op");
    if (!target || !cls_name || !op_name) {
      ok = false;
      continue;
    }
    const ClassInfo* cls = registry::find(*cls_name);
    if (!cls) {
      ctx.error(pointer_key(p, "component"), str("unknown component type \"", *cls_name, "\""));
      ok = false;
      continue;
    }
    // Built in a local and copied to the list once the whole entry has passed, so a half-checked
    // call does not reach the event.
    Call call;
    // Operations take precedence: a routine is looked up only when the class has no operation of
    // that name. Of op and routine, at most one is set.
    call.op = cls->op(*op_name);
    auto arg_it = e.find("arg");
    const json* arg = arg_it == e.end() ? nullptr : &*arg_it;
    if (call.op) {
      // check_arg stands first in the && so that it runs, and reports, even if the entry has
      // already failed.
      entry_ok = check_arg(*call.op, arg, call.arg, ctx, p) && entry_ok;
    } else if ((call.routine = cls->routine(*op_name))) {
      if (arg && !arg->is_null()) {
        ctx.error(pointer_key(p, "arg"), str("routine \"", *op_name, "\" takes no argument"));
        entry_ok = false;
      }
    } else {
      ctx.error(pointer_key(p, "op"),
                str(cls->name, " has no operation or routine named \"", *op_name, "\""));
      entry_ok = false;
    }
    if (!valid_path(*target)) {
      ctx.error(pointer_key(p, "target"),
                str("expected an object path like \"/Root/Child\", got ", json(*target).dump()));
      entry_ok = false;
    }
    if (!entry_ok) {
      ok = false;
      continue;
    }
    Call* slot = ev ? &ev->calls[i] : nullptr;
    if (slot) {
      slot->op = call.op;
      slot->routine = call.routine;
      slot->arg = call.arg;
    }
    // The second pass needs the class as well as the path to pick the component, so cls goes along
    // with the address of the target. Until that pass has run, the event's list must be neither
    // resized nor moved. In a check-only read the address is null.
    if (ctx.defer) {
      ctx.deferred.push_back({DeferredRef::What::CallTarget, slot ? &slot->target : nullptr, nullptr, cls,
                              *target, pointer_key(p, "target"), ctx.scope, ctx.file_id});
      continue;
    }
    // Without a resolver no object can be found, so a call read with defer off is reported as
    // having no object at its path.
    Ref<GameObject> obj = ctx.resolver ? ctx.resolver->object(*target) : Ref<GameObject>();
    Ref<Component> comp = obj ? first_component_of(*obj, *cls) : Ref<Component>();
    if (!obj) {
      ctx.error(pointer_key(p, "target"), str("no object at ", *target));
      ok = false;
    } else if (!comp) {
      ctx.error(pointer_key(p, "target"), str("no ", cls->name, " component on ", *target));
      ok = false;
    } else if (slot) {
      slot->target = comp;
    }
  }
  return ok;
}

// Handles object and component fields, which are both spelled as an object path; a component field
// then takes the first fitting component found there. JSON null clears the field and counts as
// success.
bool read_object_ref(const TypeDesc& type, void* storage, const json& v, ValueContext& ctx,
                     const std::string& ptr) {
  const bool is_object = type.kind == Kind::Object;
  if (v.is_null()) {
    if (storage) {
      if (is_object) {
        static_cast<Ref<GameObject>*>(storage)->reset();
      } else if (type.reset_ref) {
        type.reset_ref(storage);
      }
    }
    return true;
  }
  if (!v.is_string())
    return expected(ctx, ptr, str(is_object ? "an object path" : class_label(type) + " reference (a path)"),
                    v);
  const std::string& path = v.get_ref<const std::string&>();
  if (!valid_path(path)) {
    ctx.error(ptr, str("expected an object path like \"/Root/Child\", got ", v.dump()));
    return false;
  }
  // From here on the storage pointer lives in the deferred list, so the field must stay at its
  // address until the caller resolves it. Success now means that the path is well formed, not that
  // the object exists.
  if (ctx.defer) {
    ctx.deferred.push_back({is_object ? DeferredRef::What::Object : DeferredRef::What::Component, storage,
                            &type, nullptr, path, ptr, ctx.scope, ctx.file_id});
    return true;
  }
  Ref<GameObject> obj = ctx.resolver ? ctx.resolver->object(path) : Ref<GameObject>();
  if (!obj) {
    ctx.error(ptr, str("no object at ", path));
    return false;
  }
  if (is_object) {
    if (storage) *static_cast<Ref<GameObject>*>(storage) = obj;
    return true;
  }
  bool fits;
  if (storage) {
    fits = assign_first_component(type, storage, *obj);
  } else {
    // A check-only read has no field to try an assignment on, so it compares classes. If the
    // registry does not know the field's class, an object with at least one component passes, as
    // nothing more exact can be tested.
    const ClassInfo* cls = field_class(type);
    fits = cls ? static_cast<bool>(first_component_of(*obj, *cls)) : !obj->components().empty();
  }
  if (!fits) ctx.error(ptr, str("no ", class_label(type), " component on ", path));
  return fits;
}

bool read_asset_ref(const TypeDesc& type, void* storage, const json& v, ValueContext& ctx,
                    const std::string& ptr) {
  // A context without a resolver still finds assets and templates through the base class. Unlike
  // object references, these are looked up at once even when defer is set.
  RefResolver fallback;
  RefResolver& r = ctx.resolver ? *ctx.resolver : fallback;
  if (v.is_null()) {
    if (storage) {
      if (type.kind == Kind::Prefab) {
        static_cast<Ref<Prefab>*>(storage)->reset();
      } else if (type.reset_ref) {
        type.reset_ref(storage);
      }
    }
    return true;
  }
  const bool is_prefab = type.kind == Kind::Prefab;
  if (!v.is_string())
    return expected(ctx, ptr, is_prefab ? "a template name" : str("a ", type.asset_kind, " asset name"), v);
  const std::string& name = v.get_ref<const std::string&>();
  if (is_prefab) {
    Ref<Prefab> p = r.prefab(name);
    if (!p) {
      ctx.error(ptr, str("no template named \"", name, "\""));
      return false;
    }
    if (storage) *static_cast<Ref<Prefab>*>(storage) = p;
    return true;
  }
  Ref<Asset> a = r.asset(type.asset_kind, name);
  if (!a) {
    ctx.error(ptr, str("no ", type.asset_kind, " asset named \"", name, "\""));
    return false;
  }
  if (storage && !type.assign_asset(storage, a)) {
    ctx.error(ptr, str("asset \"", name, "\" is not a ", type.name));
    return false;
  }
  return true;
}

// Goes through the keys of the JSON object, not the fields of the record, so fields the data
// leaves out keep the value they had in storage. An unknown key is an error, but the remaining
// keys are still read.
bool read_record(const TypeDesc& type, void* storage, const json& v, ValueContext& ctx,
                 const std::string& ptr) {
  if (!v.is_object()) return expected(ctx, ptr, str(type.name, " (an object of fields)"), v);
  const RecordDesc* rec = type.record();
  bool ok = true;
  for (const auto& [key, val] : v.items()) {
    const std::string p = pointer_key(ptr, key);
    const FieldDesc* f = rec->field(key);
    if (!f) {
      ctx.error(p, str(rec->name, " has no field \"", key, "\""));
      ok = false;
      continue;
    }
    // A null storage is passed down as null, since computing a field address from it would give a
    // bogus pointer that looks writable. The call precedes ok so that it is not skipped after an
    // earlier failure.
    ok = read_value(*f->type, storage ? f->address(storage) : nullptr, val, ctx, p) && ok;
  }
  return ok;
}

}  // namespace

// Scalars and vectors are parsed into a local or tested first, so a failure leaves their storage
// alone; arrays, records and events are filled piece by piece. Storage must really hold the C++
// type that type.kind stands for, since the casts here are unchecked.
bool read_value(const TypeDesc& type, void* storage, const json& v, ValueContext& ctx,
                const std::string& ptr) {
  switch (type.kind) {
    case Kind::Bool:
      if (!v.is_boolean()) return expected(ctx, ptr, "bool", v);
      if (storage) *static_cast<bool*>(storage) = v.get<bool>();
      return true;
    case Kind::Int: {
      if (!v.is_number()) return expected(ctx, ptr, "int", v);
      const double d = v.get<double>();
      // A float without a fraction is taken as an int: 3.0 passes and 3.5 is refused.
      if (v.is_number_float() && d != std::floor(d)) return expected(ctx, ptr, "int", v);
      // Compared as a double, which holds both int32 limits exactly, and before the conversion
      // below, which could not represent larger values. 2147483647 passes and 2147483648 is out of
      // range.
      if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) {
        ctx.error(ptr, str("int out of range: ", v.dump()));
        return false;
      }
      if (storage) *static_cast<int*>(storage) = v.is_number_float() ? static_cast<int>(d) : v.get<int>();
      return true;
    }
    case Kind::Float: {
      float f;
      // A number too large for float, such as 1e300, ends up here too and is reported as an
      // expected float with the value it got.
      if (!read_number(v, f)) return expected(ctx, ptr, "float", v);
      if (storage) *static_cast<float*>(storage) = f;
      return true;
    }
    case Kind::String:
      if (!v.is_string()) return expected(ctx, ptr, "string", v);
      if (storage) *static_cast<std::string*>(storage) = v.get<std::string>();
      return true;
    case Kind::Vec2: {
      vec2 out;
      if (!read_floats<2>(v, &out.x)) return expected(ctx, ptr, "vec2 [x, y]", v);
      if (storage) *static_cast<vec2*>(storage) = out;
      return true;
    }
    case Kind::Vec3: {
      vec3 out;
      if (!read_floats<3>(v, &out.x)) return expected(ctx, ptr, "vec3 [x, y, z]", v);
      if (storage) *static_cast<vec3*>(storage) = out;
      return true;
    }
    case Kind::Vec4: {
      vec4 out;
      if (!read_floats<4>(v, &out.x)) return expected(ctx, ptr, "vec4 [x, y, z, w]", v);
      if (storage) *static_cast<vec4*>(storage) = out;
      return true;
    }
    case Kind::Color: {
      Color out;
      std::string why;
      if (!read_colour(v, out, why)) {
        if (!why.empty()) {
          ctx.error(ptr, why);
          return false;
        }
        return expected(ctx, ptr, "colour [r, g, b], [r, g, b, a] or \"#RRGGBB\"", v);
      }
      if (storage) *static_cast<Color*>(storage) = out;
      return true;
    }
    case Kind::Quat: {
      vec3 e;
      if (!read_floats<3>(v, &e.x)) return expected(ctx, ptr, "rotation in euler degrees [x, y, z]", v);
      // The data holds angles but the field holds a quaternion, so the conversion happens here and
      // quat_to_euler in write_value turns it back.
      if (storage) *static_cast<quat*>(storage) = euler_to_quat(e);
      return true;
    }
    case Kind::Array: {
      if (!v.is_array()) return expected(ctx, ptr, type.name + " (an array)", v);
      // Sized once before the elements are read: at() needs the slots to exist, and references
      // deferred from inside elements keep addresses into the array. Old elements beyond the new
      // length are dropped.
      if (storage) type.resize(storage, v.size());
      bool ok = true;
      for (std::size_t i = 0; i < v.size(); ++i) {
        ok = read_value(*type.elem, storage ? type.at(storage, i) : nullptr, v[i], ctx,
                        pointer_index(ptr, i)) &&
             ok;
      }
      return ok;
    }
    case Kind::Record:
      return read_record(type, storage, v, ctx, ptr);
    case Kind::Object:
    case Kind::Component:
      return read_object_ref(type, storage, v, ctx, ptr);
    case Kind::Asset:
    case Kind::Prefab:
      return read_asset_ref(type, storage, v, ctx, ptr);
    case Kind::Event:
      return read_event(storage, v, ctx, ptr);
  }
  // Each case above returns, so this is reached only by a kind value that has no case.
  ctx.error(ptr, "a field of a kind this reader does not know");
  return false;
}

// ---------------------------------------------------------------- writing

namespace {
// A destroyed object is written as null like an unset reference, so the output does not carry a
// path to something already gone.
json path_or_null(const GameObject* o) { return o && !o->destroyed() ? json(o->path()) : json(nullptr); }
}  // namespace

// Mirrors the cases of read_value, but s must point to a real field: there is no null form here. A
// reference is written as the path of its object, so a component field that held the second of two
// fitting components reads back as the first.
json write_value(const TypeDesc& type, const void* s) {
  switch (type.kind) {
    case Kind::Bool:
      return *static_cast<const bool*>(s);
    case Kind::Int:
      return *static_cast<const int*>(s);
    case Kind::Float:
      return *static_cast<const float*>(s);
    case Kind::String:
      return *static_cast<const std::string*>(s);
    case Kind::Vec2: {
      const vec2& v = *static_cast<const vec2*>(s);
      return json::array({v.x, v.y});
    }
    case Kind::Vec3: {
      const vec3& v = *static_cast<const vec3*>(s);
      return json::array({v.x, v.y, v.z});
    }
    case Kind::Vec4: {
      const vec4& v = *static_cast<const vec4*>(s);
      return json::array({v.x, v.y, v.z, v.w});
    }
    case Kind::Color: {
      const Color& c = *static_cast<const Color*>(s);
      return json::array({c.r, c.g, c.b, c.a});
    }
    case Kind::Quat: {
      // Several euler triples describe the same rotation, so the angles written can differ from
      // the ones once read.
      const vec3 e = quat_to_euler(*static_cast<const quat*>(s));
      return json::array({e.x, e.y, e.z});
    }
    case Kind::Array: {
      json out = json::array();
      void* p = const_cast<void*>(s);  // at() is non-const; nothing is written
      const std::size_t n = type.size(s);
      for (std::size_t i = 0; i < n; ++i) out.push_back(write_value(*type.elem, type.at(p, i)));
      return out;
    }
    case Kind::Record: {
      json out = json::object();
      void* p = const_cast<void*>(s);
      // Writes each field of the record, whether or not it was given in the data it came from.
      for (const auto& f : type.record()->fields) out[f.name] = write_value(*f.type, f.address(p));
      return out;
    }
    case Kind::Object:
      return path_or_null(static_cast<const Ref<GameObject>*>(s)->get());
    // The field's static type is unknown here, so the descriptor hands the reference back as a
    // plain Component. What gets written is the path of the object that owns it; the class is
    // implied by the field type.
    case Kind::Component: {
      Ref<Component> c = type.read_component(s);
      return c ? path_or_null(&c->object()) : json(nullptr);
    }
    case Kind::Asset: {
      Ref<Asset> a = type.read_asset(s);
      return a.is_set() ? json(a->name()) : json(nullptr);
    }
    case Kind::Prefab: {
      const auto& p = *static_cast<const Ref<Prefab>*>(s);
      return p.is_set() ? json(p->name()) : json(nullptr);
    }
    case Kind::Event: {
      json out = json::array();
      for (const Call& c : static_cast<const Event*>(s)->calls) {
        json e = json::object();
        e["target"] = c.target ? path_or_null(&c.target->object()) : json(nullptr);
        e["component"] = c.target.is_set() ? json(c.target->class_name()) : json(nullptr);
        // Prefers the operation over the routine, in the same order as read_event. With neither
        // set the name is an empty string.
        e["op"] = c.op ? c.op->name : c.routine ? c.routine->name : std::string();
        // A call without argument gets no "arg" key, which check_arg accepts for such operations.
        switch (c.arg.kind) {
          case ArgKind::Int:
            e["arg"] = c.arg.i;
            break;
          case ArgKind::Float:
            e["arg"] = c.arg.f;
            break;
          case ArgKind::String:
            e["arg"] = c.arg.s;
            break;
          case ArgKind::None:
            break;
        }
        out.push_back(std::move(e));
      }
      return out;
    }
  }
  return nullptr;
}

}  // namespace mf::engine
