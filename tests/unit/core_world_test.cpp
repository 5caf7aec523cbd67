// Queries over the scene, templates and scene replacement, the fixed step, the clocks and the
// random generator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core_support.h"
#include "engine/core/backends.h"
#include "platform/assets.h"
#include "platform/random.h"

namespace mf::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds small object trees and scenes, runs the world frame by frame and compares its state with
// the callbacks that Probe wrote to the journal. FakeSource stands in for scene and prefab data,
// and WorldTest hands it to a freshly reset world. Tests look inside a frame through Probe's hook,
// which runs during the callback itself. Taking the journal also empties it, so a check covers
// only what happened since the last take. Destruction and scene::load take effect when a frame
// runs, which is why run_frames stands between a request and its result.
class Marker : public Component {
  MF_CLASS(Marker)
 public:
  int id = 0;
};
void Marker::describe(ClassBuilder<Marker>& c) { c.field("id", &Marker::id); }
MF_REGISTER(Marker)

// Scenes of named root objects, each with a Probe; templates of a root with one child.
class FakeSource : public engine::SceneSource {
 public:
  // Scene name to the names of its root objects. std::less<> lets find take a string_view without
  // making a string first.
  std::map<std::string, std::vector<std::string>, std::less<>> scenes;

  bool exists(std::string_view scene) const override { return scenes.find(scene) != scenes.end(); }
  // The scene must be in the map, because the result of find is dereferenced unchecked; exists
  // answers that beforehand.
  std::unique_ptr<engine::SceneBuild> begin(std::string_view scene) override {
    return std::make_unique<Build>(scenes.find(scene)->second);
  }
  // Returns a detached two-object tree, each object with a Probe, so that tests can tell the
  // root's callbacks from the child's and see when they run relative to placement.
  Ref<GameObject> build_prefab(const Prefab& prefab) override {
    auto& w = engine::World::get();
    auto root = w.create_detached(prefab.name());
    w.add_component(*root, Probe::class_info());
    auto child = w.create_detached("Muzzle");
    child->transform().set_local_position(vec3(0, 0, 1));
    w.add_component(*child, Probe::class_info());
    w.attach_detached(*root, child);
    return root;
  }

 private:
  // Does the whole build in a single step whatever time it is given. A second step would create
  // the roots again, since names_ is not emptied.
  class Build : public engine::SceneBuild {
   public:
    explicit Build(std::vector<std::string> names) : names_(std::move(names)) {}
    float step(double) override {
      auto& w = engine::World::get();
      for (const auto& n : names_) {
        auto o = w.create_detached(n);
        w.add_component(*o, Probe::class_info());
        roots_.push_back(o);
      }
      return 1.0f;
    }
    bool failed() const override { return false; }
    // Moves the roots out, so they can be collected only once.
    std::vector<Ref<GameObject>> finish() override { return std::move(roots_); }

   private:
    std::vector<std::string> names_;
    std::vector<Ref<GameObject>> roots_;
  };
};

class WorldTest : public CoreTest {
 protected:
  // The base set-up resets the world, so the source is handed over after it. The world gets a
  // plain pointer; the base TearDown resets the world while source_ is still alive.
  void SetUp() override {
    CoreTest::SetUp();
    source_.scenes["One"] = {"First", "Second"};
    source_.scenes["Two"] = {"Third"};
    world().set_scene_source(&source_);
  }
  FakeSource source_;
};

// Matches whole "object.callback" entries, unlike LogCapture::count, which looks for text inside a
// line.
int count(const std::vector<std::string>& j, const std::string& entry) {
  return static_cast<int>(std::count(j.begin(), j.end(), entry));
}

