// The look of a fight: marks that lie on what was hit, fade and make room for the newest; how many
// optional effects come at each density; explosions, blood, casings and the HUD's hurt vignette.
#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "platform/kit/combat_fx.h"
#include "platform/kit/hurt_vignette.h"
#include "platform/kit/impact_effects.h"
#include "platform/kit/props.h"
#include "platform/quality.h"

namespace mf::test {
namespace {

using Look = EffectLayer::Look;
using Mark = EffectLayer::Mark;

// Finished sprites stay in the list until reused, so age has to be compared with life. A sprite
// with a negative age, one that has not begun yet, counts as live too.
int live(const EffectLayer& layer, Look look) {
  int n = 0;
  for (const auto& s : layer.sprites()) n += s.age < s.life && s.look == look ? 1 : 0;
  return n;
}

int marks(const EffectLayer& layer, Mark mark) {
  int n = 0;
  for (const auto& d : layer.decals()) n += d.age < d.life && d.mark == mark ? 1 : 0;
  return n;
}

class CombatFxTest : public KitTest {
 public:
  // The effect density and the ImpactEffects instance are shared by the whole process, so both are
  // reset before the boxes are made.
  void SetUp() override {
    KitTest::SetUp();
    quality::reset();
    ImpactEffects::instance.reset();
    // Centred at -0.5 and 1 high, so the floor's top is at y = 0.
    box("Floor", vec3(0, -0.5f, 0), vec3(60, 1, 60));
    box("Wall", vec3(0, 2, 6.25f), vec3(20, 4, 0.5f));  // its face at z = 6, towards the player
  }
  void TearDown() override {
    quality::reset();
    KitTest::TearDown();
  }
  // The player at the origin facing the wall, with a gun that can fire every frame.
  Ref<FirearmComponent> gun() {
    rig_ = player();
    rig_.weapons->add_component<ImpactEffects>();
    frames(1);
    auto g = rig_.inventory->current_firearm();
    // No spread puts each shot on the same line, no fire interval lets one go each frame, and 1000
    // rounds keep a reload from coming between them.
    g->spread = 0;
    g->fireRate = 0;
    g->bulletsPerClip = g->bulletsLeft = 1000;
    return g;
  }
  // One frame follows each shot, so the marks of successive shots differ in age by one frame; the
  // pool test depends on it.
  static void shoot(FirearmComponent& g, int n) {
    for (int i = 0; i < n; ++i) {
      g.Fire();
      frames(1);
    }
  }
  static EffectLayer& layer() { return CombatFx::get().layer(); }
  PlayerRig rig_;
};

TEST_F(CombatFxTest, HolesLieOnTheWallFadeOutAndTheOldestMakeRoomForNewOnes) {
  auto g = gun();
  shoot(*g, 3);
  ASSERT_EQ(layer().live_decals(), 3);
  for (const auto& d : layer().decals()) {
    // Slots whose mark has ended are still listed.
    if (d.age >= d.life) continue;
    EXPECT_EQ(d.mark, Mark::Hole);
    EXPECT_NEAR(d.normal.z, -1, 1e-4) << "turned to face the shooter, as the wall does";
    EXPECT_LT(d.pos.z, 6.0f) << "lifted off the face";
    EXPECT_GT(d.pos.z, 5.97f);
    EXPECT_NEAR(glm::dot(d.tangent, d.normal), 0, 1e-4) << "lying in the surface";
    EXPECT_FLOAT_EQ(EffectLayer::opacity(d), 1);
  }

  const int pool = layer().decalCapacity;
  // The 3 holes above and these make pool + 7 in all. With a pool of 64, say, 71 are added and the
  // 7 oldest are overwritten.
  shoot(*g, pool + 4);
  EXPECT_EQ(layer().decals_added(), pool + 7);
  EXPECT_EQ(layer().live_decals(), pool) << "never more than the pool";
  float oldest = 0;
  for (const auto& d : layer().decals()) oldest = std::max(oldest, d.age);
  // The last pool shots span pool frames at 60 a second, so an older hole would mean that a newer
  // one had been overwritten instead.
  EXPECT_LE(oldest, static_cast<float>(pool) / 60 + 1e-3f) << "the first shots' holes were the ones reused";

  // Near the end of their life they fade, then go.
  seconds(22);
  ASSERT_EQ(layer().live_decals(), pool);
  for (const auto& d : layer().decals()) {
    EXPECT_GT(EffectLayer::opacity(d), 0);
    EXPECT_LT(EffectLayer::opacity(d), 1);
  }
  seconds(3);
  EXPECT_EQ(layer().live_decals(), 0);
}

TEST_F(CombatFxTest, DensityDecidesHowManyOptionalEffectsCome) {
  struct Case {
    float density;
    int holes, casings;
    bool sparks_and_dust;
  };
  // Ten shots are fired in each case, so density 0.5 should give exactly five holes and five
  // casings.
  for (const Case c : {Case{0, 0, 0, false}, Case{0.5f, 5, 5, true}, Case{1, 10, 10, true}}) {
    SCOPED_TRACE(c.density);
    auto g = gun();
    quality::set_effect_density(c.density);
    layer().Clear();
    // The counter covers more than this round, so only its growth is compared.
    const int before = layer().decals_added();
    shoot(*g, 10);
    CombatFx::get().footstep(vec3(2, 0, 2), 2);
    frames(1);
    EXPECT_EQ(layer().decals_added() - before, c.holes);
    EXPECT_EQ(live(layer(), Look::Casing), c.casings);
    EXPECT_EQ(live(layer(), Look::Spark) > 0, c.sparks_and_dust);
    EXPECT_EQ(live(layer(), Look::Soft) > 0, c.sparks_and_dust);
    // The next round's gun() makes a new player, so this one is removed first.
    destroy(rig_.player);
    frames(1);
  }
}

TEST_F(CombatFxTest, AnExplosionBurnsSmokesRisesAndItsLightDiesOut) {
  // At density 0 the fire, the smoke and the light must remain; the sparks and the scorch are
  // optional and must not come.
  for (const float density : {1.0f, 0.0f}) {
    SCOPED_TRACE(density);
    quality::set_effect_density(density);
    CombatFx& fx = CombatFx::get();
    fx.layer().Clear();
    const int before = fx.explosions();
    kit::blast_effect(vec3(0, 0.3f, 3), 5, {});
    frames(1);
    EXPECT_EQ(fx.explosions(), before + 1);
    EXPECT_GE(live(fx.layer(), Look::Fire), 10);
    EXPECT_EQ(fx.lights_lit(), 1);
    EXPECT_EQ(marks(fx.layer(), Mark::Scorch), density > 0 ? 1 : 0);
    EXPECT_EQ(live(fx.layer(), Look::Spark) > 0, density > 0);

    seconds(1);
    EXPECT_EQ(fx.lights_lit(), 0) << "the flash is over";
    EXPECT_EQ(live(fx.layer(), Look::Fire), 0);
    // Mean height of the smoke that is showing. Puffs with a negative age have not started and
    // would distort the mean, so they are skipped; with none left it returns 0 rather than
    // dividing by zero.
    auto smoke_height = [&fx] {
      float y = 0;
      int n = 0;
      for (const auto& s : fx.layer().sprites()) {
        if (s.look != Look::Smoke || s.age < 0 || s.age >= s.life) continue;
        y += s.pos.y;
        ++n;
      }
      return n ? y / static_cast<float>(n) : 0.0f;
    };
    // Measured 1 s after the blast and compared at 2.5 s, when the mean must be over one unit
    // higher.
    const float low = smoke_height();
    seconds(1.5);
    EXPECT_GE(live(fx.layer(), Look::Smoke), 5) << "smoke stays even with no optional effects";
    EXPECT_GT(smoke_height(), low + 1.0f) << "and rises";
    seconds(4);
    EXPECT_EQ(live(fx.layer(), Look::Smoke), 0) << "then thins away";
  }
  // The scorch lies flat on the floor, just above it.
  for (const auto& d : CombatFx::get().layer().decals()) {
    if (d.mark != Mark::Scorch || d.age >= d.life) continue;
    EXPECT_NEAR(d.normal.y, 1, 1e-4);
    EXPECT_NEAR(d.pos.y, 0.012f, 1e-3);
  }
}

TEST_F(CombatFxTest, AnAlienBleedsAndSplashesTheWallBehindAWallOnlyTakesHoles) {
  auto g = gun();
  // Between the player and the wall on the line of fire: its back is at z = 4.8, 1.2 short of the
  // wall's face.
  auto alien = box("Alien", vec3(0, 1.6f, 4.5f), vec3(0.6f, 2, 0.6f));
  alien->set_tag("Robot");
  frames(1);
  // Dust uses the Soft look as well, so blood is told apart by colour: its starting green must be
  // more than one and a half times its red.
  auto green = [] {
    int n = 0;
    for (const auto& s : layer().sprites())
      n += s.age < s.life && s.look == Look::Soft && s.color0.g > s.color0.r * 1.5f ? 1 : 0;
    return n;
  };
  shoot(*g, 1);
  EXPECT_GE(green(), 4);
  ASSERT_EQ(marks(layer(), Mark::Splat), 1);
  EXPECT_EQ(marks(layer(), Mark::Hole), 0) << "no hole in the alien";
  for (const auto& d : layer().decals())
    if (d.mark == Mark::Splat && d.age < d.life) {
      EXPECT_NEAR(d.pos.z, 6, 0.02f) << "on the wall behind it";
    }

  // The same shot again with nothing in front of the wall, so the difference can come only from
  // the alien.
  destroy(alien);
  frames(1);
  layer().Clear();
  shoot(*g, 1);
  EXPECT_EQ(green(), 0);
  EXPECT_EQ(marks(layer(), Mark::Splat), 0);
  EXPECT_EQ(marks(layer(), Mark::Hole), 1);
}

TEST_F(CombatFxTest, AMuzzleLightsForAMomentAndTheCaseBouncesOnceThenLies) {
  auto g = gun();
  shoot(*g, 1);
  EXPECT_EQ(CombatFx::get().lights_lit(), 1);
  // Points into the layer's own list, so nothing more is fired while it is in use: a new casing
  // could take over the slot.
  const EffectLayer::Sprite* casing = nullptr;
  for (const auto& s : layer().sprites())
    if (s.look == Look::Casing && s.age < s.life) casing = &s;
  ASSERT_NE(casing, nullptr);
  bool landed = false, bounced = false;
  for (int i = 0; i < 120; ++i) {
    frames(1);
    if (casing->bounces >= 1) landed = true;
    // Height counts only after the first landing, as the case is also above the floor while it
    // first falls.
    if (landed && casing->pos.y > casing->floor + 0.01f) bounced = true;
  }
  EXPECT_EQ(CombatFx::get().lights_lit(), 0);
  EXPECT_TRUE(bounced) << "it hops off the floor once";
  // The first contact makes it hop and the second brings it to rest.
  EXPECT_EQ(casing->bounces, 2);
  EXPECT_NEAR(casing->pos.y, 0.005f, 1e-3) << "and rests on it";
  EXPECT_NEAR(glm::length(casing->vel), 0, 1e-6);
}

TEST_F(CombatFxTest, TheHurtVignetteFlashesOnAHitAndBeatsOnLowHealth) {
  auto r = player();
  auto hud = GameObject::create("HUD");
  hud->add_component<Canvas>();
  auto v = HurtVignette::add_to(hud);
  auto image = v->get_component<Image>();
  frames(2);
  EXPECT_FLOAT_EQ(image->color.a, 0);

  r.controller->ApplyDamage(10, {}, false);
  frames(1);
  EXPECT_GT(v->flash(), 0.3f);
  EXPECT_GT(image->color.a, 0.25f);
  seconds(1);
  EXPECT_FLOAT_EQ(v->flash(), 0);
  EXPECT_FLOAT_EQ(image->color.a, 0) << "90 of 100 is not low";

  // Set directly instead of through ApplyDamage, so no hit flash is started and the redness
  // checked below comes from low health alone.
  r.controller->hitPoints = 15;
  seconds(2);
  EXPECT_GT(v->low(), 0.4f);
  EXPECT_GT(image->color.a, 0.2f);
  r.controller->hitPoints = 100;
  seconds(3);
  EXPECT_LT(image->color.a, 0.02f);
  // The message is built only when the check fails, so front() is never called on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace mf::test
