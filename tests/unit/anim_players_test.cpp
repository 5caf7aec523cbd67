// Animator transitions on parameters and legacy clips: play, cross-fade and events, on scaled time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "platform/animation.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/time.h"

namespace {

using namespace mf;

class EventSink : public Component {
  MF_CLASS(EventSink)
 public:
  std::vector<std::string> got;
  void Ping() { got.push_back("Ping"); }
  void Step(int n) { got.push_back("Step " + std::to_string(n)); }
};
void EventSink::describe(ClassBuilder<EventSink>& c) {
  c.op("Ping", &EventSink::Ping).op("Step", &EventSink::Step);
}
MF_REGISTER(EventSink)

// A clip moving `path` along x from 0 to `to` over `len` seconds.
AnimClip slide(const char* name, float to, float len, bool loop = false, const char* path = "") {
  AnimClip c;
  c.name = name;
  c.loop = loop;
  AnimTrack t;
  t.path = path;
  t.keys = {{0, vec3(0)}, {len, vec3(to, 0, 0)}};
  c.tracks.push_back(t);
  return c;
}

class AnimTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::World::reset(); }
  void TearDown() override { engine::World::reset(); }
  void frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) engine::World::get().frame(dt);
  }
};

TEST_F(AnimTest, AnimatorFollowsParametersAndUsesUpTriggers) {
  auto o = GameObject::create("npc");
  auto door = GameObject::create("door", o);
  // Built by hand as the loader would, before the object wakes it.
  o->set_active(false);
  auto animator = o->add_component<Animator>();
  animator->parameters = {{"AnimState", "int", 0}, {"IsDeath", "bool", 0}, {"Reload", "trigger", 0}};
  AnimStateDef idle{"Idle", slide("idle", 0, 1, true), 1};
  AnimStateDef walk{"Walk", slide("walk", 10, 1, true, "door"), 1};
  AnimStateDef dead{"Dead", slide("dead", -5, 0.5f), 1};
  AnimStateDef reload{"Reload", slide("reload", 2, 0.5f), 1};
  animator->states = {idle, walk, dead, reload};
  animator->transitions = {{"Idle", "Walk", {{"AnimState", "Equals", 1}}, 0, -1},
                           {"Walk", "Idle", {{"AnimState", "Equals", 0}}, 0, -1},
                           {"Any", "Dead", {{"IsDeath", "If", 0}}, 0, -1},
                           {"Idle", "Reload", {{"Reload", "If", 0}}, 0, -1},
                           {"Reload", "Idle", {}, 0, -1}};
  o->set_active(true);
  frames(1);
  EXPECT_EQ(animator->current_state(), "Idle");
  animator->SetInteger("AnimState", 1);
  frames(5);
  EXPECT_EQ(animator->current_state(), "Walk");
  EXPECT_NEAR(door->transform().local_position().x, 5, 0.01f);  // half way through the 1 s loop
  animator->SetInteger("AnimState", 0);
  frames(1);
  EXPECT_EQ(animator->current_state(), "Idle");
  animator->SetTrigger("Reload");
  frames(1);
  EXPECT_EQ(animator->current_state(), "Reload");
  EXPECT_FALSE(animator->GetBool("Reload"));  // used up by the transition
  frames(6);                                  // past the end of the 0.5 s clip: back, no re-trigger
  EXPECT_EQ(animator->current_state(), "Idle");
  animator->SetBool("IsDeath", true);
  frames(1);
  EXPECT_EQ(animator->current_state(), "Dead");
  frames(10);
  EXPECT_EQ(animator->current_state(), "Dead");  // Any -> Dead does not restart itself
  EXPECT_NEAR(o->transform().local_position().x, -5, 1e-4f);
  // Scaled time: nothing moves while the time scale is 0.
  animator->SetBool("IsDeath", false);
  animator->SetInteger("AnimState", 1);
  time::set_scale(0);
  o->set_active(false);
  o->set_active(true);  // re-enabled: starts over at the default state
  frames(3);
  EXPECT_EQ(animator->current_state(), "Walk");
  const float x = door->transform().local_position().x;
  frames(3);
  EXPECT_EQ(door->transform().local_position().x, x);
  time::set_scale(1);
}