TEST_F(WorldTest, FindSeesOnlyActiveObjectsByNamePathAndTag) {
  auto p = GameObject::create("P");
  auto c = GameObject::create("C", p);
  auto g = GameObject::create("G", c);
  auto off = GameObject::create("Off", p);
  off->set_active(false);
  auto under_off = GameObject::create("UnderOff", off);
  for (auto* o : {&p, &g, &off, &under_off}) (*o)->set_tag("Enemy");

  EXPECT_EQ(GameObject::find("G"), g);
  EXPECT_EQ(GameObject::find("/P/C/G"), g);
  EXPECT_EQ(GameObject::find("/P"), p);
  EXPECT_FALSE(GameObject::find("Off"));
  // UnderOff is itself switched on; it is hidden because its parent is off.
  EXPECT_FALSE(GameObject::find("UnderOff"));
  EXPECT_FALSE(GameObject::find("/P/Off/UnderOff"));
  EXPECT_FALSE(GameObject::find("/P/Nope"));
  EXPECT_FALSE(GameObject::find("/C"));                 // a path starts at a root
  EXPECT_EQ(p->find_child("Off/UnderOff"), under_off);  // children by path see inactive ones

  EXPECT_EQ(GameObject::find_with_tag("Enemy"), p);
  // The parent comes before its descendant, and the two tagged objects that are off are left out.
  EXPECT_THAT(GameObject::find_all_with_tag("Enemy"), ElementsAre(p, g));
  EXPECT_THAT(GameObject::find_all_with_tag("Friend"), IsEmpty());

  // Destroyed: found until the end of the frame, then gone.
  destroy(g);
  EXPECT_EQ(GameObject::find("G"), g);
  run_frames(1);
  EXPECT_FALSE(GameObject::find("G"));
  EXPECT_THAT(GameObject::find_all_with_tag("Enemy"), ElementsAre(p));

  // Objects that survive scene loads are searched too.
  auto keeper = GameObject::create("Keeper");
  keeper->set_tag("Enemy");
  keeper->dont_destroy_on_load();
  EXPECT_EQ(GameObject::find("/Keeper"), keeper);
  EXPECT_THAT(GameObject::find_all_with_tag("Enemy"), ElementsAre(p, keeper));
}

// A path search must not settle for the first object with a matching name. Here the first Dup is
// off, and so is the first X under the second Dup, so finding /Dup/X/Leaf means passing over an
// inactive namesake at two levels.
TEST_F(WorldTest, PathFindsTheActiveOneAmongSameNames) {
  auto off = GameObject::create("Dup");
  GameObject::create("X", off);
  off->set_active(false);
  auto on = GameObject::create("Dup");
  auto hidden_x = GameObject::create("X", on);
  hidden_x->set_active(false);
  auto x = GameObject::create("X", on);
  auto leaf = GameObject::create("Leaf", x);
  EXPECT_EQ(GameObject::find("/Dup"), on);
  EXPECT_EQ(GameObject::find("/Dup/X"), x);
  EXPECT_EQ(GameObject::find("/Dup/X/Leaf"), leaf);
  EXPECT_EQ(GameObject::find("Dup"), on);
}

// The tree is P with children C and Off, and G under C. Markers sit on P, twice on G, and on Off;
// C has only a Probe, so a search from C has to go further to find one.
TEST_F(WorldTest, ComponentsInChildrenAndParents) {
  auto p = GameObject::create("P");
  auto c = GameObject::create("C", p);
  auto g = GameObject::create("G", c);
  auto off = GameObject::create("Off", p);
  off->set_active(false);
  auto mp = p->add_component<Marker>();
  auto mg = g->add_component<Marker>();
  auto mg2 = g->add_component<Marker>();
  auto moff = off->add_component<Marker>();
  auto probe = c->add_component<Probe>();

  EXPECT_EQ(p->get_component<Marker>(), mp);
  EXPECT_THAT(g->get_components<Marker>(), ElementsAre(mg, mg2));
  EXPECT_FALSE(c->get_component<Marker>());
  EXPECT_EQ(c->get_component_in_children<Marker>(), mg);
  // Results come depth first: P, then G by way of C, and Off last when inactive objects are asked
  // for.
  EXPECT_THAT(p->get_components_in_children<Marker>(), ElementsAre(mp, mg, mg2));
  EXPECT_THAT(p->get_components_in_children<Marker>(true), ElementsAre(mp, mg, mg2, moff));
  // An inactive starting object is no exception: its own component is skipped unless inactive ones
  // are included.
  EXPECT_FALSE(off->get_component_in_children<Marker>());
  EXPECT_EQ(off->get_component_in_children<Marker>(true), moff);
  EXPECT_EQ(g->get_component_in_parent<Probe>(), probe);
  // The upward search begins at the object itself, so G's own first marker wins over the one on P.
  EXPECT_EQ(g->get_component_in_parent<Marker>(), mg);
  EXPECT_EQ(mg->get_component<Marker>(), mg);  // from a component: its object's first

  // Removes one component and leaves its object and the second marker alone; the removal shows
  // after the frame.
  destroy(Ref<Component>(mg));
  run_frames(1);
  EXPECT_THAT(g->get_components<Marker>(), ElementsAre(mg2));
}

