// Render components without a window: particle simulation, tracer fades, cameras, materials.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/mesh.h"
#include "engine/render/render_state.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/time.h"

using namespace mf;

namespace {

class RenderComponents : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::World::reset();
    // Set before each test, because some tests change the size and others rely on 1280 x 720 in
    // their numbers.
    engine::render::set_screen_size(1280, 720, false);
  }
  void TearDown() override { engine::World::reset(); }
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) engine::World::get().frame(dt);
  }
};

TEST_F(RenderComponents, ParticlesAreBornAtTheRateAndDieAfterTheirLifetime) {
  auto o = GameObject::create("Smoke");
  auto ps = o->add_component<ParticleSystem>();
  ps->rate = 10;
  ps->lifetime = 0.5f;
  frames(1);  // start
  EXPECT_TRUE(ps->is_playing());
  // 0.3 s at 10 a second gives three, and the oldest is still younger than 0.5 s.
  frames(30, 0.01);  // 0.3 s: three born, none dead yet
  EXPECT_EQ(ps->particle_count(), 3);
  // In the steady state the count is rate times lifetime: 10 x 0.5 = 5.
  frames(70, 0.01);  // 1.0 s: births and deaths balance at rate x lifetime
  EXPECT_EQ(ps->particle_count(), 5);
  ps->Stop();
  // Stopping ends the births but leaves living particles alone; 0.6 s outlasts their 0.5 s
  // lifetime.
  frames(60, 0.01);
  EXPECT_EQ(ps->particle_count(), 0);
  EXPECT_FALSE(ps->isPlaying);
}

TEST_F(RenderComponents, ParticlesHoldWhileTimeIsStoppedAndRespectTheirCap) {
  auto ps = GameObject::create("Burst")->add_component<ParticleSystem>();
  ps->Stop();  // made in code, so it already started playing on awake
  ps->maxParticles = 4;
  frames(1);
  // Asks for more than there is room for: the extra six are dropped.
  ps->Emit(10);
  EXPECT_EQ(ps->particle_count(), 4);
  time::set_scale(0);
  // Over three seconds of frames, yet no particle ages while the time scale is 0.
  frames(200);
  EXPECT_EQ(ps->particle_count(), 4);
  time::set_scale(1);
  // About 1.33 s of running time, which relies on the default lifetime being no longer.
  frames(80);
  EXPECT_EQ(ps->particle_count(), 0);
}

TEST_F(RenderComponents, ParticleSizeAndColourFollowTheirLifeAndTheCap) {
  auto ps = GameObject::create("Flare")->add_component<ParticleSystem>();
  ps->startSize = 1;
  ps->endSize = 3;
  ps->startColor = Color{1, 0, 0, 1};
  ps->endColor = Color{0, 0, 1, 0};
  // Age 0.5 of a lifetime of 1, halfway, so each value below is the middle of its start and end:
  // the size is (1 + 3) / 2 = 2.
  ParticleSystem::Particle p{vec3(0), vec3(0), 0.5f, 1};
  EXPECT_FLOAT_EQ(ps->size_at(p), 2);
  EXPECT_FLOAT_EQ(ps->color_at(p).r, 0.5f);
  EXPECT_FLOAT_EQ(ps->color_at(p).a, 0.5f);
  // The cap applies after the blend and cuts 2 down to 0.25.
  ps->maxParticleSize = 0.25f;
  EXPECT_FLOAT_EQ(ps->size_at(p), 0.25f);
}

TEST_F(RenderComponents, NonLoopingSystemStopsAfterItsDuration) {
  auto ps = GameObject::create("Puff")->add_component<ParticleSystem>();
  ps->looping = false;
  ps->duration = 0.2f;
  ps->rate = 100;
  frames(1);
  frames(30, 0.01);
  EXPECT_FALSE(ps->is_playing());
  // 100 a second for 0.2 s gives 20, give or take one at the frame edges. They are still counted
  // after the system has stopped, since the end of playing does not remove living particles.
  EXPECT_NEAR(ps->particle_count(), 20, 1);
}

TEST_F(RenderComponents, TracerFadesOverItsTime) {
  auto t = GameObject::create("Tracer")->add_component<LineTracer>();
  t->fadeTime = 0.2f;
  EXPECT_EQ(t->strength(), 0);
  frames(1);
  t->Fire(vec3(0), vec3(0, 0, 10));
  EXPECT_FLOAT_EQ(t->strength(), 1);
  // 0.1 s of a 0.2 s fade leaves half the strength.
  frames(10, 0.01);
  EXPECT_NEAR(t->strength(), 0.5f, 1e-3f);
  // At 0.3 s the fade is over, and the strength has to stop at exactly 0 and not go negative.
  frames(20, 0.01);
  EXPECT_EQ(t->strength(), 0);
}

