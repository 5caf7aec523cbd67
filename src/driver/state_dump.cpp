// The state dump: scenes, clocks, objects with their components' fields, and statics, as JSON.
#include "driver/state_dump.h"

#include <fstream>

#include "driver/values.h"
#include "engine/core/world.h"
#include "platform/component.h"
#include "platform/log.h"
#include "platform/time.h"

namespace mf::app {

namespace {

// Builds one JSON snapshot of the running game and writes it to disk. write_state() calls
// dump_state(), which covers the active and the persistent scene and hands each live root to
// dump_object(); that one recurses through the children, so the JSON nests as the hierarchy does.
// Fields and statics both go through read_value(), driven by the registered type descriptions, so
// a newly registered field shows up with no change here.
nlohmann::json dump_object(GameObject& o) {
  nlohmann::json j;
  j["name"] = o.name();
  j["path"] = o.path();
  j["tag"] = o.tag();
  j["layer"] = o.layer();
  j["active"] = o.active_self();
  j["activeInHierarchy"] = o.active_in_hierarchy();
  const auto& t = o.transform();
  const vec3 p = t.position(), e = t.euler(), s = t.local_scale();
  j["position"] = {p.x, p.y, p.z};
  j["rotation"] = {e.x, e.y, e.z};
  j["scale"] = {s.x, s.y, s.z};
  auto& comps = j["components"] = nlohmann::json::array();
  for (const auto& c : o.components()) {
    // Null slots and destroyed components are left out, so positions in this list need not match
    // those in o.components().
    if (!c || c->destroyed()) continue;
    nlohmann::json cj;
    cj["type"] = c->class_name();
    cj["enabled"] = c->enabled();
    // Made an object up front, so a component without fields shows {} and not null.
    auto& fields = cj["fields"] = nlohmann::json::object();
    for (const auto& f : c->info().record.fields) {
      fields[f.name] = read_value(*f.type, f.address(static_cast<void*>(c.get())));
    }
    comps.push_back(std::move(cj));
  }
  auto& kids = j["children"] = nlohmann::json::array();
  for (const auto& ch : o.children()) kids.push_back(dump_object(*ch));
  return j;
}

}  // namespace

nlohmann::json dump_state() {
  auto& world = engine::World::get();
  nlohmann::json j;
  j["scene"] = world.active_scene_name();
  j["time"] = {{"now", time::now()},
               {"realtime", time::realtime()},
               {"scale", time::scale()},
               {"frames", time::frame_count()}};
  auto& scenes = j["scenes"] = nlohmann::json::array();
  for (Scene* s : {&world.active_scene(), &world.persistent_scene()}) {
    nlohmann::json sj;
    sj["name"] = s->name;
    auto& roots = sj["objects"] = nlohmann::json::array();
    for (const auto& r : s->roots) {
      if (r && !r->destroyed()) roots.push_back(dump_object(*r));
    }
    scenes.push_back(std::move(sj));
  }
  auto& statics = j["statics"] = nlohmann::json::object();
  for (const ClassInfo* cls : registry::classes()) {
    // Keyed as Class::name, the spelling a static has in a scenario target.
    for (const auto& s : cls->statics) statics[cls->name + "::" + s.name] = read_value(*s.type, s.address);
  }
  return j;
}

bool write_state(const std::string& file) {
  std::ofstream out(file);
  // The first test skips the dump when the file did not open; the second catches that case as well
  // as an error reported while writing.
  if (out) out << dump_state().dump(2) << "\n";
  if (!out) {
    log::error("dump: cannot write " + file);
    return false;
  }
  return true;
}

}  // namespace mf::app