// The holder is moved and turned so that a position wrongly taken as local to it would end up
// somewhere other than (1, 2, 3).
TEST_F(WorldTest, InstantiateUnderAParentPlacesInWorldSpaceBeforeAwake) {
  auto prefab = std::make_shared<Prefab>();
  prefab->set_name("Gun");
  auto holder = GameObject::create("Holder");
  holder->transform().set_position(vec3(10, 0, 0));
  holder->transform().set_euler(vec3(0, 90, 0));
  vec3 seen_at{0};
  // The hook captures locals by reference. That holds up because the fixture's TearDown clears the
  // hook before it resets the world, so callbacks from the reset cannot reach them.
  Probe::hook() = [&](Probe& p, std::string_view what) {
    if (p.object().name() == "Gun" && what == "awake") seen_at = p.transform().position();
  };
  auto gun = instantiate(Ref<Prefab>(prefab), vec3(1, 2, 3), quat(1, 0, 0, 0), holder);
  ASSERT_TRUE(gun);
  EXPECT_EQ(gun->parent_ptr(), holder.get());
  EXPECT_NEAR(glm::distance(gun->transform().position(), vec3(1, 2, 3)), 0, 1e-4);
  EXPECT_NEAR(glm::distance(seen_at, vec3(1, 2, 3)), 0, 1e-4);
  // A quaternion and its negative are the same rotation, so the absolute value of the dot product
  // is compared with 1.
  EXPECT_NEAR(std::abs(glm::dot(gun->transform().rotation(), quat(1, 0, 0, 0))), 1, 1e-4);
  EXPECT_THAT(take_journal(), ElementsAre("Gun.awake", "Gun.on_enable", "Muzzle.awake", "Muzzle.on_enable"));
  EXPECT_EQ(GameObject::find("/Holder/Gun/Muzzle"), gun->find_child("Muzzle"));

  // Under an inactive parent it waits, asleep.
  holder->set_active(false);
  auto idle = instantiate(Ref<Prefab>(prefab), holder);
  // Both entries come from the first gun going to sleep with its holder. The second gun adds none:
  // it is switched on itself, but its parent keeps it from waking.
  EXPECT_THAT(take_journal(), ElementsAre("Gun.on_disable", "Muzzle.on_disable"));
  EXPECT_FALSE(idle->active_in_hierarchy());
  EXPECT_TRUE(idle->active_self());
}

TEST_F(WorldTest, AwakeSeesEveryObjectOfItsScene) {
  bool found_second = false;
  // First is the earlier of the two roots. If objects were woken as they were added, Second could
  // not be found yet at this point.
  Probe::hook() = [&](Probe& p, std::string_view what) {
    if (p.object().name() == "First" && what == "awake") found_second = GameObject::find("Second").alive();
  };
  ASSERT_TRUE(world().load_now("One"));
  EXPECT_TRUE(found_second);
  EXPECT_EQ(world().active_scene_name(), "One");
  EXPECT_THAT(take_journal(),
              ElementsAre("First.awake", "First.on_enable", "Second.awake", "Second.on_enable"));
}

