/*
 * Compares the hand-placed data of the mission scene with what the code expects of it and turns
 * each mismatch into one line of text. check_levels handles what belongs to a level: list lengths,
 * unset entries, the parts its traits call for, and its enemy total against the count from
 * enemies_that_can_die. check_placements handles what the missions share, which is gun sway and
 * the boundary walls. Both gather problems in a vector instead of stopping at the first, so one
 * run reports them together. LevelDataCheck::start runs the two in that order, keeps the count and
 * logs the lines.
 */
#include "mission/level_check.h"

#include <algorithm>
#include <unordered_set>

#include "combat/cannon_fire.h"
#include "combat/melee.h"
#include "combat/pickups.h"
#include "combat/special/flare_gun.h"
#include "combat/special/ray_gun.h"
#include "combat/triggers.h"
#include "levels/active_enemy_at_a_time.h"
#include "levels/drone_view.h"
#include "levels/enemy_prefab_script.h"
#include "levels/level10_script.h"
#include "levels/levels_wise_objects_activation.h"
#include "levels/save_script.h"
#include "levels/timer_script.h"
#include "mission/game_manager.h"
#include "platform/kit/drone_rig.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/firearm.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "store/level_traits.h"

namespace mf::levels {

namespace {

// The tag alone does not count: the death step in MissionFighters is handed an EnemyHealth, so a
// tagged prop without one is no kill.
bool counted_enemy(const GameObject& o) {
  return (o.compare_tag("Robot") || o.compare_tag("Creature")) && o.get_component<EnemyHealth>();
}

// Enemies that are up once `root` is shown: every object on the way down is active itself.
void active_enemies_below(const GameObject& root, std::unordered_set<const GameObject*>& out) {
  // The root's own active flag is not tested, so a level that is still hidden can be counted as if
  // it were shown. Below it an inactive object is skipped with its whole subtree, even if the
  // enemies inside are marked active.
  if (counted_enemy(root)) out.insert(&root);
  for (const auto& child : root.children()) {
    if (child && child->active_self()) active_enemies_below(*child, out);
  }
}

// Only a short list is a problem; extra entries pass. With 20 playable levels and a list of 18 the
// line would read "levels 18 to 19 have none".
template <class T>
void check_length(const std::vector<T>& list, const char* name, std::vector<std::string>& out) {
  if (list.size() < static_cast<std::size_t>(kPlayableLevels)) {
    out.push_back(str(name, " has ", list.size(), " entries; levels ", list.size(), " to ",
                      kPlayableLevels - 1, " have none"));
  }
}

// Looks only at entries that exist and belong to playable levels. A missing tail is left to
// check_length, so it is not reported twice.
void check_set(const std::vector<Ref<GameObject>>& list, const char* name, std::vector<std::string>& out) {
  const std::size_t n = std::min(list.size(), static_cast<std::size_t>(kPlayableLevels));
  for (std::size_t i = 0; i < n; ++i) {
    if (!list[i]) out.push_back(str("level ", i, ": ", name, "[", i, "] is not set"));
  }
}

// Every T the level can show: under its root and among the objects shown for it.
template <class T, class F>
void each_in_level(int level, const GameObject& root, const LevelsWiseObjectsActivation* objects, F&& fn) {
  // Keyed by component address: an object may sit under the root and also be named in one of the
  // lists, and fn must still see each component once or its problems would be repeated.
  std::unordered_set<const T*> seen;
  const auto below = [&](const GameObject* o) {
    if (!o) return;
    for (const auto& c : o->get_components_in_children<T>(true))
      if (seen.insert(c.get()).second) fn(*c);
  };
  below(&root);
  if (!objects) return;
  // The list may be shorter than the level index. That is passed over here, since check_levels
  // already reports the length.
  const auto at = static_cast<std::size_t>(level);
  if (at < objects->lvlsObjLvlWise.size()) below(objects->lvlsObjLvlWise[at].get());
  if (const auto* own = objects->list_of(level))
    for (const auto& o : *own) below(o.get());
}

// The placed parts are wired: what each needs is set.
void check_parts(int level, const GameObject& root, const LevelsWiseObjectsActivation* objects,
                 std::vector<std::string>& out) {
  // Names the level, class, field and object path, so the entry can be found in the scene from the
  // log line alone.
  const auto unset = [&](const Component& c, const char* field) {
    out.push_back(
        str("level ", level, ": ", c.class_name(), ".", field, " on ", c.object().path(), " is not set"));
  };
  each_in_level<EnemiesScript>(level, root, objects, [&](const EnemiesScript& e) {
    if (!e.painObj.is_set()) unset(e, "painObj");
    if (!e.target.is_set()) unset(e, "target");
  });
  each_in_level<RayGun>(level, root, objects, [&](const RayGun& g) {
    if (!g.projectileEffect.is_set()) unset(g, "projectileEffect");
    // The trigger has to be on the same object as the gun; one on a parent or child does not
    // satisfy this.
    if (!g.get_component<RayGunTrigger>())
      out.push_back(
          str("level ", level, ": the RayGun on ", g.object().path(), " has no RayGunTrigger to fire it"));
  });
  each_in_level<VertDoorManager>(level, root, objects, [&](const VertDoorManager& d) {
    if (!d.door1.is_set()) unset(d, "door1");
  });
  each_in_level<EdgeClimbTriggerActivate>(level, root, objects, [&](const EdgeClimbTriggerActivate& e) {
    if (!e.triggerToActivate.is_set()) unset(e, "triggerToActivate");
  });
  each_in_level<CannonFire>(level, root, objects, [&](const CannonFire& f) {
    if (!f.range.is_set()) unset(f, "range");
    if (!f.shell.is_set()) unset(f, "shell");
    if (!f.muzzle.is_set()) unset(f, "muzzle");
  });
  each_in_level<DroneView>(level, root, objects, [&](const DroneView& v) {
    if (!v.view.is_set()) unset(v, "view");
    if (!v.drone.is_set()) unset(v, "drone");
    if (!v.button.is_set()) unset(v, "button");
    // find may give null when no such class is registered. Then nothing can match, and each
    // DroneView is reported rather than passed over.
    const ClassInfo* camera = registry::find("DroneCamera");
    bool follows = false;
    // An unset view leaves follows false, so it produces two lines: the unset field above and the
    // lacking DroneCamera below.
    if (v.view)
      for (const auto& c : v.view->components())
        follows = follows || (camera && c && c->info().is_a(*camera));
    if (!follows)
      out.push_back(
          str("level ", level, ": DroneView.view on ", v.object().path(), " carries no DroneCamera"));
  });
  // The adapters live above the mission in the layers: asked by their registered names.
  const ClassInfo* adapter = registry::find("DronePropelers");
  // Looks at the components of the drone object itself, not at its children. The is_a test also
  // accepts a class derived from the adapter.
  each_in_level<DroneRig>(level, root, objects, [&](const DroneRig& d) {
    bool driven = false;
    for (const auto& c : d.object().components())
      driven = driven || (adapter && c && c->info().is_a(*adapter));
    if (!driven)
      out.push_back(str("level ", level, ": the drone ", d.object().path(), " has no DronePropelers"));
  });
}

// Positions are floats, so equality is taken within a thousandth of a unit: 0.0005 apart is the
// same place, 0.002 is not.
bool near(vec3 a, vec3 b) { return glm::length(a - b) < 1e-3f; }

}  // namespace

std::vector<std::string> check_placements(const GameManager& gm) {
  std::vector<std::string> out;
  // Sway: on the player (or on the gun) naming the gun, resting where the gun rests.
  std::vector<Ref<swayc>> sways;
  // Collected once for all guns. Without a Player the list stays empty, and only a swayc on the
  // gun itself can match.
  if (gm.Player) sways = gm.Player->get_components_in_children<swayc>(true);
  // What ties a swayc to a gun is its gun field, not where it sits. The player's are tried first;
  // one on the gun counts only if it names that same gun.
  const auto sway_of = [&](const GameObject& gun) -> const swayc* {
    for (const auto& s : sways)
      if (s->gun.get() == &gun) return s.get();
    if (auto own = gun.get_component<swayc>(); own && own->gun.get() == &gun) return own.get();
    return nullptr;
  };
  // The caller supplies the rest position because it differs by case: a gun already on the player
  // rests at its local position, while one waiting in a level will rest at the pickup's
  // heldPosition.
  const auto sways_at = [&](const GameObject& gun, vec3 rest) {
    const swayc* s = sway_of(gun);
    if (!s) {
      out.push_back(str("the gun ", gun.path(), " has no swayc"));
    } else if (!near(s->defaultPosition, rest)) {
      out.push_back(str("the swayc of ", gun.path(), " rests at (", s->defaultPosition.x, ", ",
                        s->defaultPosition.y, ", ", s->defaultPosition.z, "), not where the gun is held (",
                        rest.x, ", ", rest.y, ", ", rest.z, ")"));
    }
  };
  if (gm.Player) {
    // Reads where the guns are at the moment of the call, so the comparison means something only
    // while they are still at rest.
    for (const auto& f : gm.Player->get_components_in_children<FirearmComponent>(true))
      sways_at(f->object(), f->object().transform().local_position());
  }
  const Scene* scene = gm.object().scene();
  std::vector<Ref<BoundaryCollider>> walls;
  // With no scene, walls stays empty and the missing boundary is reported below.
  if (scene) {
    for (const auto& root : scene->roots) {
      if (!root) continue;
      for (const auto& p : root->get_components_in_children<FlaregunPickup>(true))
        if (p->gun) sways_at(*p->gun, p->heldPosition);
      for (const auto& w : root->get_components_in_children<BoundaryCollider>(true)) walls.push_back(w);
    }
  }
  // Boundary: walls with their warning all round every spawn.
  if (walls.empty()) {
    // Leaving here matters: with no walls the box below would keep its inverted start values, and
    // every spawn would be reported as outside.
    out.push_back("no BoundaryCollider in the mission scene: the edges of the mission area give no warning");
    return out;
  }
  // Starts inside out, so that the first wall sets both corners and later walls can only widen the
  // box.
  vec3 lo(1e9f), hi(-1e9f);
  for (const auto& w : walls) {
    if (!w->Boundary.is_set())
      out.push_back(str("BoundaryCollider.Boundary on ", w->object().path(), " is not set"));
    // The box is built from the walls' positions, not their extents. Walls at x = -50 and x = 50
    // allow spawns between those two values.
    lo = glm::min(lo, w->transform().position());
    hi = glm::max(hi, w->transform().position());
  }
  const std::size_t spawns = std::min(gm.PlayerPosition.size(), static_cast<std::size_t>(kPlayableLevels));
  for (std::size_t i = 0; i < spawns; ++i) {
    if (!gm.PlayerPosition[i]) continue;
    const vec3 p = gm.PlayerPosition[i]->transform().position();
    // Height is ignored, and a spawn exactly on the edge counts as outside. If the walls share one
    // x or one z, the box has no inside and each spawn is reported.
    if (p.x <= lo.x || p.x >= hi.x || p.z <= lo.z || p.z >= hi.z)
      out.push_back(
          str("level ", i, ": the player spawn (", p.x, ", ", p.z, ") is outside the boundary walls"));
  }
  return out;
}

// A set of object addresses gives the union of the sources. If three active enemies under the root
// are also the first three of an activator list of eight, and the total is 8, the result is 8 and
// not 11.
int enemies_that_can_die(int level, const GameManager& gm, const ActiveEnemyAtATime* roll,
                         const LevelsWiseObjectsActivation* objects) {
  std::unordered_set<const GameObject*> found;
  const auto below = [&](const Ref<GameObject>& root) {
    if (root) active_enemies_below(*root, found);
  };
  const auto at = static_cast<std::size_t>(level);
  // An index past a list, or an unset entry, adds nothing; check_levels reports such gaps
  // separately.
  if (at < gm.Levels.size()) below(gm.Levels[at]);
  if (objects) {
    if (at < objects->lvlsObjLvlWise.size()) below(objects->lvlsObjLvlWise[at]);
    const auto* own = objects->list_of(level);
    if (own)
      for (const auto& o : *own) below(o);
  }
  // Entries here count whether active or not, unlike those found by the walk above, because the
  // activator switches them on as others die.
  if (roll && at < roll->enemiesAllLevels.size() && at < gm.NoOfEnemies.size()) {
    // The activator shows entries up to the level's total less one.
    const auto& list = roll->enemiesAllLevels[at].enemieslvls;
    // The clamp comes before the cast, since a negative total would turn into a huge unsigned
    // limit. With a total of 10 and a list of 12, entries 10 and 11 are not counted.
    const auto reach = static_cast<std::size_t>(std::max(gm.NoOfEnemies[at], 0));
    for (std::size_t i = 0; i < list.size() && i < reach; ++i) {
      if (list[i] && counted_enemy(*list[i])) found.insert(list[i].get());
    }
  }
  return static_cast<int>(found.size());
}

// roll and objects may be null, in which case the checks on their lists are skipped. The reference
// to the manager is required.
std::vector<std::string> check_levels(const GameManager& gm, const ActiveEnemyAtATime* roll,
                                      const LevelsWiseObjectsActivation* objects) {
  std::vector<std::string> out;
  check_length(gm.Levels, "Levels", out);
  check_length(gm.PlayerPosition, "PlayerPosition", out);
  check_length(gm.Friend1Position, "Friend1Position", out);
  check_length(gm.Friend2Position, "Friend2Position", out);
  check_length(gm.NoOfEnemies, "NoOfEnemies", out);
  check_length(gm.ObjectivesText, "ObjectivesText", out);
  check_set(gm.Levels, "Levels", out);
  check_set(gm.PlayerPosition, "PlayerPosition", out);
  check_set(gm.Friend1Position, "Friend1Position", out);
  check_set(gm.Friend2Position, "Friend2Position", out);
  if (objects) check_length(objects->lvlsObjLvlWise, "lvlsObjLvlWise", out);
  if (roll) check_length(roll->enemiesAllLevels, "enemiesAllLevels", out);

  // Bounded by the shorter of the list and the playable levels, so a short Levels list, reported
  // above, is never read past its end.
  const std::size_t roots = std::min(gm.Levels.size(), static_cast<std::size_t>(kPlayableLevels));
  for (std::size_t i = 0; i < roots; ++i) {
    const int level = static_cast<int>(i);
    if (!gm.Levels[i]) continue;
    const GameObject& root = *gm.Levels[i];
    // What the level's traits call for, under its root or among the objects shown for it.
    const auto holds = [&]<class T>() {
      // Searches the root first, then the level's entry in lvlsObjLvlWise, then its own list, and
      // stops at the first hit. One part anywhere among them is enough.
      if (root.get_component_in_children<T>(true)) return true;
      if (!objects) return false;
      if (i < objects->lvlsObjLvlWise.size() && objects->lvlsObjLvlWise[i] &&
          objects->lvlsObjLvlWise[i]->get_component_in_children<T>(true))
        return true;
      if (const auto* own = objects->list_of(level))
        for (const auto& o : *own)
          if (o && o->get_component_in_children<T>(true)) return true;
      return false;
    };
    // Covers the meshes under the level's root only; the objects shown for the level from the
    // other lists are not looked at.
    for (const auto& r : root.get_components_in_children<MeshRenderer>(true)) {
      if (!render::model_exists(r->mesh))
        out.push_back(str("level ", level, ": MeshRenderer on ", r->object().path(), " names the model \"",
                          r->mesh, "\", which is not there"));
    }
    const LevelTraits& traits = level_traits(level);
    // Works one way: a trait without its part is a problem, a part without its trait is not.
    const auto needs = [&](bool trait, bool held, const char* what, const char* why) {
      if (trait && !held)
        out.push_back(str("level ", level, ": Levels[", level, "] (", root.path(), ") holds no ", what,
                          ", and the level ", why));
    };
    // holds takes no argument from which the type could be deduced, so each call spells out
    // operator()<T>(). The search runs before needs is entered, whether or not the trait is set.
    needs(traits.countdown, holds.operator()<TimerScript>(), "TimerScript", "starts a countdown");
    needs(traits.mountedGunWave, holds.operator()<EnemyPrefabScript>(), "EnemyPrefabScript",
          "is the mounted-gun wave");
    needs(traits.timedWave, holds.operator()<Level10Script>(), "Level10Script", "is the timed wave");
    needs(traits.briefcaseFlare, holds.operator()<BreifcaseScript>(), "BreifcaseScript",
          "is won with the briefcase");
    needs(traits.doors, holds.operator()<HoriDoorManager>(), "HoriDoorManager",
          "holds its exit behind doors");
    needs(traits.stalker, holds.operator()<EnemiesScript>(), "EnemiesScript",
          "has a stalker among its creatures");
    needs(traits.rayGun, holds.operator()<RayGun>(), "RayGun", "offers the ray gun");
    needs(traits.cannon, holds.operator()<CannonScript>(), "CannonScript", "has a cannon");
    // One trait calls for two parts, the door and the climb trigger that switches it on, and each
    // is reported by itself.
    needs(traits.climbDoor, holds.operator()<VertDoorManager>(), "VertDoorManager", "has a rising door");
    needs(traits.climbDoor, holds.operator()<EdgeClimbTriggerActivate>(), "EdgeClimbTriggerActivate",
          "switches its door on with a climb");
    needs(traits.droneView, holds.operator()<DroneView>(), "DroneView", "has a scout drone to fly");
    // Runs whatever the traits say, so a part placed on a level that does not call for it must
    // still be wired.
    check_parts(level, root, objects, out);
    // The win panel's Okay shows the root's first child as the way to the exit.
    const auto& way = root.children();
    // The order of the root's children therefore matters. The SaveScript may lie deeper inside the
    // first child, but one under the second child does not count.
    if (way.empty() || !way.front() || !way.front()->get_component_in_children<SaveScript>(true))
      out.push_back(str("level ", level, ": the first child of Levels[", level, "] (", root.path(),
                        ") holds no exit zone (SaveScript); the win shows that child as the way out"));
  }

  // A separate loop, because the one above skips levels without a root, and their totals still
  // need checking.
  const std::size_t levels = std::min(gm.NoOfEnemies.size(), static_cast<std::size_t>(kPlayableLevels));
  for (std::size_t i = 0; i < levels; ++i) {
    const int level = static_cast<int>(i);
    const int total = gm.NoOfEnemies[i];
    // For levels with waves of their own, neither the activator list nor the total is compared
    // with the placed enemies.
    if (level_traits(level).own_waves()) continue;
    if (roll && i < roll->enemiesAllLevels.size()) {
      const auto& list = roll->enemiesAllLevels[i].enemieslvls;
      // A list longer than the total is accepted; a shorter one would leave the activator without
      // an enemy to show before the total is reached.
      if (list.size() < static_cast<std::size_t>(std::max(total, 0))) {
        out.push_back(str("level ", level, ": enemiesAllLevels[", level, "].enemieslvls has ", list.size(),
                          " entries, fewer than NoOfEnemies[", level, "] = ", total));
      }
      for (std::size_t k = 0; k < list.size(); ++k) {
        // Goes through the whole list, including entries beyond the total. The test below reads
        // the object's own flag: indexes 0, 1 and 2 must be active and index 3 onward inactive.
        if (!list[k]) {
          out.push_back(
              str("level ", level, ": enemiesAllLevels[", level, "].enemieslvls[", k, "] is not set"));
        } else if (list[k]->active_self() != (k < 3)) {
          out.push_back(str("level ", level, ": enemiesAllLevels[", level, "].enemieslvls[", k, "] (",
                            list[k]->path(), ") is ", k < 3 ? "inactive" : "active",
                            " at start; the first three start active, the rest wait"));
        }
      }
    }
    // MissionFighters::died sets the win only when the kill count equals this total. With a total
    // of 10 and nine enemies that can die, the count would stop at 9 and the win would not come.
    const int can_die = enemies_that_can_die(level, gm, roll, objects);
    if (can_die != total) {
      out.push_back(str("level ", level, ": NoOfEnemies[", level, "] is ", total, " but ", can_die,
                        " enemies can die there"));
    }
  }
  return out;
}

}  // namespace mf::levels

namespace mf {

void LevelDataCheck::describe(ClassBuilder<LevelDataCheck>& c) {
  c.field("problems", &LevelDataCheck::problems).start_order(100);  // after the manager registers
}
MF_REGISTER(LevelDataCheck)

void LevelDataCheck::start() {
  // Returns before problems is written, so the field keeps its earlier value; the log line is what
  // tells this case apart.
  if (!GameManager::instance) {
    log::error(str("LevelDataCheck on ", object().path(), ": no GameManager in the scene"));
    return;
  }
  // The activator and the level objects are optional. When a scene lacks one, its pointer is null
  // and check_levels leaves out the related checks.
  auto problems_found = levels::check_levels(*GameManager::instance, ActiveEnemyAtATime::instance.get(),
                                             LevelsWiseObjectsActivation::instance.get());
  // Placement lines are appended after the level lines, so both kinds share one count and one log
  // order.
  for (auto& p : levels::check_placements(*GameManager::instance)) problems_found.push_back(std::move(p));
  problems = static_cast<int>(problems_found.size());
  for (const auto& p : problems_found) log::error("level data: " + p);
}

}  // namespace mf
