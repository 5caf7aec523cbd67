// Scenario targets resolved over the loaded scenes to objects, components, fields and statics.
#include "driver/target.h"

#include <cctype>
#include <charconv>
#include <map>
#include <vector>

#include "engine/core/world.h"
#include "platform/component.h"
#include "platform/log.h"

namespace mf::app {

namespace {

using engine::World;

// Turns the text of a scenario target into an object, a component or a typed pointer to storage.
// resolve_target() settles the base first (a path, a static, a class at a path or a lone class),
// then walk_chain() follows the remaining .name and [i] steps, changing the Target in place.
// object_at() records its hits in seen_paths(), and target_gone() needs that record to tell a
// removed object from a path that never matched. The storage pointer of a Target leads into a live
// component or static and owns nothing.
std::vector<Ref<Component>> components_of(const ClassInfo& cls) {
  std::vector<Ref<Component>> out;
  World::get().walk([&](GameObject& o) {
    for (const auto& c : o.components()) {
      if (c && !c->destroyed() && c->info().is_a(cls)) out.push_back(c);
    }
    return true;
  });
  return out;
}

// At most five paths are listed: for seven components the text holds five and then ", ...".
std::string paths_of(const std::vector<Ref<Component>>& list) {
  std::string s;
  for (std::size_t i = 0; i < list.size() && i < 5; ++i) s += (i ? ", " : "") + list[i]->object().path();
  if (list.size() > 5) s += ", ...";
  return s;
}

// A lone component is taken even when it is switched off; being active and enabled only decides
// between several. Of three copies with one live, that one is chosen; with none or two live the
// call fails and the error lists paths to put after the @.
bool live_component(const ClassInfo& cls, Ref<Component>& out, std::string& error) {
  auto all = components_of(cls);
  if (all.size() == 1) {
    out = all[0];
    return true;
  }
  if (all.empty()) {
    error = "no " + cls.name + " in the loaded scenes";
    return false;
  }
  // Scenes keep spare copies switched off; only the one a player can meet counts.
  std::vector<Ref<Component>> live;
  for (auto& c : all) {
    if (c->is_active_and_enabled()) live.push_back(c);
  }
  if (live.size() == 1) {
    out = live[0];
    return true;
  }
  if (live.empty()) {
    error = mf::str(all.size(), " ", cls.name, " components (", paths_of(all),
                    "), none of them active and enabled; pick one with ", cls.name, "@/object/path");
  } else {
    error = mf::str(all.size(), " ", cls.name, " components (", paths_of(live), "), ", live.size(),
                    " of them active and enabled; pick one with ", cls.name, "@/object/path");
  }
  return false;
}

// Follows `.name` and `[i]` steps from the fields of `t.component` or from the value `t` holds.
bool walk_chain(std::string_view chain, Target& t, std::string& error) {
  std::size_t i = 0;
  while (i < chain.size()) {
    if (chain[i] == '[') {
      const auto close = chain.find(']', i);
      if (close == std::string_view::npos) {
        error = "missing ] in \"" + t.spelled + "\"";
        return false;
      }
      std::size_t index = 0;
      const auto num = chain.substr(i + 1, close - i - 1);
      auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), index);
      // The number must fill the brackets, so [3x] and [] are refused, and so is [-1], because an
      // unsigned parse takes no minus sign.
      if (ec != std::errc() || p != num.data() + num.size() || num.empty()) {
        error = "bad index [" + std::string(num) + "] in \"" + t.spelled + "\"";
        return false;
      }
      // The type is still null right after a class name, so an index there is refused as well.
      if (!t.type || t.type->kind != Kind::Array) {
        error = "\"" + std::string(chain.substr(0, i)) + "\" is not a list in \"" + t.spelled + "\"";
        return false;
      }
      const std::size_t size = t.type->size(t.storage);
      if (index >= size) {
        error = mf::str("index [", index, "] is past the end (", size, " entries) in \"", t.spelled, "\"");
        return false;
      }
      // at() has to come before the type is replaced, since the array's own type is what finds the
      // entry.
      t.storage = t.type->at(t.storage, index);
      t.type = t.type->elem;
      i = close + 1;
      continue;
    }
    if (chain[i] != '.') {
      error = "expected . or [ at \"" + std::string(chain.substr(i)) + "\" in \"" + t.spelled + "\"";
      return false;
    }
    std::size_t end = i + 1;
    while (end < chain.size() && chain[end] != '.' && chain[end] != '[') ++end;
    const std::string name(chain.substr(i + 1, end - i - 1));
    const RecordDesc* record = nullptr;
    void* owner = nullptr;
    // A component reference in mid-chain is followed: clearing the type makes the target a
    // component again, and the branch below looks the name up among its fields. A reference at the
    // end of the chain never gets here and stays a value.
    if (t.is_value() && t.type->kind == Kind::Component) {
      // A destroyed component is still read: the handle keeps it, and flags such as a pickup's
      // taken state are meant to outlive its object.
      t.component = t.type->read_component(t.storage);
      t.type = nullptr;
      if (!t.component.is_set()) {
        error = "the reference before \"." + name + "\" is empty in \"" + t.spelled + "\"";
        return false;
      }
    }
    if (!t.is_value()) {
      if (!t.component.is_set()) {
        error = "\"." + name + "\" needs a component; name one as Class@/object/path";
        return false;
      }
      record = &t.component->info().record;
      owner = static_cast<void*>(t.component.get());
    } else if (t.type->kind == Kind::Record) {
      record = t.type->record();
      owner = t.storage;
    } else {
      error = "\"" + name + "\" is asked of a " + t.type->name + " in \"" + t.spelled + "\"";
      return false;
    }
    const FieldDesc* field = record->field(name);
    if (!field) {
      error = record->name + " has no field \"" + name + "\"";
      return false;
    }
    // The target is a value from here on, while t.component still holds the component the field
    // was reached through.
    t.type = field->type;
    t.storage = field->address(owner);
    i = end;
  }
  return true;
}

}  // namespace

