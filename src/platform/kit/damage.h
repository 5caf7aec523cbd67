#pragma once
// What a hit carries, and the interface every damage receiver of the kit implements. A shot, a
// blast or a blade finds the receivers on the struck object and calls each of them.
#include "platform/math.h"
#include "platform/object.h"

namespace mf {

class Rigidbody;

// Physics layers that decide what a shot does.
namespace kit::layers {
inline constexpr int kProps = 0;        // the default layer: level geometry and props, which shield blasts
inline constexpr int kPlayer = 11;      // the player's body
inline constexpr int kFighters = 13;    // computer fighters and their hit zones
inline constexpr int kPlayerLean = 20;  // the lean object's collider, which stands in for the player
}  // namespace kit::layers

// One hit, as every receiver sees it.
struct DamageInfo {
  float amount = 0;           // hit points to take
  vec3 direction{0};          // the way the hit travels; zero when unknown
  vec3 attacker_position{0};  // world position of the attacker
  Ref<GameObject> attacker;   // the attacking object (its transform)
  bool from_player = false;   // a shot, blast or blade of the player
  bool explosion = false;
  Ref<Rigidbody> body_part;  // the body part to push on death; unset: the whole body
  float push_force = 0;      // impulse given to the body on death
  bool melee = false;
};

// Implemented by components that take damage: fighters (EnemyHealth), hit zones, the player, props.
// A hit zone that forwards to its fighter implements it too, so callers need not know which is which.
class DamageReceiver {
 public:
  virtual ~DamageReceiver() = default;
  // Takes the hit; each receiver decides what it means (fall, break, blow up, lose hit points).
  virtual void ReceiveDamage(const DamageInfo& hit) = 0;
};

namespace kit {
// Every enabled damage receiver on the object; when it has none, those of the nearest parent that
// has one (a collider on a child of a fighter). Clears and fills out.
void find_receivers(GameObject& object, std::vector<DamageReceiver*>& out);
// Calls every receiver find_receivers gives for the object; false when there was none.
bool deliver(GameObject& object, const DamageInfo& hit);
// An alien: the object or one of its parents is tagged "Robot" or "Creature".
bool is_enemy(const GameObject& object);
}  // namespace kit

}  // namespace mf