// Marking the root is enough: its child moves to the persistent scene with it. The frame before
// the load lets start run, and the journal is then emptied so that only the load is counted.
TEST_F(WorldTest, ObjectsMarkedToSurviveOutliveSceneLoads) {
  ASSERT_TRUE(world().load_now("One"));
  auto keeper = probed("Keeper");
  auto kept_child = probed("KeptChild", keeper);
  keeper->dont_destroy_on_load();
  auto first = GameObject::find("First");
  run_frames(1);
  take_journal();

  scene::load("Two");
  EXPECT_EQ(scene::active_name(), "One");  // at the end of the frame
  run_frames(1);
  EXPECT_EQ(scene::active_name(), "Two");
  auto j = take_journal();
  EXPECT_EQ(count(j, "First.on_destroy"), 1);
  EXPECT_EQ(count(j, "Keeper.on_destroy"), 0);
  EXPECT_EQ(count(j, "Third.awake"), 1);
  EXPECT_FALSE(first.alive());
  EXPECT_TRUE(keeper.alive());
  EXPECT_EQ(keeper->scene(), &world().persistent_scene());
  EXPECT_EQ(kept_child->scene(), &world().persistent_scene());

  run_frames(1);
  j = take_journal();
  EXPECT_EQ(count(j, "Keeper.update"), 1);
  EXPECT_EQ(count(j, "KeptChild.update"), 1);
  // Third woke in the frame that loaded its scene but starts only in the one after.
  EXPECT_EQ(count(j, "Third.start"), 1);

  // An unknown name is reported at once, before a frame runs, and the current scene stays.
  scene::load("Nowhere");
  EXPECT_EQ(log_.count("there is no scene named \"Nowhere\""), 1);
  run_frames(1);
  EXPECT_EQ(scene::active_name(), "Two");
}

TEST_F(WorldTest, DeterministicBackgroundLoadWaitsOneFrameThenBuildsWhole) {
  ASSERT_TRUE(world().load_now("One"));
  world().set_deterministic_loads(true);
  auto load = scene::load_async("Two");
  run_frames(1);
  EXPECT_EQ(scene::active_name(), "One") << "the frame that asked shows its own changes first";
  EXPECT_FALSE(load->done());
  run_frames(1);
  EXPECT_TRUE(load->done());
  EXPECT_EQ(scene::active_name(), "Two");
}

TEST_F(WorldTest, BackgroundLoadReportsWhenItWasAskedForAndItsBuild) {
  ASSERT_TRUE(world().load_now("One"));
  world().set_deterministic_loads(true);
  // Three frames of 1/60 s bring the game clock to 0.05 s, the time the report must give for the
  // request.
  run_frames(3);
  auto load = scene::load_async("Two");
  run_frames(2);
  ASSERT_TRUE(load->done());
  const auto& report = world().last_background_load();
  EXPECT_EQ(report.name, "Two");
  EXPECT_NEAR(report.asked_at, 3.0 / 60, 1e-6) << "the scaled game time when it was asked for";
  // Two frames run, but the report counts one, as the load waits out the frame in which it was
  // asked for.
  EXPECT_EQ(report.frames, 1);
  EXPECT_GE(report.build_seconds, 0.0);
  // One that fails leaves the last good report as it was.
  auto bad = scene::load_async("Nowhere");
  run_frames(2);
  EXPECT_TRUE(bad->failed());
  EXPECT_EQ(log_.count("there is no scene named \"Nowhere\""), 1);
  EXPECT_EQ(world().last_background_load().name, "Two");
}

// First's on_destroy creates Debris while scene One is being torn down. The newcomer must go with
// the old scene and not slip into Two, where it would be updated.
TEST_F(WorldTest, ObjectMadeWhileASceneUnloadsGoesWithIt) {
  ASSERT_TRUE(world().load_now("One"));
  Ref<GameObject> made;
  Probe::hook() = [&](Probe& p, std::string_view what) {
    if (p.object().name() == "First" && what == "on_destroy") made = probed("Debris");
  };
  ASSERT_TRUE(world().load_now("Two"));
  Probe::hook() = nullptr;
  // The reference was filled in, so the hook did run; that the object is no longer alive is a
  // separate matter.
  ASSERT_TRUE(made.is_set());
  EXPECT_FALSE(made.alive());
  run_frames(2);
  EXPECT_EQ(count(take_journal(), "Debris.update"), 0);
  destroy(made);  // logged, harmless
  run_frames(1);
}

// One frame's input and what must come out of it, starting from a fresh world.
struct StepCase {
  float scale;
  double dt;
  int steps;       // fixed steps in the frame
  float delta;     // time::delta in update
  float unscaled;  // time::unscaled_delta
};

