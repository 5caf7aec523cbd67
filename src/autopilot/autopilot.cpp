// The autopilot's play: finds enemies, objectives and panels and works the player's controls.
#include "autopilot/autopilot.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <vector>

#include "combat/pickups.h"
#include "combat/triggers.h"
#include "engine/core/input_state.h"
#include "engine/core/world.h"
#include "engine/ui/ui_driver.h"
#include "frontend/main_script.h"
#include "mission/game_manager.h"
#include "platform/kit/camera_rig.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/firearm.h"
#include "platform/kit/player_controller.h"
#include "platform/kit/player_walker.h"
#include "platform/kit/weapon_inventory.h"
#include "platform/log.h"
#include "platform/nav.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/time.h"
#include "store/keys.h"
#include "store/level_traits.h"

namespace mf::app::autopilot {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDeg = 180.0f / kPi;
constexpr float kScanInterval = 0.2f;    // seconds between looks around for enemies and objects
constexpr float kRepathInterval = 1.0f;  // seconds between path plans to a still goal
constexpr float kClickInterval = 2.0f;   // a panel gets time to react (a restart fades out first)
constexpr float kFightRange = 70;        // metres within which a seen enemy is shot at
constexpr float kTooClose = 2.5f;        // metres at which an unseen enemy is backed away from
constexpr float kTurnRate = 540;         // degrees per second, about a quick thumb on the look pad
constexpr float kReachedObject = 0.6f;   // an objective object is walked onto, not just near
constexpr float kBesideObject = 2.0f;
constexpr float kHoldPatience = 8.0f;  // seconds with no enemy in sight before leaving a held post
constexpr float kBesideLimit = 5.0f;   // seconds beside an object before it is left
constexpr int kPlayerLayers[] = {11, 20};

struct Target {
  Ref<GameObject> object;
  Ref<EnemyHealth> health;
  Ref<GameObject> aim;   // the collider's object to aim at
  vec3 aim_offset{0};    // its collider centre, local
  Ref<GameObject> head;  // aimed at from close by: a head-shot pays and kills sooner
};

struct Goal {
  Ref<GameObject> object;
  bool exit = false;
};

struct State {
  bool on = false;
  double limit = 300;
  double level_time = 0;    // game time in this level
  double outside_time = 0;  // game time since a mission was last up, while it plays the menus
  double run_time = 0;      // game time since it was switched on, menus and all
  int level = -1;
  const void* manager = nullptr;  // the mission manager seen last; a new one is a new level run
  int won = 0;
  bool saved = false;  // this level's save panel has been seen
  float scan_wait = 0, repath_wait = 0, click_wait = 0, trace_wait = 0;
  std::vector<Ref<GameObject>> found;
  std::vector<Target> enemies;
  std::vector<Ref<GameObject>> objects;
  std::vector<const GameObject*> visited;
  // The objective object it is beside and how long it has been there; one that does nothing for
  // the player within a while is left (its trigger may want something the autopilot cannot give).
  const GameObject* beside = nullptr;
  float beside_time = 0;
  Ref<GameObject> joystick;  // the move pad: hidden means the mission holds the player in place
  std::vector<vec3> corners;
  std::size_t corner = 0;
  vec3 path_goal{std::numeric_limits<float>::infinity()};
  // Stuck watch: where it stood when it last made headway.
  vec3 last_progress{0};
  float still_time = 0;
  float unseen_time = 0;  // since an enemy was last in sight
  float sidestep_time = 0;
  float sidestep_dir = 1;
  bool trigger_down = false;
  input::Id fire = 0, fire_key = 0;
  // Panel pictures: the directory, the panel being looked at and since when, the file asked for.
  std::string shots_dir;
  const GameObject* panel = nullptr;
  float panel_time = 0;
  bool panel_shot = false;
  std::string shot_wanted;
  int quit_after = 0;
  bool quit_on_give_up = false;
  bool gave_up = false;
  bool menus = false;  // also goes through the first-start notice and the menu
  bool leave_panels = false;
  bool to_lose =
      false;  // few hit points and no shots  // panels are the player's (real input): wait while one is up
  std::function<bool()> advert_up;
  const char* doing = "waiting";
};

State& st() {
  static State s;
  return s;
}

bool hook_installed = false;

float flat_distance(vec3 a, vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Lets go of every control.
void release_controls() {
  auto& s = st();
  engine::input_state().set_down(s.fire, false);
  engine::input_state().set_down(s.fire_key, false);
  s.trigger_down = false;
  if (auto walker = PlayerWalker::instance; walker) walker->SetMoveInput(vec2(0));
}

// Presses as a player's tap would, then gives the screen time to react.
void click(Button& button) {
  st().click_wait = kClickInterval;
  log::info(str("autoplay: presses \"", button.object().name(), "\""));
  const std::string why = engine::ui::click(button);
  if (!why.empty()) log::warn(str("autoplay: \"", button.object().name(), "\" refused: ", why));
}

// Presses the first usable button under `panel` bound to one of `ops`; true when it pressed one.
bool press(const Ref<GameObject>& panel, std::initializer_list<const char*> ops) {
  auto& s = st();
  if (!panel || !panel->active_in_hierarchy() || s.click_wait > 0) return false;
  for (const auto& button : panel->get_components_in_children<Button>()) {
    if (!button || !engine::ui::usable(*button).empty()) continue;
    for (const auto& call : button->onClick.calls) {
      if (!call.op) continue;
      for (const char* op : ops) {
        if (call.op->name != op) continue;
        click(*button);
        return true;
      }
    }
  }
  return false;
}

bool is_player_part(const GameObject& o, const GameObject& player) {
  for (const GameObject* p = &o; p; p = p->parent_ptr())
    if (p == &player) return true;
  return false;
}

constexpr float kHeadRange = 30;

vec3 aim_point(const Target& t, vec3 eye) {
  if (t.head && t.head->active_in_hierarchy() &&
      glm::length(t.head->transform().position() - eye) < kHeadRange)
    return t.head->transform().position();
  return t.aim ? t.aim->transform().transform_point(t.aim_offset)
               : t.object->transform().position() + vec3(0, 1, 0);
}

// Living counted enemies of the scene, with the collider each is aimed at.
void scan_enemies() {
  auto& s = st();
  s.enemies.clear();
  for (const char* tag : {"Robot", "Creature"}) {
    s.found = GameObject::find_all_with_tag(tag);
    for (const auto& o : s.found) {
      if (!o || !o->active_in_hierarchy()) continue;
      auto health = o->get_component<EnemyHealth>();
      if (!health || health->is_dead()) continue;
      Target t{o, health, {}, vec3(0), o->find_child("Head")};
      for (const auto& c : o->get_components_in_children<Collider>()) {
        if (c->isTrigger || !c->enabled()) continue;
        t.aim = c->object().self();
        t.aim_offset = c->center;
        break;
      }
      s.enemies.push_back(std::move(t));
    }
  }
}

bool visited(const GameObject& o) {
  for (const GameObject* v : st().visited)
    if (v == &o) return true;
  return false;
}

bool done(const BreifcaseScript& b) { return b.HaveBriefcase; }
bool done(const RadarScript& r) { return r.Planted; }
bool done(const Component&) { return false; }

template <class T>
bool add_object(GameObject& o) {
  auto c = o.get_component<T>();
  if (!c || !c->is_active_and_enabled() || visited(o) || done(*c)) return false;
  st().objects.push_back(o.self());
  return true;
}

// Objects the mission wants the player to walk into, not yet visited: the level's own and the
// ones its set-up switched on elsewhere in the scene (the radars, the cabin).
void scan_objects() {
  auto& s = st();
  s.objects.clear();
  const auto pc = PlayerController::instance;
  const bool wants_health = pc && pc->hitPoints < 0.5f * pc->maxHitPoints;
  engine::World::get().walk([&](GameObject& o) {
    if (!o.active_in_hierarchy()) return true;
    add_object<BreifcaseScript>(o) || add_object<HostageSpotted>(o) || add_object<MachineGunScript>(o) ||
        add_object<RadarScript>(o) || add_object<DroneScript>(o) ||
        (wants_health && add_object<HealthKitScript>(o));
    return true;
  });
}

// Beside an objective object: presses what it offers and waits while it works. True while the
// player should stay; false once it is done with or left.
bool use_object(const GameObject& o, float dt) {
  auto& s = st();
  if (s.beside != &o) s.beside = &o, s.beside_time = 0;
  s.beside_time += dt;
  const float flat = flat_distance(o.transform().position(), PlayerWalker::instance->transform().position());
  if (auto radar = o.get_component<RadarScript>()) {
    if (radar->Planted) return false;
    if (radar->Isplanting) return true;
    if (radar->PlantBombBtn && radar->PlantBombBtn->active_in_hierarchy()) {
      press(radar->PlantBombBtn, {"StartPlanting"});
      return true;
    }
  } else if (flat < kReachedObject) {
    s.visited.push_back(&o);
    return false;
  }
  if (s.beside_time > kBesideLimit) {
    log::warn(str("autoplay: leaves \"", o.name(), "\", which did nothing for the player"));
    s.visited.push_back(&o);
  }
  return false;
}

bool goal_is_enemy(const State& s, const Goal& g) {
  for (const auto& t : s.enemies) {
    if (t.object.get() == g.object.get()) return true;
  }
  return false;
}

// True when nothing but the enemy stands between the eye and the point.
bool can_see(vec3 eye, const Target& t, const GameObject& player, uint32_t mask) {
  const vec3 to = aim_point(t, eye) - eye;
  const float d = glm::length(to);
  if (d < 1e-3f || d > kFightRange) return false;
  physics::RaycastHit hit;
  if (!physics::raycast(eye, to / d, &hit, d + 0.5f, mask, physics::Triggers::Ignore)) return false;
  if (!hit.collider) return false;
  for (const GameObject* p = &hit.collider->object(); p; p = p->parent_ptr()) {
    if (p == t.object.get()) return true;
    if (is_player_part(*p, player)) return false;
  }
  return false;
}

// Turns the view towards `dir` at the turn rate; returns the angle left, in degrees.
float turn_towards(PlayerWalker& walker, vec3 dir, float dt, bool level_view) {
  const vec3 f = walker.transform().forward();
  const float yaw = std::atan2(f.x, f.z) * kDeg;
  const float want_yaw = std::atan2(dir.x, dir.z) * kDeg;
  const float want_pitch = level_view ? 0.0f : -std::atan2(dir.y, std::hypot(dir.x, dir.z)) * kDeg;
  float dyaw = std::remainder(want_yaw - yaw, 360.0f);
  float dpitch = want_pitch - walker.pitch();
  const float step = kTurnRate * dt;
  const float left = std::hypot(dyaw, dpitch);
  if (left > step) {
    dyaw *= step / left;
    dpitch *= step / left;
  }
  walker.set_look(yaw + dyaw, walker.pitch() + dpitch);
  return left;
}

// Stick input that walks the player along world direction `dir` whatever way it faces.
void walk_along(PlayerWalker& walker, vec3 dir) {
  dir.y = 0;
  const float len = glm::length(dir);
  if (len < 1e-4f) return walker.SetMoveInput(vec2(0));
  dir /= len;
  const vec3 r = walker.transform().right(), f = walker.transform().forward();
  walker.SetMoveInput(vec2(glm::dot(dir, r), glm::dot(dir, f)));
}

// The goal cannot be reached itself (on a roof, in a walled-off corner): a way to a spot around it.
bool path_near(vec3 from, vec3 goal, std::vector<vec3>& corners) {
  for (float r : {4.0f, 8.0f, 14.0f}) {
    for (int i = 0; i < 8; ++i) {
      const float a = static_cast<float>(i) * kPi / 4;
      vec3 spot;
      if (nav::sample_position(goal + vec3(std::cos(a) * r, 0, std::sin(a) * r), 3, spot) &&
          nav::find_path(from, spot, corners))
        return true;
    }
  }
  return false;
}

// Plans (or keeps) a path to `goal` and returns the world direction of its next leg.
vec3 path_direction(vec3 from, vec3 goal, float dt) {
  auto& s = st();
  s.repath_wait -= dt;
  if (s.repath_wait <= 0 || glm::length(goal - s.path_goal) > 1.5f || s.corner >= s.corners.size()) {
    s.repath_wait = kRepathInterval;
    s.path_goal = goal;
    s.corner = 0;
    vec3 a, b;
    bool ok = nav::sample_position(from, 3, a) &&
              ((nav::sample_position(goal, 6, b) && nav::find_path(a, b, s.corners)) ||
               path_near(a, goal, s.corners));
    if (!ok) {
      // Off the mesh: head straight for it and let the stuck watch sort out what is in the way.
      s.corners.clear();
      s.corners.push_back(goal);
    }
  }
  while (s.corner + 1 < s.corners.size() && flat_distance(from, s.corners[s.corner]) < 0.6f) ++s.corner;
  return s.corners[s.corner] - from;
}

void log_give_up() {
  auto& s = st();
  log::error(str("autoplay: gave up on level ", s.level, " after ", static_cast<int>(s.level_time),
                 " s of game time (", s.doing, ", ", s.enemies.size(), " enemies and ", s.objects.size(),
                 " objects left)"));
}

// Switches off after a give-up (already logged), and ends the run when asked to.
void give_up() {
  auto& s = st();
  // The next run must not inherit this one's overrun and give up at its first frame.
  s.level_time = 0;
  s.outside_time = 0;
  s.gave_up = true;
  enable(false);
  if (s.quit_on_give_up) {
    log::error("autoplay: a level was given up; ends the run");
    engine::World::get().request_quit();
  }
}

// True once the panel may be pressed: at once without pictures, else when it has been up long
// enough to have faded in and its picture was taken.
bool pictured(const GameObject& panel, const char* kind, float dt) {
  auto& s = st();
  if (s.shots_dir.empty()) return true;
  if (s.panel != &panel) {
    s.panel = &panel;
    s.panel_time = 0;
    s.panel_shot = false;
  }
  s.panel_time += dt;
  if (s.panel_shot) return s.shot_wanted.empty();
  if (s.panel_time < 1.0f) return false;
  s.panel_shot = true;
  s.shot_wanted = str(s.shots_dir, "/level-", s.level, "-", kind, ".png");
  return false;
}

// Panels first: every frozen screen wants a button, and only one screen is up at a time.
bool handle_panels(GameManager& gm, PlayerController& pc, float dt) {
  auto& s = st();
  // A panel that is up holds the player until its button is pressed (a player reads it first).
  const auto up = [](const Ref<GameObject>& panel) { return panel && panel->active_in_hierarchy(); };
  if (up(gm.ObjectivePanel))
    return press(gm.ObjectivePanel, {"Objectives"}), s.doing = "reading the objectives", true;
  if (up(gm.healthpanelscifi)) return press(gm.healthpanelscifi, {"cancelgainHealthGP"}), true;
  if (up(gm.OutOfHealthPanel)) return press(gm.OutOfHealthPanel, {"HealthCancel"}), true;
  if (up(gm.PausePanel)) return press(gm.PausePanel, {"resume"}), true;
  if (up(gm.SettingsPanel)) return press(gm.SettingsPanel, {"cross"}), true;
  if (pc.WinPanel && pc.WinPanel->active_in_hierarchy()) {
    s.doing = "on the win panel";
    if (pictured(*pc.WinPanel, "win", dt)) press(pc.WinPanel, {"Okay"});
    return true;
  }
  if (gm.SavePanel && gm.SavePanel->active_in_hierarchy()) {
    s.doing = "on the save panel";
    if (!s.saved) {
      s.saved = true;
      ++s.won;
      // A player reads the panel before pressing on.
      s.click_wait = std::max(s.click_wait, 1.0f);
      log::info(str("autoplay: level ", s.level, " won in ", static_cast<int>(s.level_time * 10) / 10.0,
                    " s of game time; the player made ", EnemyHealth::playerKills, " of ",
                    EnemyHealth::enemyCount, " kills"));
    }
    if (!pictured(*gm.SavePanel, "save", dt)) return true;
    if (s.quit_after > 0 && s.won >= s.quit_after) {
      log::info(str("autoplay: ", s.won, " levels won in ", static_cast<int>(s.run_time),
                    " s of game time; ends the run"));
      engine::World::get().request_quit();
      return true;
    }
    // Past the campaign the level's end keeps no progress: SAVE PROGRESS first opens the next
    // level in the picker, which NEXT LEVEL (back to the menu there) then leads to.
    if (PrefsStore::GetInt(keys::LevelsWon) <= s.level && press(gm.SavePanel, {"SaveProgress"})) return true;
    press(gm.SavePanel, {"NextLevel"});
    return true;
  }
  if (pc.LosePanel && pc.LosePanel->active_in_hierarchy()) {
    s.doing = "on the lose panel";
    if (press(pc.LosePanel, {"RestartLevel"})) log::warn(str("autoplay: died on level ", s.level, "; again"));
    return true;
  }
  return false;
}

void step_play(GameManager& gm, PlayerController& pc, PlayerWalker& walker, float dt) {
  auto& s = st();
  GameObject& player = walker.object();
  const vec3 feet = player.transform().position();
  auto rig = CameraRig::find();
  Camera* cam = rig && rig->viewCamera ? rig->viewCamera.get() : Camera::main().get();
  const vec3 eye = cam ? cam->transform().position() : feet + vec3(0, 1.6f, 0);
  const uint32_t mask = uint32_t(pc.rayMask) & physics::mask_except({kPlayerLayers[0], kPlayerLayers[1]});

  const int level = MainScript::levelCount;
  const GameObject* root = level >= 0 && level < static_cast<int>(gm.Levels.size()) && gm.Levels[level]
                               ? gm.Levels[level].get()
                               : nullptr;
  s.scan_wait -= dt;
  if (s.scan_wait <= 0) {
    s.scan_wait = kScanInterval;
    scan_enemies();
    scan_objects();
  }

  // The nearest enemy in sight is shot at; the others are walked to.
  const Target* seen = nullptr;
  float seen_d = kFightRange;
  for (const auto& t : s.enemies) {
    if (!t.health || t.health->is_dead()) continue;
    const float d = glm::length(aim_point(t, eye) - eye);
    if (d < seen_d && can_see(eye, t, player, mask)) seen = &t, seen_d = d;
  }

  Goal goal;
  float best = std::numeric_limits<float>::infinity();
  for (const auto& t : s.enemies) {
    if (!t.health || t.health->is_dead()) continue;
    const float d = glm::length(t.object->transform().position() - feet);
    if (d < best) best = d, goal.object = t.object;
  }
  bool at_object = false;
  for (const auto& o : s.objects) {
    if (!o || !o->active_in_hierarchy() || visited(*o)) continue;
    const float d = glm::length(o->transform().position() - feet);
    if (d < kBesideObject && use_object(*o, dt)) {
      at_object = true;
      continue;
    }
    if (d < best) best = d, goal.object = o;
  }
  if (!goal.object && root) {
    auto zone = root->find_child("Exit Way/Exit Zone");
    if (zone && zone->active_in_hierarchy() && !GameManager::wingame) goal = {zone, true};
  }

  bool fire = false;
  vec3 move{0};
  const bool held = s.joystick && !s.joystick->active_in_hierarchy();
  if (at_object && !seen) {
    s.doing = "using an objective";
  } else if (seen) {
    s.doing = "fighting";
    const float left = turn_towards(walker, aim_point(*seen, eye) - eye, dt, false);
    // Fire once the crosshair is on it; the kit's aim ray says what the shot will strike.
    bool on_target = left < 2.0f;
    if (pc.aim_has_hit() && pc.aim().collider) {
      const GameObject* hit = &pc.aim().collider->object();
      bool enemy = false;
      for (const GameObject* p = hit; p; p = p->parent_ptr()) enemy = enemy || p == seen->object.get();
      on_target = on_target || enemy;
    }
    fire = on_target;
    // Close in on a far one while shooting; hold ground when near. Playing to lose, it walks up to
    // the enemy instead: one that holds back would otherwise never land the last hit.
    const float close_in = s.to_lose ? 4.0f : 25.0f;
    if (seen_d > close_in && !at_object && !held)
      move = path_direction(feet, seen->object->transform().position(), dt);
  } else if (goal.object && !goal.exit && goal_is_enemy(s, goal) && best < kTooClose) {
    // Pressed against an enemy the sight ray starts inside its hit zones: step back to see it.
    s.doing = "backing off";
    vec3 away = feet - goal.object->transform().position();
    away.y = 0;
    move = glm::length(away) > 1e-3f ? glm::normalize(away) : -walker.transform().forward();
    turn_towards(walker, -away, dt, true);
  } else if (goal.object) {
    s.doing = goal.exit ? "walking to the exit" : "walking to a goal";
    const vec3 at = goal.object->transform().position();
    // The walk mesh stops short of solid things; the last steps go straight in.
    move = !goal.exit && !goal_is_enemy(s, goal) && flat_distance(feet, at) < kBesideObject
               ? at - feet
               : path_direction(feet, at, dt);
    vec3 look = move;
    look.y = 0;
    if (glm::length(look) > 0.3f) turn_towards(walker, look, dt, true);
  } else {
    s.doing = gm.win ? "waiting for the win" : "waiting for enemies";
  }

  // Holding a position (the mounted gun, the wave gun): enemies come to the player, who goes out
  // after one only when none has shown itself for a while. The keys still walk to objectives.
  s.unseen_time = seen ? 0 : s.unseen_time + dt;
  if (held && goal_is_enemy(s, goal) && !seen && s.unseen_time < kHoldPatience) move = vec3(0);
  // Stuck watch: no headway for a while means something is in the way; jump and sidestep.
  if (glm::length(move) > 0.3f) {
    if (flat_distance(feet, s.last_progress) > 0.6f) {
      s.last_progress = feet;
      s.still_time = 0;
    } else if ((s.still_time += dt) > 1.5f) {
      s.still_time = 0;
      s.sidestep_time = 0.8f;
      s.sidestep_dir = -s.sidestep_dir;
      s.repath_wait = 0;
      walker.Jump();
    }
  } else {
    s.last_progress = feet;
    s.still_time = 0;
  }
  if (s.sidestep_time > 0) {
    s.sidestep_time -= dt;
    const vec3 r = walker.transform().right();
    move = glm::normalize(vec3(move.x, 0, move.z) + vec3(0.001f, 0, 0)) + r * s.sidestep_dir * 1.5f;
  }
  walk_along(walker, move);
  if ((s.trace_wait -= dt) <= 0) {
    s.trace_wait = 10;
    const vec3 g = goal.object ? goal.object->transform().position() : vec3(0);
    log::debug(str("autoplay: at (", static_cast<int>(feet.x), ", ", static_cast<int>(feet.z), "), ",
                   held ? "held, " : "", s.doing,
                   goal.object ? str(" \"", goal.object->name(), "\" at (", static_cast<int>(g.x), ", ",
                                     static_cast<int>(g.z), ")")
                               : std::string()));
  }
  auto gun =
      WeaponInventory::instance ? WeaponInventory::instance->current_firearm() : Ref<FirearmComponent>{};

  // Semi-automatic guns want the trigger let go between shots.
  if (fire && gun && !gun->automatic && s.trigger_down) fire = false;
  if (s.to_lose) fire = false;
  if (fire != s.trigger_down) {
    // The trigger and the key bound to it: the desktop re-reads the bindings every frame.
    engine::input_state().set_down(s.fire, fire);
    engine::input_state().set_down(s.fire_key, fire);
    s.trigger_down = fire;
  }
}

// Outside a mission: agrees to the first-start notice, and from the menu starts the furthest
// level it may play with the gun it carries (with all open, the next in a round of the campaign). One look
// over the screen finds the usable button that comes first in this order (the level button only for that
// level).
void step_menu() {
  auto& s = st();
  s.doing = "in the menu";
  if (s.click_wait > 0) return;
  static constexpr const char* kOrder[] = {"OnAgreeButton",  "Later",           "No",           "PlayGame",
                                           "LevelSelection", "NextLevelsPanel", "StartFromMain"};
  constexpr int kLevelButton = 4;
  // Once every level is open, it goes round the campaign again from the first (a long run, the soak).
  const int open = PrefsStore::GetInt(keys::LevelsWon);
  const int level =
      open >= kPlayableLevels ? s.won % kPlayableLevels : std::clamp(open, 0, kPlayableLevels - 1);
  Button* best = nullptr;
  int best_rank = static_cast<int>(std::size(kOrder));
  engine::World::get().walk([&](GameObject& o) {
    if (!o.active_in_hierarchy()) return true;
    auto button = o.get_component<Button>();
    if (!button || !engine::ui::usable(*button).empty()) return true;
    for (const auto& call : button->onClick.calls) {
      if (!call.op) continue;
      for (int rank = 0; rank < best_rank; ++rank) {
        if (call.op->name != kOrder[rank] || (rank == kLevelButton && call.arg.i != level)) continue;
        best = button.get();
        best_rank = rank;
        break;
      }
    }
    return best_rank > 0;
  });
  if (best) click(*best);
}

void frame(float unscaled_dt) {
  auto& s = st();
  if (!s.on) return;
  s.run_time += unscaled_dt;
  s.click_wait -= unscaled_dt;
  auto gm = GameManager::instance;
  auto pc = PlayerController::instance;
  auto walker = PlayerWalker::instance;
  if (!gm || !pc || !walker || !gm->object().active_in_hierarchy()) {
    release_controls();
    s.doing = "waiting for a mission";
    if (!s.menus) return;
    // Through the menus a mission starts within seconds; one that never comes (its scene did not
    // load) is given up as a level would be, or an unattended run would wait on for ever.
    if ((s.outside_time += unscaled_dt) > s.limit) {
      log::error(str("autoplay: gave up after ", static_cast<int>(s.outside_time),
                     " s of game time with no mission started from the menus"));
      return give_up();
    }
    step_menu();
    return;
  }
  s.outside_time = 0;
  if (gm.get() != s.manager || MainScript::levelCount != s.level) {
    // A new mission scene (next level, or the same one again after a restart).
    if (MainScript::levelCount != s.level) s.level_time = 0;
    s.manager = gm.get();
    s.level = MainScript::levelCount;
    s.saved = false;
    s.visited.clear();
    s.corners.clear();
    s.beside = nullptr;
    s.joystick = gm->ControlPanel ? gm->ControlPanel->find_child("Joystick") : Ref<GameObject>{};
    s.scan_wait = 0;
    s.trigger_down = false;
    // A player looks at the first screen before tapping it; the level's own objects start meanwhile.
    s.click_wait = 1.0f;
    log::info(str("autoplay: plays level ", s.level));
    if (s.to_lose) pc->hitPoints = 15;
  }
  s.level_time += unscaled_dt;
  if (s.level_time > s.limit) {
    log_give_up();
    return give_up();
  }
  if (s.advert_up && s.advert_up()) {
    // The panel under the advert is pictured a while after it has gone.
    s.panel_time = 0;
    s.doing = "watching an advert";
    return release_controls();
  }
  if (s.leave_panels ? ::mf::ui::panel_up() : handle_panels(*gm, *pc, unscaled_dt)) return release_controls();
  if (time::scale() <= 0 || pc->dead() || pc->stopControls) return release_controls();
  step_play(*gm, *pc, *walker, time::delta());
}

}  // namespace

void enable(bool on, double level_limit) {
  auto& s = st();
  if (!hook_installed) {
    engine::World::add_frame_hook(&frame);
    hook_installed = true;
    s.fire = input::id("Fire1");
    s.fire_key = input::id("LeftControl");
  }
  if (s.on && !on) release_controls();
  if (on && !s.on) {
    s.level = -1;
    s.manager = nullptr;
    s.won = 0;
    s.level_time = 0;
    s.outside_time = 0;
    s.run_time = 0;
    s.gave_up = false;
  }
  s.on = on;
  s.limit = level_limit;
}

bool enabled() { return st().on; }

void keep_panels(const std::string& dir) { st().shots_dir = dir; }

std::string screenshot_wanted() {
  std::string file;
  file.swap(st().shot_wanted);
  return file;
}

void quit_after(int levels) { st().quit_after = levels; }

void quit_on_give_up(bool on) { st().quit_on_give_up = on; }

bool gave_up() { return st().gave_up; }

void play_menus(bool on) { st().menus = on; }

void leave_panels(bool on) { st().leave_panels = on; }

void play_to_lose(bool on) { st().to_lose = on; }

void watch_adverts(std::function<bool()> advert_up) { st().advert_up = std::move(advert_up); }

int levels_won() { return st().won; }

}  // namespace mf::app::autopilot