// The value is looked at first because a field target also carries its owner in `component`, and
// the owner is not what the field refers to.
Ref<Component> Target::as_component() const {
  if (is_value()) return type->kind == Kind::Component ? type->read_component(storage) : Ref<Component>{};
  return component;
}

Ref<GameObject> Target::as_object() const {
  if (is_value()) {
    if (type->kind == Kind::Object) return *static_cast<const Ref<GameObject>*>(storage);
    if (type->kind == Kind::Component) {
      auto c = type->read_component(storage);
      return c ? c->object_ref() : Ref<GameObject>{};
    }
    // A plain value, such as a number, stands for no object, even though its owner is known.
    return {};
  }
  if (component) return component->object_ref();
  return object;
}

// One map for the whole run, with keys that start with '/'. std::less<> lets a string_view be
// looked up without building a string.
std::map<std::string, Ref<GameObject>, std::less<>>& seen_paths() {
  static std::map<std::string, Ref<GameObject>, std::less<>> seen;
  return seen;
}

Ref<GameObject> object_at(std::string_view path) {
  std::string want(path);
  if (want.empty() || want[0] != '/') want.insert(want.begin(), '/');
  Ref<GameObject> found;
  World::get().walk([&](GameObject& o) {
    // The whole path has to match. Returning false ends the walk, so of two objects with the same
    // path the first one met is taken.
    if (o.path() != want) return true;
    found = o.self();
    return false;
  });
  if (found) seen_paths()[want] = found;
  return found;
}

