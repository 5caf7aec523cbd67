// The HUD aids that make a fight readable: the carried gun's picture, the reload ring, the kill
// marker, the damage arc, the minimap's markers and the objective pointer.
#include "engine/ui/ui_engine.h"
#include "kit_fixture.h"
#include "platform/kit/enemy_health.h"
#include "platform/kit/minimap.h"
#include "platform/kit/objective_pointer.h"

namespace mf::test {
namespace {

// Builds the player rig, hangs one HUD image, map or pointer on it, steps frames and reads back
// what would be drawn: sprite, alpha, fill, and whether the object is active. The fixture extends
// KitTest with the UI set-up, which has to run before a test looks up heading sprites by name. Its
// two builders make a bare image and a marked object, and both the minimap and the objective
// pointer take their input from such markers. Most changes are read after at least one frame,
// since the aids follow the game state as frames run.
class HudAidsTest : public KitTest {
 public:
  void SetUp() override {
    KitTest::SetUp();
    engine::ui::init();  // the built-in heading sprites
  }
  static Ref<Image> image(const char* name, Ref<GameObject> parent = {}) {
    auto o = GameObject::create(name, parent);
    o->add_component<UiRect>();
    return o->add_component<Image>();
  }
  // The two flags steer the objective pointer's choice of target. With both false the marker still
  // shows on the map, as a friend does.
  static Ref<GameObject> marked(const char* name, vec3 at, bool objective, bool hostile) {
    auto o = GameObject::create(name);
    o->transform().set_position(at);
    auto m = o->add_component<MapMarker>();
    m->objective = objective;
    m->hostile = hostile;
    return o;
  }
};

TEST_F(HudAidsTest, TheGunPictureFollowsTheCarriedGunAndTheRingFillsWithTheReload) {
  auto r = player();
  // Empty sprites are enough, because only their addresses are compared.
  auto rifle = std::make_shared<Sprite>(), pistol = std::make_shared<Sprite>();
  r.inventory->weapons[4]->get_component<FirearmComponent>()->icon = Ref<Sprite>(rifle);
  r.inventory->weapons[6]->get_component<FirearmComponent>()->icon = Ref<Sprite>(pistol);
  r.controller->weaponIcon = image("Gun Picture");
  r.controller->reloadIndicator = image("Reloading");
  frames(2);
  // The rig leaves slot 0 active, yet the picture expected here is slot 4's: the inventory makes
  // its own choice of weapon when it starts.
  EXPECT_EQ(r.controller->weaponIcon->sprite.get(), rifle.get());
  // A weapon without a picture hides it; the next one shows its own.
  for (const auto& [slot, want] : {std::pair{5, (Sprite*)nullptr}, std::pair{6, pistol.get()}}) {
    r.inventory->SelectWeapon(slot);
    // The rig sets the switch time to 0.1 s, so the change of weapon is over well before this
    // ends.
    seconds(0.5);
    ASSERT_EQ(r.inventory->currentIndex, slot);
    EXPECT_EQ(r.controller->weaponIcon->object().active_self(), want != nullptr) << slot;
    if (want) {
      EXPECT_EQ(r.controller->weaponIcon->sprite.get(), want);
    }
  }
  // Slot 6 is still carried after the loop. Its clip is run down so that the full clip at the end
  // can only come from the reload.
  auto gun = r.inventory->current_firearm();
  gun->bulletsLeft = 2;
  gun->reloadTime = 1;
  EXPECT_FALSE(r.controller->reloadIndicator->object().active_self());
  gun->Reload();
  seconds(0.5);
  EXPECT_TRUE(r.controller->reloadIndicator->object().active_self());
  // Half a second into a one-second reload gives a fill of 0.5; the tolerance is worth six frames.
  EXPECT_NEAR(r.controller->reloadIndicator->fillAmount, 0.5f, 0.1f);
  // 1.2 s in all, past the end of the reload, so the ring must be hidden and the clip full.
  seconds(0.7);
  EXPECT_FALSE(r.controller->reloadIndicator->object().active_self());
  EXPECT_EQ(gun->bulletsLeft, gun->bulletsPerClip);
}

TEST_F(HudAidsTest, OnlyThePlayersKillsFlashTheKillMarker) {
  auto r = player();
  r.controller->killMarker = image("Kill Marker");
  frames(1);
  // The order matters: playerKills carries over between the rounds, so the other kill comes first
  // (0) and the player's second (1).
  for (const bool by_player : {false, true}) {
    auto alien = GameObject::create("Alien");
    alien->set_tag("Robot");
    auto health = alien->add_component<EnemyHealth>();
    frames(1);
    DamageInfo hit;
    hit.amount = 500;
    hit.from_player = by_player;
    health->ApplyDamage(hit);
    frames(1);
    EXPECT_EQ(r.controller->killMarker->color.a > 0.5f, by_player) << by_player;
    EXPECT_EQ(EnemyHealth::playerKills, by_player ? 1 : 0);
    seconds(1);
    // A full fade also leaves the marker dark for the next round.
    EXPECT_FLOAT_EQ(r.controller->killMarker->color.a, 0) << "it fades";
  }
}

TEST_F(HudAidsTest, TheDamageArcTurnsToTheAttackersSide) {
  auto r = player();
  r.controller->damageDirection = image("Damage Direction");
  frames(1);
  // Player at the origin looking along +z; headings clockwise from straight ahead.
  for (const auto& [at, heading] : {std::pair{vec3(0, 0, 10), 0}, std::pair{vec3(10, 0, 0), 4},
                                    std::pair{vec3(0, 0, -10), 8}, std::pair{vec3(-10, 0, 0), 12}}) {
    auto attacker = GameObject::create("Gunner");
    attacker->transform().set_position(at);
    // One point each time, so four hits take 4 of the 100 hit points and the player lives through
    // the loop.
    r.controller->ApplyDamage(1, attacker, false);
    frames(1);
    // Sprites are numbered clockwise in steps of 22.5 degrees, 16 to a turn: an attacker on the
    // right is at 90 degrees, and 90 / 22.5 = 4.
    EXPECT_EQ(r.controller->damageDirection->sprite.get(),
              assets::get<Sprite>(str("hit_arc_", heading)).get())
        << heading;
  }
}

TEST_F(HudAidsTest, TheMinimapShowsFightersAndObjectivesHeldOnItsRim) {
  auto r = player();
  auto map_object = GameObject::create("MiniMap");
  map_object->add_component<Canvas>();
  auto map = map_object->add_component<MiniMap>();
  map->round = true;
  map->range = 40;
  auto friend_ = marked("Friend", vec3(3, 0, 3), false, false);
  auto alien = marked("Alien", vec3(-5, 0, 10), false, true);
  auto exit = marked("Exit", vec3(0, 0, 400), true, false);
  auto hidden = marked("Briefcase", vec3(5, 0, 5), true, false);
  hidden->set_active(false);
  frames(2);
  // Friend, alien and exit. The exit is 400 m away with a range of 40 but still counts, because it
  // is held on the rim; the inactive briefcase does not.
  EXPECT_EQ(map->shown(), 3);
  // Far off, diagonally: on the round rim, not in a square's corner.
  const vec2 far = map->map_point(vec3(300, 0, 300));
  // Clamping each axis on its own would put this point in a corner, about 1.41 times as far from
  // the centre.
  EXPECT_NEAR(glm::length(far), map->panelSize * 0.5f - map->markerSize * 0.5f, 0.5f);
  alien->set_active(false);
  frames(1);
  EXPECT_EQ(map->shown(), 2);
}

TEST_F(HudAidsTest, ThePointerPrefersTheObjectiveAndTurnsOnTheRimWhenItIsOutOfView) {
  auto r = player();
  auto canvas = GameObject::create("HUD");
  canvas->add_component<Canvas>();
  auto holder = GameObject::create("Objective Pointer", canvas);
  auto pointer = holder->add_component<ObjectivePointer>();
  pointer->pointer = image("Marker", holder);
  auto alien = marked("Alien", vec3(2, 0, 8), false, true);
  auto goal = marked("Briefcase", vec3(0, 0, 30), true, false);
  frames(2);
  // The alien is about 8 m away and the goal 30 m, so choosing by distance alone would fail here.
  ASSERT_EQ(pointer->target(), goal->get_component<MapMarker>().get()) << "the objective over a nearer alien";
  EXPECT_FALSE(pointer->on_rim());
  EXPECT_TRUE(pointer->pointer->object().active_self());
  // Behind the player: an arrow on the rim pointing down the screen.
  goal->transform().set_position(vec3(0, 0, -30));
  frames(1);
  EXPECT_TRUE(pointer->on_rim());
  // Numbered like the damage arcs: 8 steps of 22.5 degrees make 180, straight down.
  EXPECT_EQ(pointer->pointer->sprite.get(), assets::get<Sprite>("pointer_8").get());
  // No objective up: the nearest hostile; none at all: hidden.
  goal->set_active(false);
  frames(1);
  EXPECT_EQ(pointer->target(), alien->get_component<MapMarker>().get());
  alien->set_active(false);
  frames(1);
  EXPECT_EQ(pointer->target(), nullptr);
  // The image sits on a child object, apart from the holder that carries the ObjectivePointer, so
  // it can be hidden on its own.
  EXPECT_FALSE(pointer->pointer->object().active_self());
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace mf::test