TEST_F(RenderComponents, CamerasDrawInDepthOrderAndMainIsTheTaggedOne) {
  auto weapon = GameObject::create("Weapon")->add_component<Camera>();
  weapon->depth = 1;
  auto view_obj = GameObject::create("View");
  view_obj->set_tag("MainCamera");
  auto view = view_obj->add_component<Camera>();
  auto minimap = GameObject::create("Map")->add_component<Camera>();
  minimap->depth = -1;
  // The cameras were made in the order 1, default, -1, so the expected order shows sorting by
  // depth and not by creation.
  const auto& all = Camera::all();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], minimap.get());
  EXPECT_EQ(all[1], view.get());
  EXPECT_EQ(all[2], weapon.get());
  EXPECT_EQ(Camera::main().get(), view.get());
  view->set_enabled(false);
  // A disabled camera no longer counts as main even though its object keeps the tag, and no other
  // camera takes its place.
  EXPECT_FALSE(Camera::main());
  EXPECT_EQ(Camera::all().size(), 2u);
}

TEST_F(RenderComponents, CullingMaskSelectsLayers) {
  auto cam = GameObject::create("Cam")->add_component<Camera>();
  EXPECT_TRUE(cam->draws_layer(0));
  EXPECT_TRUE(cam->draws_layer(31));
  cam->cullingMask = layer_bit(9);  // one layer only, as a cut-scene blanks the player's cameras
  EXPECT_FALSE(cam->draws_layer(0));
  EXPECT_TRUE(cam->draws_layer(9));
  // Layer 31 is the sign bit, so the mask is negative as a signed number and the expected value is
  // cast from unsigned.
  EXPECT_EQ(layer_bit(31), int32_t(0x80000000u));
  // Layers outside 0 to 31 give an empty mask; shifting by such an amount would be undefined.
  EXPECT_EQ(layer_bit(32), 0);
  EXPECT_EQ(layer_bit(-1), 0);
}

TEST_F(RenderComponents, ScreenPointsRoundTripThroughTheCamera) {
  auto o = GameObject::create("Cam");
  o->transform().set_position(vec3(1, 2, -5));
  o->transform().set_euler(vec3(10, 20, 0));
  auto cam = o->add_component<Camera>();
  // The centre of the screen looks straight ahead.
  Ray centre = cam->screen_point_to_ray(vec2(640, 360));
  // Both vectors have unit length, so a dot product of 1 means the same direction.
  EXPECT_NEAR(glm::dot(centre.direction, o->transform().forward()), 1, 1e-4f);
  // A point in front maps to a pixel whose ray passes through it.
  vec3 world(3, 1, 4);
  vec3 s = cam->world_to_screen_point(world);
  // A positive z marks a point in front of the camera.
  EXPECT_GT(s.z, 0);
  Ray r = cam->screen_point_to_ray(vec2(s.x, s.y));
  // Compares directions, not points, because the pixel fixes a ray and says nothing of how far
  // along it the point lies.
  vec3 to = glm::normalize(world - r.origin);
  EXPECT_NEAR(glm::dot(to, r.direction), 1, 1e-4f);
  // Screen y grows downwards: a point above the centre has a smaller y.
  vec3 above = cam->world_to_screen_point(o->transform().position() + o->transform().forward() * 10.0f +
                                          o->transform().up());
  EXPECT_LT(above.y, 360);
  // x grows to the right.
  vec3 right = cam->world_to_screen_point(o->transform().position() + o->transform().forward() * 10.0f +
                                          o->transform().right());
  EXPECT_GT(right.x, 640);
}

TEST_F(RenderComponents, AspectOverrideAndViewportRect) {
  auto cam = GameObject::create("Cam")->add_component<Camera>();
  // With no override the aspect follows the screen.
  EXPECT_NEAR(cam->effective_aspect(), 1280.0f / 720.0f, 1e-5f);
  // Fractions of the screen as x, y, width and height: half of 1280 is 640 and half of 720 is 360.
  cam->rect = vec4(0.5f, 0, 0.5f, 0.5f);
  vec4 px = cam->pixel_rect();
  EXPECT_EQ(px, vec4(640, 0, 640, 360));
  cam->aspect = 1.7777778f;
  // 854 / 480 is about 1.7792, different enough from the override to show that the new screen size
  // is not used.
  engine::render::set_screen_size(854, 480, true);
  EXPECT_FLOAT_EQ(cam->effective_aspect(), 1.7777778f);
}

TEST_F(RenderComponents, InstanceMaterialIsPrivateToItsRenderer) {
  auto shared = std::make_shared<Material>();
  shared->set_name("Paint");
  auto a = GameObject::create("A")->add_component<MeshRenderer>();
  auto b = GameObject::create("B")->add_component<MeshRenderer>();
  a->set_material(Ref<Material>(shared));
  b->set_material(Ref<Material>(shared));
  // Asking for the instance gives this renderer a material of its own. The next call must return
  // that same one, since both the colour and the keyword are expected on it.
  a->instance_material().set_color("_EmissionColor", Color{2, 0, 0, 1});
  a->instance_material().enable_keyword("_EMISSION");
  // From here on shared_material of a returns its private material, while b still has the
  // original, with its black emission.
  EXPECT_EQ(a->shared_material()->get_color("_EmissionColor"), (Color{2, 0, 0, 1}));
  EXPECT_TRUE(a->shared_material()->emission);
  EXPECT_FALSE(b->shared_material()->emission);
  EXPECT_EQ(b->shared_material()->get_color("_EmissionColor"), (Color{0, 0, 0, 1}));
  EXPECT_NE(a->shared_material()->render_id(), b->shared_material()->render_id());
}