// The return value says whether the question could be answered; the answer itself is in `gone`.
bool target_gone(std::string_view text, bool& gone, std::string& error) {
  if (!text.empty() && text[0] == '/') {
    if (object_at(text)) {
      gone = false;
      return true;
    }
    if (!seen_paths().contains(text)) {
      error = "no object was seen at " + std::string(text) + " earlier in the run";
      return false;
    }
    gone = true;
    return true;
  }
  Target t;
  if (!resolve_target(text, t, error)) {
    // Resolving also fails when several components are left and no single one is live, so the
    // components of a bare class are counted directly. Other text keeps the resolver's error.
    const ClassInfo* cls = registry::find(std::string(text));
    if (!cls) return false;
    // A bare class name: gone once no component of it is left.
    gone = components_of(*cls).empty();
    error.clear();
    return true;
  }
  // The handle itself is tested, since a set reference to a destroyed object is the very case
  // asked about, while an unset one is an error.
  if (t.is_value() && t.type->kind == Kind::Object) {
    const auto& ref = *static_cast<const Ref<GameObject>*>(t.storage);
    if (!ref.is_set()) {
      error = std::string(text) + " is not set";
      return false;
    }
    gone = !ref.alive();
    return true;
  }
  auto c = t.as_component();
  if (!c.is_set()) {
    error = std::string(text) + (t.is_value() ? " is not set" : " is not an object or component");
    return false;
  }
  // A component also counts as gone once its object is.
  gone = !c.alive() || !c->object_ref().alive();
  return true;
}

bool resolve_target(std::string_view text, Target& out, std::string& error) {
  // Reset first, so nothing from an earlier use of `out` remains; `spelled` is filled in before
  // walk_chain() quotes it in messages.
  out = Target{};
  out.spelled = std::string(text);
  if (text.empty()) {
    error = "empty target";
    return false;
  }
  if (text[0] == '/') {
    out.object = object_at(text);
    if (!out.object) error = "no object at " + std::string(text);
    return static_cast<bool>(out.object);
  }
  std::size_t end = 0;
  // The cast matters: std::isalnum is undefined for negative char values.
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
    ++end;
  const std::string class_name(text.substr(0, end));
  const ClassInfo* cls = registry::find(class_name);
  if (!cls) {
    error = "no component class \"" + class_name + "\"";
    return false;
  }
  std::string_view rest = text.substr(end);
  if (rest.substr(0, 2) == "::") {
    const auto name_end = rest.find_first_of(".[", 2);
    const std::string name(rest.substr(2, name_end == std::string_view::npos ? rest.npos : name_end - 2));
    const StaticDesc* s = cls->static_field(name);
    if (!s) {
      error = cls->name + " has no static \"" + name + "\"";
      return false;
    }
    out.type = s->type;
    out.storage = s->address;
    out.is_static = true;
    return walk_chain(name_end == std::string_view::npos ? "" : rest.substr(name_end), out, error);
  }
  if (!rest.empty() && rest[0] == '@') {
    // Object names may hold dots: take the longest path that names an object with such a component.
    const std::string_view path = rest.substr(1);
    // For "/A/door.v2.open" the cuts tried are the whole text, then "/A/door.v2", then "/A/door".
    // If the second names an object, ".open" is left over as the chain of fields.
    for (std::size_t cut = path.size(); cut > 0; --cut) {
      if (cut < path.size() && path[cut] != '.' && path[cut] != '[') continue;
      auto obj = object_at(path.substr(0, cut));
      if (!obj) continue;
      for (const auto& c : obj->components()) {
        if (c && !c->destroyed() && c->info().is_a(*cls)) {
          out.component = c;
          break;
        }
      }
      if (!out.component) {
        error = "no " + cls->name + " on " + obj->path();
        return false;
      }
      out.object = obj;
      return walk_chain(path.substr(cut), out, error);
    }
    error = "no object at " + std::string(path);
    return false;
  }
  if (!live_component(*cls, out.component, error)) return false;
  out.object = out.component->object_ref();
  // Anything left that starts with neither . nor [ is refused by walk_chain().
  return walk_chain(rest, out, error);
}

}  // namespace mf::app