// The limits act separately. At scale 4 the frame covers 0.4 s, worth 20 steps of 0.02 s; only 8
// run, yet time::delta still reports 0.4. The clamp to 0.1 s comes before scaling and so shows in
// the unscaled time too.
TEST_F(WorldTest, FixedStepsAndFrameTimes) {
  const StepCase cases[] = {
      {1.0f, 0.1, 5, 0.1f, 0.1f},   // 0.02 s each
      {1.0f, 0.5, 5, 0.1f, 0.1f},   // the frame is clamped to 0.1
      {0.5f, 0.1, 2, 0.05f, 0.1f},  // 0.05: two steps, 0.01 carried
      {4.0f, 0.1, 8, 0.4f, 0.1f},   // at most 8 a frame
      {0.0f, 0.1, 0, 0.0f, 0.1f},   // none while time stands still
      {1.0f, -0.1, 0, 0.0f, 0.0f},  // a clock that ran backwards counts as no time
  };
  for (const StepCase& k : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << k.scale << " dt " << k.dt);
    // Each case needs a new world, since the frame count and both clocks are checked as totals
    // from zero.
    engine::World::reset();
    time::set_scale(k.scale);
    auto a = probed("A");
    // -1 cannot be a real result, so a callback that never ran fails the comparison.
    float seen_delta = -1, seen_unscaled = -1, fixed_delta = -1;
    bool fixed_flag = false;
    Probe::hook() = [&](Probe&, std::string_view what) {
      if (what == "update") seen_delta = time::delta(), seen_unscaled = time::unscaled_delta();
      if (what == "fixed_update") fixed_delta = time::delta(), fixed_flag = time::in_fixed_step();
    };
    take_journal();
    run_frames(1, k.dt);
    EXPECT_EQ(count(take_journal(), "A.fixed_update"), k.steps);
    EXPECT_FLOAT_EQ(seen_delta, k.delta);
    EXPECT_FLOAT_EQ(seen_unscaled, k.unscaled);
    // Without a step these two were never written and still hold their starting values.
    if (k.steps > 0) {
      // Inside a fixed step time::delta gives the step length, not the frame's.
      EXPECT_FLOAT_EQ(fixed_delta, time::fixed_delta);
      EXPECT_TRUE(fixed_flag);
    }
    EXPECT_FALSE(time::in_fixed_step());
    EXPECT_EQ(time::frame_count(), 1u);
    EXPECT_NEAR(time::now(), k.delta, 1e-6);
    EXPECT_NEAR(time::realtime(), k.unscaled, 1e-6);
  }
}

TEST_F(WorldTest, FixedStepsFollowTheClockOverManyFrames) {
  auto a = probed("A");
  // A frame of about 0.0167 s is shorter than a step of 0.02 s, so the remainder must carry over
  // from frame to frame; dropping it would give no steps at all.
  run_frames(60);  // one second at 60 frames a second: 50 steps
  EXPECT_EQ(count(take_journal(), "A.fixed_update"), 50);
  EXPECT_EQ(time::frame_count(), 60u);
  EXPECT_NEAR(time::now(), 1.0, 1e-5);
  time::set_scale(0);
  run_frames(30);
  EXPECT_EQ(count(take_journal(), "A.fixed_update"), 0);
  EXPECT_NEAR(time::now(), 1.0, 1e-5);
  // The 30 frames at scale zero add 0.5 s to real time and nothing to game time.
  EXPECT_NEAR(time::realtime(), 1.5, 1e-5);
}

TEST_F(WorldTest, NoFixedStepAtScaleZeroAfterTheCap) {
  // 0.18 s of scaled time: 8 steps, and what is left is dropped, not run once time stands still.
  auto a = probed("A");
  time::set_scale(1.8f);
  // 0.18 s holds nine steps of 0.02 s, one more than the cap allows. If that ninth were kept, it
  // would show up in the frames below.
  run_frames(1, 0.1);
  EXPECT_EQ(count(take_journal(), "A.fixed_update"), 8);
  time::set_scale(0);
  run_frames(3, 0.1);
  EXPECT_EQ(count(take_journal(), "A.fixed_update"), 0);
}

// A scale that is not finite is refused with an error and the old one stays, whereas a negative
// one is taken as zero.
TEST_F(WorldTest, BadTimeScaleIsRefused) {
  time::set_scale(0.5f);
  time::set_scale(std::numeric_limits<float>::quiet_NaN());
  time::set_scale(std::numeric_limits<float>::infinity());
  EXPECT_FLOAT_EQ(time::scale(), 0.5f);
  EXPECT_EQ(log_.count("time scale"), 2);
  time::set_scale(-2);
  EXPECT_FLOAT_EQ(time::scale(), 0.0f);
  run_frames(1);
  EXPECT_TRUE(std::isfinite(time::now()));
}

