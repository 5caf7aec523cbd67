/*
 * Turns member names given as text into typed references to the mission manager's live memory.
 * Each access looks the name up in the class registry, checks the kind of what it finds, and then
 * casts the raw address, so the checks are what makes the casts valid. current() binds a view to
 * the manager instance, and the field readers go through storage() or, for list elements, through
 * entry(), which calls storage() itself.
 */
#include "levels/mission_view.h"

#include "platform/config_error.h"
#include "platform/log.h"
#include "platform/registry.h"

namespace mf::levels {

namespace {

// Switching the name redirects later current() and flag() calls, but a view already made keeps its
// manager and only its error texts change.
std::string& manager_class() {
  static std::string name = "GameManager";
  return name;
}

// Callers cast the returned address without further checks, so an unknown class, an unknown member
// and a wrong kind must all throw here.
const StaticDesc& static_of(const std::string& cls, std::string_view name, Kind kind) {
  const ClassInfo* info = registry::find(cls);
  const StaticDesc* s = info ? info->static_field(name) : nullptr;
  require(s != nullptr, str(cls, "::", name, " is not part of this build"));
  require(s->type->kind == kind, str(cls, "::", name, " is a ", s->type->name, ", not a ", kind_name(kind)));
  return *s;
}

}  // namespace

int level_index() {
  static const std::string menu = "MainScript";
  return *static_cast<int*>(static_of(menu, "levelCount", Kind::Int).address);
}

void MissionView::use_class(std::string name) { manager_class() = std::move(name); }
const std::string& MissionView::class_name() { return manager_class(); }

MissionView MissionView::current() {
  const StaticDesc& s = static_of(manager_class(), "instance", Kind::Component);
  Ref<Component> manager = s.type->read_component(s.address);
  require(manager.alive(), str(manager_class(), "::instance is not set"));
  return MissionView(std::move(manager));
}

// The reference points at the static itself, so assigning through it changes the manager's flag.
bool& MissionView::flag(std::string_view name) {
  return *static_cast<bool*>(static_of(manager_class(), name, Kind::Bool).address);
}

// With list set, the element type is what must match; a field that is not an array leaves value
// null and fails the same check as a wrong element kind.
void* MissionView::storage(std::string_view field, Kind kind, bool list) const {
  const FieldDesc* f = manager_->info().record.field(field);
  require(f != nullptr, str(manager_class(), " has no field ", field));
  const TypeDesc* t = f->type;
  const TypeDesc* value = list ? (t->kind == Kind::Array ? t->elem : nullptr) : t;
  require(value && value->kind == kind, str(manager_class(), ".", field, " is a ", t->name, ", not ",
                                            list ? "a list of " : "a ", kind_name(kind)));
  return f->address(static_cast<void*>(manager_.get()));
}

void* MissionView::entry(std::string_view field, int index, Kind kind) const {
  void* list = storage(field, kind, true);
  const TypeDesc* t = manager_->info().record.field(field)->type;
  const std::size_t n = t->size(list);
  // For a list of 3, indices 0 to 2 pass; 3 and -1 throw with the count in the message.
  require(index >= 0 && static_cast<std::size_t>(index) < n,
          str(manager_class(), ".", field, "[", index, "]: the list has ", n, " entries"));
  return t->at(list, static_cast<std::size_t>(index));
}

GameObject& MissionView::object(std::string_view field) const {
  const auto& ref = *static_cast<Ref<GameObject>*>(storage(field, Kind::Object, false));
  require(ref.is_set(), str(manager_class(), ".", field, " is not set"));
  return *ref.get();
}

GameObject& MissionView::object_at(std::string_view field, int index) const {
  const auto& ref = *static_cast<Ref<GameObject>*>(entry(field, index, Kind::Object));
  require(ref.is_set(), str(manager_class(), ".", field, "[", index, "] is not set"));
  return *ref.get();
}

int MissionView::int_at(std::string_view field, int index) const {
  return *static_cast<int*>(entry(field, index, Kind::Int));
}

AudioSource& MissionView::audio(std::string_view field) const {
  const FieldDesc* f = manager_->info().record.field(field);
  Ref<Component> c = f->type->read_component(storage(field, Kind::Component, false));
  require(c.is_set(), str(manager_class(), ".", field, " is not set"));
  auto source = c.as<AudioSource>();
  require(source.is_set(), str(manager_class(), ".", field, " is not an audio source"));
  return *source.get();
}

}  // namespace mf::levels