TEST_F(RenderComponents, UnknownMeshIsLoggedOnceAndDrawsThePlaceholder) {
  std::vector<std::string> lines;
  // Gathers lines of every level, so any other message logged during the frames would fail the
  // count as well.
  int sink = log::add_sink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
  auto r = GameObject::create("Crate")->add_component<MeshRenderer>();
  r->set_mesh("crate_big");
  // Three frames, so a warning repeated for each frame would show.
  frames(3);
  // Removed before the first ASSERT, which can leave the function early while the sink still
  // refers to the local list.
  log::remove_sink(sink);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("MeshRenderer on /Crate: no mesh or model named \"crate_big\""), std::string::npos);
  EXPECT_TRUE(r->model().placeholder);
  // A name that can be found must also clear the placeholder left by the failed one.
  r->set_mesh("capsule");
  EXPECT_FALSE(r->model().placeholder);
}

TEST_F(RenderComponents, DisabledRenderersLeaveTheLiveList) {
  auto o = GameObject::create("Waypoint");
  auto r = o->add_component<MeshRenderer>();
  EXPECT_EQ(engine::render::live().renderers.size(), 1u);
  r->set_enabled(false);
  EXPECT_EQ(engine::render::live().renderers.size(), 0u);
  // Enabled again first, so that the next removal is due to the inactive object alone.
  r->set_enabled(true);
  o->set_active(false);
  EXPECT_EQ(engine::render::live().renderers.size(), 0u);
  // Active again for the same reason: the last check is about destruction.
  o->set_active(true);
  destroy(o);
  frames(1);
  EXPECT_EQ(engine::render::live().renderers.size(), 0u);
}

TEST_F(RenderComponents, QualityAndResolutionRequests) {
  quality::set_texture_reduction(3);
  quality::set_pixel_light_count(0);
  EXPECT_EQ(quality::texture_reduction(), 3);
  EXPECT_EQ(quality::pixel_light_count(), 0);
  screen::set_resolution(854, 480, true);
  EXPECT_EQ(screen::width(), 854);
  EXPECT_EQ(screen::height(), 480);
  EXPECT_TRUE(screen::fullscreen());
  // The new size is readable at once, while the flag keeps the request waiting for the window.
  EXPECT_TRUE(engine::render::screen_state().request_pending);
  screen::set_resolution(0, 480, false);  // refused, logged
  // A width of 0 is turned down whole, so the earlier size stays.
  EXPECT_EQ(screen::width(), 854);
  // These levels are global and the fixture does not restore them, so the test sets them before it
  // ends.
  quality::set_texture_reduction(1);
  quality::set_pixel_light_count(4);
}

TEST_F(RenderComponents, RenderSettingsComponentAppliesTheSceneEnvironment) {
  auto rs = GameObject::create("Env")->add_component<RenderSettings>();
  // A copy, not a reference, so that it can be put back after the changes below.
  Environment before = render::environment();
  auto o = GameObject::create("Env2");
  auto s = o->add_component<RenderSettings>();
  // Switched off while the fields are filled in, so that switching it on applies them together.
  s->set_enabled(false);
  s->fogDensity = 0.05f;
  s->fogColor = Color{0.1f, 0.2f, 0.3f, 1};
  s->set_enabled(true);
  EXPECT_FLOAT_EQ(render::environment().fogDensity, 0.05f);
  EXPECT_EQ(render::environment().fogColor, (Color{0.1f, 0.2f, 0.3f, 1}));
  // Writes through the returned reference, because the environment is shared with later tests.
  render::environment() = before;
}

TEST_F(RenderComponents, PointerLockFollowsTheGameUntilThePlayerFreesIt) {
  screen::set_pointer_locked(true);
  EXPECT_TRUE(screen::pointer_locked());
  engine::render::screen_state().lock_freed = true;  // Tab
  EXPECT_FALSE(screen::pointer_locked());
  // Asking again while the lock is already wanted changes nothing, so a game that repeats the
  // request cannot take the pointer back.
  screen::set_pointer_locked(true);  // still wanted: the player's choice stands
  EXPECT_FALSE(screen::pointer_locked());
  // Letting go and then asking is a new request, and that is what clears the player's choice.
  screen::set_pointer_locked(false);
  screen::set_pointer_locked(true);  // asked for again later: locks again
  EXPECT_TRUE(screen::pointer_locked());
  // Leaves the pointer unlocked for the tests that follow.
  screen::set_pointer_locked(false);
}

}  // namespace