TEST_F(AnimTest, AnimatorReportsBadDataOnce) {
  std::vector<std::string> lines;
  int id = log::add_sink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
  auto o = GameObject::create("bad");
  o->set_active(false);
  auto a = o->add_component<Animator>();
  a->states = {{"A", slide("a", 1, 1), 1}};
  a->transitions = {{"A", "Nowhere", {}, 0, -1}, {"A", "A", {{"Missing", "If", 0}}, 0, -1}};
  a->states[0].clip.tracks[0].property = "colour";
  o->set_active(true);
  a->SetFloat("Missing", 1);
  log::remove_sink(id);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("unknown property \"colour\""), std::string::npos);
  EXPECT_NE(lines[1].find("\"Nowhere\""), std::string::npos);
  EXPECT_NE(lines[2].find("\"Missing\""), std::string::npos);
  EXPECT_NE(lines[3].find("SetFloat: no parameter named \"Missing\""), std::string::npos);
  frames(2);  // still runs
}

TEST_F(AnimTest, LegacyClipsPlayCrossFadeAndCallEvents) {
  auto o = GameObject::create("gun");
  o->set_active(false);
  auto sink = o->add_component<EventSink>();
  auto an = o->add_component<Animation>();
  AnimClip shoot = slide("Shoot", 1, 0.5f);
  shoot.events = {{0, "Ping", 0, 0, ""}, {0.25f, "Step", 3, 0, ""}};
  AnimClip reload = slide("Reload", -1, 1);
  AnimClip idle = slide("Idle", 0, 0.4f, true);
  idle.events = {{0.2f, "Ping", 0, 0, ""}};
  an->clips = {idle, shoot, reload};
  an->clip = "Idle";
  o->set_active(true);
  EXPECT_TRUE(an->IsPlaying("Idle"));
  frames(10);  // 1 s of a 0.4 s loop: the event at 0.2 s comes at 0.2, 0.6, 1.0
  EXPECT_EQ(sink->got, (std::vector<std::string>{"Ping", "Ping", "Ping"}));
  sink->got.clear();

  EXPECT_TRUE(an->Play("Shoot"));
  EXPECT_EQ(sink->got, (std::vector<std::string>{"Ping"}));  // the event at time 0
  frames(3);
  EXPECT_EQ(sink->got, (std::vector<std::string>{"Ping", "Step 3"}));
  EXPECT_TRUE(an->IsPlaying("Shoot"));
  frames(3);
  EXPECT_FALSE(an->isPlaying());  // once: stops after its end, pose held there
  EXPECT_NEAR(o->transform().local_position().x, 1, 1e-4f);

  an->Play("Shoot");
  frames(5);  // at the end: x = 1
  an->CrossFade("Reload", 0.4f);
  frames(2);  // 0.2 s into a 0.4 s fade toward -0.2 (the reload's pose at 0.2 s)
  const float x = o->transform().local_position().x;
  EXPECT_LT(x, 1);
  EXPECT_GT(x, -0.2f);
  EXPECT_TRUE(an->IsPlaying("Reload"));
  frames(3);
  EXPECT_NEAR(o->transform().local_position().x, -0.5f, 1e-3f);
  EXPECT_FALSE(an->IsPlaying("Shoot"));

  std::vector<std::string> lines;
  int id = log::add_sink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
  EXPECT_FALSE(an->Play("noAmmo"));
  log::remove_sink(id);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no clip named \"noAmmo\""), std::string::npos);
  EXPECT_TRUE(an->IsPlaying("Reload"));  // the bad call changed nothing
}

}  // namespace