TEST_F(WorldTest, RandomIsRepeatableAndKeepsItsBounds) {
  random::seed(1234);
  std::vector<float> first;
  for (int i = 0; i < 50; ++i)
    first.push_back(random::range(0, 1000, random::Top::Excluded) + random::value());
  random::seed(1234);
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(first[i], random::range(0, 1000, random::Top::Excluded) + random::value()) << i;
  // Gives back the seed as it was set, not a state that has moved on with the draws.
  EXPECT_EQ(random::current_seed(), 1234u);

  // Counts how often the end values turn up. With the top included there are seven values, about
  // 2857 hits each in 20000 draws; with it excluded there are six, about 3333 each. The threshold
  // of 2000 leaves room for chance but catches an end that is missed or rarely drawn.
  int lo_hits = 0, hi_hits = 0, top_hits = 0;
  for (int i = 0; i < 20000; ++i) {
    int inc = random::range(-3, 3, random::Top::Included);
    ASSERT_GE(inc, -3);
    ASSERT_LE(inc, 3);
    lo_hits += inc == -3;
    hi_hits += inc == 3;
    int exc = random::range(-3, 3, random::Top::Excluded);
    ASSERT_GE(exc, -3);
    ASSERT_LT(exc, 3);
    top_hits += exc == 2;
    float f = random::range(2.0f, 4.0f);
    ASSERT_GE(f, 2.0f);
    ASSERT_LE(f, 4.0f);
    float v = random::value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
  }
  EXPECT_GT(lo_hits, 2000);
  EXPECT_GT(hi_hits, 2000);
  EXPECT_GT(top_hits, 2000);
  // Ranges with nothing to choose from, equal or reversed, give back the first argument.
  EXPECT_EQ(random::range(5, 5, random::Top::Excluded), 5);
  EXPECT_EQ(random::range(5, 5, random::Top::Included), 5);
  EXPECT_EQ(random::range(7, 5, random::Top::Included), 7);
  // With the top excluded only one value is left, right at the lower edge of int, where careless
  // arithmetic on the bounds could overflow.
  EXPECT_EQ(random::range(std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 1,
                          random::Top::Excluded),
            std::numeric_limits<int>::min());
}

}  // namespace
// The per-frame tag question agrees with the scene walk through every change an object goes
// through: tagged, switched off under its parent, retagged, destroyed, kept across loads.
TEST_F(WorldTest, TagQuestionAgreesWithTheWalk) {
  const TagId alien = tag_id("Alien");
  EXPECT_EQ(tag_id("Alien").value, alien.value);
  EXPECT_EQ(tag_id("Untagged").value, 0u);
  // Holds both answers to the same expected value, so the quick question and the scene walk are
  // also held to each other.
  auto agrees = [&](bool expected, const char* step) {
    EXPECT_EQ(GameObject::any_active_with_tag(alien), expected) << step;
    EXPECT_EQ(bool(GameObject::find_with_tag("Alien")), expected) << step;
  };
  agrees(false, "nothing tagged");
  auto base = GameObject::create("Base");
  auto a = GameObject::create("A", base);
  a->set_tag("Alien");
  agrees(true, "tagged");
  base->set_active(false);
  agrees(false, "parent switched off");
  base->set_active(true);
  a->set_tag("Friend");
  agrees(false, "retagged");
  a->set_tag("Alien");
  // The repeat must change nothing. A tally that took it for a second tagged object would stay
  // above zero and fail the "both destroyed" check further down.
  a->set_tag("Alien");
  agrees(true, "tagged again, twice");
  auto b = GameObject::create("B");
  b->set_tag("Alien");
  // B still carries the tag, so removing one holder must not clear the answer for the other.
  destroy(a);
  run_frames(1);
  agrees(true, "one of two destroyed");
  b->dont_destroy_on_load();
  agrees(true, "kept across loads");
  destroy(b);
  run_frames(1);
  agrees(false, "both destroyed");
  {
    auto held = GameObject::create("Held");
    held->set_tag("Alien");
    destroy(held);
    run_frames(1);
    agrees(false, "destroyed while a reference is still held");
  }
}

}  // namespace mf::test
