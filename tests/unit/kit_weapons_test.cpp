// Weapon selection, the last-started slot, firing, reloading, blasts and props.
#include "kit_fixture.h"
#include "platform/kit/props.h"
#include "platform/prefs.h"
#include "store/keys.h"

namespace mf::test {

namespace {
// Returns the index of the one active weapon, -1 when none is active and -2 when two or more are.
// Comparing the result with an expected index therefore also checks that no second weapon is
// showing.
int active_slot(const WeaponInventory& inv) {
  int found = -1;
  for (size_t i = 0; i < inv.weapons.size(); ++i) {
    if (inv.weapons[i]->active_self()) {
      if (found >= 0) return -2;  // more than one in hand
      found = int(i);
    }
  }
  return found;
}
}  // namespace

class KitWeaponsTest : public KitTest {
 public:
  // The stored preferences outlive a test, so they are wiped on both sides of it; otherwise a
  // weapon index saved by one test would decide the starting weapon of the next.
  void SetUp() override {
    KitTest::SetUp();
    PrefsStore::DeleteAll();
  }
  void TearDown() override {
    PrefsStore::DeleteAll();
    KitTest::TearDown();
  }
};

TEST_F(KitWeaponsTest, MissionStartSelectsTheStoredWeapon) {
  // Stored before the first frame, because that is when the inventory takes up the saved index.
  PrefsStore::SetInt(keys::CurrentWeapon, 9);
  auto r = player();
  frames(1);
  EXPECT_EQ(r.inventory->currentIndex, 9);
  EXPECT_EQ(active_slot(*r.inventory), 9);
}

TEST_F(KitWeaponsTest, SelectionByIndexLowersSwapsAndRaisesAndTracksTheLastStartedFirearm) {
  auto r = player();
  frames(1);
  EXPECT_EQ(FirearmComponent::lastStarted, r.inventory->firearm(4)) << "gun 0 when nothing is stored";
  // 7, 14 and 25 are raised here for the first time, while 4 was already raised at the start.
  // Ending on 4 separates the weapon in hand from the one that started last.
  for (int index : {7, 14, 25, 4}) {
    r.inventory->SelectWeapon(index);
    // The swap takes time: right after the call the inventory is still switching, and 0.3 seconds
    // later the new weapon must be the one active.
    EXPECT_TRUE(r.inventory->switching());
    seconds(0.3);
    EXPECT_FALSE(r.inventory->switching());
    EXPECT_EQ(r.inventory->currentIndex, index);
    EXPECT_EQ(active_slot(*r.inventory), index);
  }
  // Weapon 4 had already started: the slot keeps the one that started most recently.
  EXPECT_EQ(FirearmComponent::lastStarted, r.inventory->firearm(25));
}

TEST_F(KitWeaponsTest, NextAndPreviousWrapAroundTheList) {
  // Six weapons make 5 the last index, so Next from 5 has to give 0 and Previous from 0 has to
  // give 5.
  auto r = player(6);
  r.inventory->currentIndex = 5;
  PrefsStore::SetInt(keys::CurrentWeapon, 5);
  frames(1);
  r.inventory->NextWeapon();
  seconds(0.3);
  EXPECT_EQ(r.inventory->currentIndex, 0);
  r.inventory->PreviousWeapon();
  seconds(0.3);
  EXPECT_EQ(r.inventory->currentIndex, 5);
}

TEST_F(KitWeaponsTest, AnIndexOutsideTheListIsLoggedWithTheObjectAndTheWeaponStays) {
  auto r = player();
  PrefsStore::SetInt(keys::CurrentWeapon, 6);
  frames(1);
  // 26 is the first index past the default rig's list, whose last weapon is 25; -1 lies below the
  // list and 1000 far beyond it.
  for (int bad : {26, -1, 1000}) {
    // Cleared on each pass, or the object path logged for the previous index would satisfy the
    // check for this one.
    errors.clear();
    r.inventory->SelectWeapon(bad);
    seconds(0.3);
    EXPECT_EQ(r.inventory->currentIndex, 6);
    EXPECT_EQ(active_slot(*r.inventory), 6);
    EXPECT_TRUE(logged("/FPS Player")) << bad;
    EXPECT_TRUE(logged("no weapon at index " + std::to_string(bad))) << bad;
  }
  // A stored index past the list falls back to the first gun.
  PrefsStore::SetInt(keys::CurrentWeapon, 40);
  // A new rig is needed because the stored index is read as a rig starts, and the first rig is
  // already running.
  auto r2 = player();
  frames(1);
  EXPECT_EQ(r2.inventory->currentIndex, 4);
}

TEST_F(KitWeaponsTest, AShotHitsThroughTheCrosshairFromThePlayerAndPushesBodies) {
  auto r = player();
  frames(1);
  auto gun = r.inventory->current_firearm();
  // Without spread the shot runs straight ahead along z, through the ball at 4 and on to the
  // target at 8, so what it hits does not depend on chance.
  gun->spread = 0;
  gun->damage = 20;
  auto t = target("Target", vec3(0, 1.6f, 8));
  auto ball_obj = ball("Ball", vec3(0, 1.6f, 4), 0.3f, false);
  frames(2);
  gun->Fire();
  ASSERT_EQ(t->hits.size(), 0u) << "the ball is in the way";
  // These frames let the push show up in the ball's velocity. With the two after the ball is
  // removed, they also let the fire interval run out, so that the next shot is not refused.
  frames(10);
  EXPECT_GT(ball_obj->get_component<Rigidbody>()->velocity.z, 0.1f);

  destroy(ball_obj);
  frames(2);
  // Read after the first shot, so the difference below covers just the pair of calls that follows.
  const int before = gun->bulletsLeft;
  gun->Fire();
  gun->Fire();  // within the fire interval: no second shot
  ASSERT_EQ(t->hits.size(), 1u);
  EXPECT_EQ(gun->bulletsLeft, before - 1);
  const DamageInfo& h = t->hits[0];
  EXPECT_FLOAT_EQ(h.amount, 20);
  EXPECT_TRUE(h.from_player);
  EXPECT_FALSE(h.explosion);
  EXPECT_EQ(h.attacker, r.player);
  // The direction points the way the shot travels, from the player towards the target.
  EXPECT_NEAR(h.direction.z, 1, 1e-3);
}

TEST_F(KitWeaponsTest, ReloadFillsTheMagazineFromTheReserve) {
  auto r = player();
  frames(1);
  auto gun = r.inventory->current_firearm();
  gun->bulletsPerClip = 5;
  gun->reloadTime = 0.5f;
  // A reload moves the smaller of the room in the magazine and the reserve. With a clip of 5, 3
  // left and 10 in reserve, 2 rounds move and give 5 and 8; with 0 left and 2 in reserve, both
  // move and give 2 and 0. A full magazine or an empty reserve changes nothing.
  struct Case {
    int left, reserve, want_left, want_reserve;
  };
  for (Case c :
       {Case{0, 10, 5, 5}, Case{0, 2, 2, 0}, Case{3, 10, 5, 8}, Case{5, 10, 5, 10}, Case{0, 0, 0, 0}}) {
    gun->bulletsLeft = c.left;
    gun->ammo = c.reserve;
    if (c.left == 0) {
      gun->Fire();  // an empty magazine reloads instead of firing
    } else {
      gun->Reload();
    }
    EXPECT_EQ(gun->bulletsLeft, c.left) << "nothing moves before the reload time";
    // Just past the reload time of 0.5 seconds, so the rounds must have moved and the reload must
    // be over.
    seconds(0.6);
    EXPECT_FALSE(gun->reloading());
    EXPECT_EQ(gun->bulletsLeft, c.want_left) << c.left << "/" << c.reserve;
    EXPECT_EQ(gun->ammo, c.want_reserve) << c.left << "/" << c.reserve;
  }
  // While reloading nothing fires.
  gun->bulletsLeft = 1;
  gun->ammo = 10;
  // One round is loaded, so the gun could otherwise fire. The count staying at 1 shows that the
  // reload holds the shot back, and that the refill has not landed yet either.
  gun->Reload();
  gun->Fire();
  EXPECT_EQ(gun->bulletsLeft, 1);
}

TEST_F(KitWeaponsTest, TheGunModelsAnimatorHearsFireReloadDrawAndHolster) {
  auto r = player(2);
  std::vector<Ref<Animator>> anims;
  for (auto& w : r.inventory->weapons) {
    auto model = GameObject::create("Model", w);
    // Kept inactive until the parameters and the state are filled in, so the Animator does not
    // start without them.
    model->set_active(false);
    auto a = model->add_component<Animator>();
    for (const char* p : {"Fire", "Reload", "Draw", "Holster"}) a->parameters.push_back({p, "trigger", 0});
    a->states = {{"idle", {}, 1}};
    model->set_active(true);
    anims.push_back(a);
  }
  // Lists the triggers now set, in a fixed order and each followed by a space. Triggers stay set
  // until reset clears them, which is why the reload step expects "Fire Reload " and not "Reload "
  // alone.
  auto cues = [](const Animator& a) {
    std::string s;
    for (const char* p : {"Fire", "Reload", "Draw", "Holster"}) s += a.GetBool(p) ? std::string(p) + " " : "";
    return s;
  };
  auto reset = [&] {
    for (auto& a : anims)
      for (const char* p : {"Fire", "Reload", "Draw", "Holster"}) a->ResetTrigger(p);
  };
  frames(1);
  EXPECT_EQ(cues(*anims[0]), "Draw ");
  reset();
  auto gun = r.inventory->current_firearm();
  gun->Fire();
  EXPECT_EQ(cues(*anims[0]), "Fire ");
  seconds(0.2);
  gun->Reload();
  EXPECT_EQ(cues(*anims[0]), "Fire Reload ");
  // Lets the reload finish before the triggers are cleared, so that what is read after the swap
  // comes from the swap.
  seconds(2);
  reset();
  r.inventory->SelectWeapon(1);
  seconds(0.3);
  EXPECT_EQ(cues(*anims[0]), "Holster ");
  EXPECT_EQ(cues(*anims[1]), "Draw ");
}

TEST_F(KitWeaponsTest, ABlastHurtsInsideItsRadiusOnceWithTheExplosionFlag) {
  auto near_t = target("Near", vec3(2, 0.5f, 0));
  auto far_t = target("Far", vec3(9, 0.5f, 0));
  auto two = target("Two colliders", vec3(0, 0.5f, 3));
  // A second collider on a child of the same target: the blast can reach this target twice but
  // must hurt it once.
  auto extra = GameObject::create("Arm", two->object_ref());
  extra->add_component<SphereCollider>()->radius = 0.4f;
  frames(2);
  // The return value counts targets hurt, not colliders touched. With a radius of 6, the targets 2
  // and 3 away count and the one 9 away does not, which makes 2.
  const int hurt = kit::explode(kit::Blast{vec3(0, 0.5f, 0), 6, 100, 10, {}, true});
  EXPECT_EQ(hurt, 2);
  ASSERT_EQ(near_t->hits.size(), 1u);
  EXPECT_TRUE(near_t->hits[0].explosion);
  EXPECT_TRUE(near_t->hits[0].from_player);
  EXPECT_GT(near_t->hits[0].amount, 25);
  EXPECT_LT(near_t->hits[0].amount, 100) << "less away from the centre";
  EXPECT_EQ(far_t->hits.size(), 0u);
  EXPECT_EQ(two->hits.size(), 1u) << "one hurt however many colliders";
}

TEST_F(KitWeaponsTest, AWallShieldsFromABlast) {
  auto behind = target("Behind", vec3(4, 0.5f, 0));
  // The wall at x = 2 stands between the blast at 0 and the target at 4. The target is well inside
  // the radius of 6, so the wall is what keeps it from harm.
  box("Wall", vec3(2, 1, 0), vec3(0.3f, 3, 3));
  frames(2);
  kit::explode(kit::Blast{vec3(0, 0.5f, 0), 6, 100, 10, {}, true});
  EXPECT_EQ(behind->hits.size(), 0u);
}

TEST_F(KitWeaponsTest, AThrownGrenadeGoesOffAfterItsFuseAndHurtsAround) {
  auto r = player();
  box("Ground", vec3(0, -0.5f, 0), vec3(40, 1, 40));
  auto grenade_obj = GameObject::create("Grenade weapon", r.weapons);
  auto grenade = grenade_obj->add_component<GrenadeWeapon>();
  grenade->ammo = 1;
  grenade->fuse = 1;
  grenade->throwSpeed = 4;
  r.inventory->grenadeWeapon = grenade;
  auto t = target("Alien", vec3(0, 0.5f, 6), vec3(1, 1, 1));
  frames(2);
  r.inventory->ThrowGrenade();
  EXPECT_EQ(grenade->ammo, 0);
  // Half of the 1 second fuse: nothing may have gone off yet. The next wait brings the total to
  // 1.5 seconds, past the fuse.
  seconds(0.5);
  EXPECT_EQ(t->hits.size(), 0u);
  seconds(1);
  ASSERT_EQ(t->hits.size(), 1u);
  EXPECT_TRUE(t->hits[0].explosion);
  EXPECT_TRUE(t->hits[0].from_player);
  EXPECT_EQ(t->hits[0].attacker, r.player);
  r.inventory->ThrowGrenade();  // none left: the empty hook, no grenade
  // Longer than the fuse, so a grenade thrown by mistake would have gone off by now and added a
  // hit.
  seconds(2);
  EXPECT_EQ(t->hits.size(), 1u);
}

TEST_F(KitWeaponsTest, BarrelsChainAndMinesGoOffWhateverTheDamage) {
  auto a = box("Barrel A", vec3(0, 0.5f, 0), vec3(0.8f))->add_component<ExplosiveProp>();
  auto b = box("Barrel B", vec3(3, 0.5f, 0), vec3(0.8f))->add_component<ExplosiveProp>();
  auto mine = box("Mine", vec3(-3, 0.1f, 0), vec3(0.5f, 0.2f, 0.5f))->add_component<Mine>();
  // The bystander is 2.5 from either barrel, as 1.5 across and 2 along gives 2.5 both ways, so the
  // two barrels alone account for the two hits expected at least.
  auto t = target("Bystander", vec3(1.5f, 0.5f, 2));
  frames(2);
  a->ApplyDamage(10);
  EXPECT_FALSE(a->detonatedFlag) << "30 hit points";
  // Damage adds up: 10 leaves the barrel whole, and 10 + 25 = 35 passes its 30 hit points.
  a->ApplyDamage(25);
  seconds(1);
  EXPECT_TRUE(a->detonatedFlag);
  EXPECT_TRUE(b->detonatedFlag) << "the blast set off the next barrel";
  EXPECT_FALSE(mine->armed) << "the mine was in range too";
  EXPECT_GE(t->hits.size(), 2u);
  for (const auto& h : t->hits) EXPECT_TRUE(h.explosion);
}

TEST_F(KitWeaponsTest, APropWithoutABodyIsLoggedByNameAndTheGameGoesOn) {
  auto prop = box("Crate", vec3(0, 0.5f, 0), vec3(1))->add_component<DamageableProp>();
  frames(1);
  prop->ApplyDamage(10);
  EXPECT_TRUE(logged("DamageableProp on /Crate: no Rigidbody"));
  EXPECT_FALSE(prop->fallen);
  auto body = box("Falling crate", vec3(3, 0.5f, 0), vec3(1))->add_component<DamageableProp>();
  // With a body present the same kind of prop can fall. The body starts kinematic, held in place,
  // and the hit has to release it to the physics.
  auto rb = body->object().add_component<Rigidbody>();
  rb->isKinematic = true;
  frames(1);
  DamageInfo hit;
  hit.amount = 5;
  hit.direction = vec3(1, 0, 0);
  body->ReceiveDamage(hit);
  EXPECT_TRUE(body->fallen);
  EXPECT_FALSE(rb->isKinematic);
}

}  // namespace mf::test
