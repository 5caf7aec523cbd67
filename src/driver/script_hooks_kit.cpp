// The fighting kit's script words: `kill TARGET [head] [from player|npc|explosion] [distance D]`.
// The hit goes in as a real one would: to the head zone's receivers when there is one, else to the
// fighter's EnemyHealth, with the attacker, its position and the flags a shot or blast carries.
#include <cctype>
#include <charconv>
#include <cmath>

#include "driver/script_hooks.h"
#include "driver/target.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/npc_brain.h"
#include "platform/log.h"
#include "platform/physics.h"

namespace mf::app {

namespace {

// Turns a kill line into one DamageInfo and delivers it. The words are parsed first, then the
// target and its EnemyHealth are looked up, then attacker, position and direction are filled in.
// Delivery comes last, so an error found on the way leaves the fighter unhurt. A head hit searches
// the fighter's descendants by name, ignoring case.
bool is_head(const std::string& name) {
  std::string lower;
  for (char ch : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lower.find("head") != std::string::npos;
}

// The fighter's head: a descendant named like one, preferring one that takes hits itself.
Ref<GameObject> find_head(GameObject& fighter) {
  // Holds the first head-named object met, as a fallback. The walk goes on after finding it, since
  // a later one may carry a live, enabled DamageReceiver.
  Ref<GameObject> named;
  std::vector<GameObject*> open{&fighter};
  std::vector<DamageReceiver*> receivers;
  while (!open.empty()) {
    GameObject* o = open.back();
    open.pop_back();
    for (const auto& ch : o->children()) {
      if (!ch) continue;
      if (is_head(ch->name())) {
        for (const auto& c : ch->components())
          if (c.alive() && c->enabled() && dynamic_cast<DamageReceiver*>(c.get())) return ch;
        if (!named) named = ch;
      }
      open.push_back(ch.get());
    }
  }
  return named;
}

// A live fighter that would shoot at `victim`: one of the other side, else any other.
Ref<GameObject> find_npc_attacker(const GameObject& victim) {
  // A victim without a brain has no side to compare, so the first other brain in the list is used.
  const auto* vb = victim.get_component<NpcBrain>().get();
  NpcBrain* any = nullptr;
  for (NpcBrain* b : NpcBrain::all()) {
    if (&b->object() == &victim) continue;
    if (vb && b->side() != vb->side()) return b->object_ref();
    if (!any) any = b;
  }
  return any ? any->object_ref() : Ref<GameObject>{};
}

}  // namespace

bool run_kit_command(const std::vector<Word>& words, std::string& error) {
  if (words.empty() || words[0].text != "kill") return false;
  error.clear();
  if (words.size() < 2) {
    error = "usage: kill TARGET [head] [from player|npc|explosion] [distance D]";
    return true;
  }
  const std::string& spelled = words[1].text;
  bool head = false, explosion = false, from_player = true;
  std::string from = "player";
  // Negative means no distance was given, and the attacker's own position is kept.
  float distance = -1;
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string& w = words[i].text;
    if (w == "head") {
      head = true;
    } else if (w == "from" && i + 1 < words.size()) {
      from = words[++i].text;
      if (from != "player" && from != "npc" && from != "explosion") {
        error = "kill " + spelled + ": from \"" + from + "\": expected player, npc or explosion";
        return true;
      }
    } else if (w == "distance" && i + 1 < words.size()) {
      const std::string& v = words[++i].text;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), distance);
      // from_chars also reads inf and nan, so the value must be tested for being finite.
      if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(distance) || distance < 0) {
        error = "kill " + spelled + ": distance \"" + v + "\" is not a number of 0 or more";
        return true;
      }
    } else {
      // A from or distance that ends the line, with no value after it, also lands here.
      error = "kill " + spelled + ": unexpected \"" + w +
              "\" (usage: kill TARGET [head] [from player|npc|explosion] [distance D])";
      return true;
    }
  }

  Target t;
  std::string why;
  if (!resolve_target(spelled, t, why)) {
    error = "kill " + spelled + ": " + why;
    return true;
  }
  Ref<GameObject> fighter = t.as_object();
  Ref<EnemyHealth> health = fighter ? fighter->get_component<EnemyHealth>() : Ref<EnemyHealth>{};
  if (!health) {
    error =
        "kill " + spelled + ": " + (fighter ? fighter->path() : std::string("it")) + " has no EnemyHealth";
    return true;
  }

  DamageInfo hit;
  // With 30 hit points left the amount is 124, of which a quarter, 31, still kills. The max keeps
  // the amount positive for a fighter already below zero: -5 gives 4.
  hit.amount = (std::max(health->hitPoints, 0.0f) + 1) * 4;  // lethal through any zone multiplier
  if (from == "player") {
    hit.attacker = GameObject::find_with_tag("Player");
    if (!hit.attacker) {
      error = "kill " + spelled + ": from player: no object tagged \"Player\"";
      return true;
    }
  } else if (from == "npc") {
    from_player = false;
    hit.attacker = find_npc_attacker(*fighter);
    if (!hit.attacker) {
      error = "kill " + spelled + ": from npc: no other fighter with an NpcBrain";
      return true;
    }
  } else {
    from_player = false;
    explosion = true;
  }
  hit.from_player = from_player;
  hit.explosion = explosion;

  const vec3 at = fighter->transform().position();
  // An explosion has no attacker, so its origin defaults to 3 units in front of the fighter.
  vec3 attacker_pos =
      hit.attacker ? hit.attacker->transform().position() : at + fighter->transform().forward() * 3.0f;
  if (distance >= 0) {
    vec3 way = attacker_pos - at;
    // Normalizing a near-zero vector would give NaN, so an attacker standing on the fighter is
    // placed along its facing.
    if (glm::length(way) < 1e-4f) way = fighter->transform().forward();
    // Only the position reported in the hit changes, not the attacker object: one 4 units away
    // with distance 10 is reported 10 units away on the same line.
    attacker_pos = at + glm::normalize(way) * distance;
  }
  hit.attacker_position = attacker_pos;
  const vec3 travel = at - attacker_pos;
  // Distance 0 puts both points together; the direction is then zero instead of NaN.
  hit.direction = glm::length(travel) > 1e-4f ? glm::normalize(travel) : vec3(0);
  hit.push_force = explosion ? 12.0f : 2.75f;

  Ref<GameObject> struck = fighter;
  if (head) {
    Ref<GameObject> h = find_head(*fighter);
    if (!h) {
      error = "kill " + spelled + " head: " + fighter->path() + " has no child named like a head";
      return true;
    }
    // Set even when the head has no receiver of its own. In that case struck stays the fighter and
    // EnemyHealth gets the hit with this body part.
    hit.body_part = h->get_component<Rigidbody>();
    for (const auto& c : h->components()) {
      if (c.alive() && c->enabled() && dynamic_cast<DamageReceiver*>(c.get())) struck = h;
    }
  }
  try {
    if (struck == fighter)
      health->ApplyDamage(hit);
    else
      kit::deliver(*struck, hit);
  } catch (const ConfigError& e) {
    error = "kill " + spelled + ": " + e.what();
  }
  return true;
}

}  // namespace mf::app
