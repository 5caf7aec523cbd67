/*
 * Reaches the mission manager, menu and gun script through the class registry, by name, so combat
 * code needs none of their headers. The small lookup helpers return null or an empty reference
 * when a name or kind does not match. RegistryLink turns that into a default for the level and win
 * queries, and into a thrown error for the enemy count and the gun. Renaming a registered class or
 * field breaks these lookups at run time, not at compile time.
 */
#include "combat/mission_link.h"

#include "platform/config_error.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace mf::combat {

namespace {

const StaticDesc* static_of(const char* cls, const char* name, Kind kind) {
  const ClassInfo* info = registry::find(cls);
  const StaticDesc* s = info ? info->static_field(name) : nullptr;
  // The kind check is what makes the callers' casts from void* valid; a static of another type
  // counts as missing.
  return s && s->type->kind == kind ? s : nullptr;
}

Ref<Component> component_static(const char* cls, const char* name) {
  const StaticDesc* s = static_of(cls, name, Kind::Component);
  return s ? s->type->read_component(s->address) : Ref<Component>{};
}

// The result points into the component itself, so use it at once and do not keep it beyond the
// component's life.
void* field_of(const Ref<Component>& c, std::string_view name, Kind kind) {
  if (!c) return nullptr;
  const FieldDesc* f = c->info().record.field(name);
  if (!f || f->type->kind != kind) return nullptr;
  return f->address(static_cast<void*>(c.get()));
}

std::string who(const Component& c) { return str(c.class_name(), " on ", c.object().path()); }

class RegistryLink : public MissionLink {
 public:
  int& level_count() override {
    // Resolved once: statics live for the whole run, and the per-frame countdown reads it.
    static int* level = [] {
      const StaticDesc* s = static_of("MainScript", "levelCount", Kind::Int);
      return s ? static_cast<int*>(s->address) : nullptr;
    }();
    // Without a MainScript level, callers get a reference to fallback_, which they can read and
    // write and which starts at 0.
    return level ? *level : fallback_;
  }

  bool mission_won() override {
    auto* win = static_cast<bool*>(field_of(component_static("GameManager", "instance"), "win", Kind::Bool));
    return win && *win;
  }

  int enemies_of_level(int level, const Component& asker) override {
    auto gm = component_static("GameManager", "instance");
    require(gm.alive(), str(who(asker), ": no GameManager instance to read NoOfEnemies from"));
    const FieldDesc* f = gm->info().record.field("NoOfEnemies");
    require(f && f->type->kind == Kind::Array && f->type->elem->kind == Kind::Int,
            str(who(asker), ": GameManager has no int list NoOfEnemies"));
    void* list = f->address(static_cast<void*>(gm.get()));
    const std::size_t n = f->type->size(list);
    // With 5 entries, levels 0 to 4 pass, while 5 or -1 raises the error.
    require(level >= 0 && static_cast<std::size_t>(level) < n,
            str(who(asker), ": GameManager.NoOfEnemies has ", n, " entries, no index ", level));
    return *static_cast<int*>(f->type->at(list, static_cast<std::size_t>(level)));
  }

  void equip_wave_gun(const Component& asker) override {
    auto script = component_static("EnemyPrefabScript", "instance");
    require(script.alive(), str(who(asker), ": no EnemyPrefabScript instance to equip the mounted gun"));
    const OpDesc* op = script->info().op("GunEquipped");
    // The operation is called with an empty argument, so one registered to take a value is refused
    // here.
    require(op && op->arg == ArgKind::None,
            str(who(asker), ": EnemyPrefabScript has no operation GunEquipped"));
    op->call(*script, OpArg{});
  }

 private:
  int fallback_ = 0;
};

RegistryLink g_default;
MissionLink* g_link = nullptr;

}  // namespace

// The pointer is not owned: the caller keeps the link alive while installed and passes nullptr
// before destroying it.
void set_mission_link(MissionLink* link) { g_link = link; }
MissionLink& mission() { return g_link ? *g_link : g_default; }

}  // namespace mf::combat
