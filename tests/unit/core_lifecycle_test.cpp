// The order of lifecycle callbacks: creation, the frame steps, activation, enabling and destruction,
// including objects and components that come and go in the middle of a frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core_support.h"

namespace mf::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each Probe callback adds "object.callback" to a shared journal, and Probe::hook lets a test act
// from inside a chosen callback. A test sets objects up, empties the journal with take_journal,
// runs frames of kStep and compares the exact sequence. Leftover entries would fail the next
// comparison, so setup is drained first.
class Lifecycle : public CoreTest {};

// One fixed step per frame at 0.02 s, so a frame's callbacks are start?, fixed, update, late.
constexpr double kStep = 0.02;

TEST_F(Lifecycle, FullOrderFromCreationToDestruction) {
  auto a = probed("A");
  EXPECT_THAT(take_journal(), ElementsAre("A.awake", "A.on_enable"));

  // start belongs to the first frame only and comes before that frame's fixed step. The second
  // frame has the same callbacks without it.
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("A.start", "A.fixed_update", "A.update", "A.late_update"));
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("A.fixed_update", "A.update", "A.late_update"));

  a->set_active(false);
  EXPECT_THAT(take_journal(), ElementsAre("A.on_disable"));
  run_frames(3, kStep);
  EXPECT_THAT(take_journal(), IsEmpty());

  a->set_active(true);
  EXPECT_THAT(take_journal(), ElementsAre("A.on_enable"));  // no second awake or start
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("A.fixed_update", "A.update", "A.late_update"));

  destroy(a);
  EXPECT_TRUE(a.alive());  // deferred to the end of the frame
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(),
              ElementsAre("A.fixed_update", "A.update", "A.late_update", "A.on_disable", "A.on_destroy"));
  EXPECT_FALSE(a.alive());
  run_frames(2, kStep);
  EXPECT_THAT(take_journal(), IsEmpty());
}

TEST_F(Lifecycle, ObjectCreatedDuringUpdateWakesAtOnceAndStartsNextFrame) {
  auto a = probed("A");
  Ref<GameObject> made;
  // The is_set test limits this to one object. A.update runs again in the second frame and would
  // otherwise make a second B.
  Probe::hook() = [&](Probe& p, std::string_view what) {
    if (p.object().name() == "A" && what == "update" && !made.is_set()) made = probed("B");
  };
  take_journal();
  // B wakes inside A.update but gets no late_update in this frame, although that step is still to
  // come. An object joins the step lists from the next frame.
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("A.start", "A.fixed_update", "A.update", "B.awake", "B.on_enable",
                                          "A.late_update"));
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("B.start", "A.fixed_update", "B.fixed_update", "A.update",
                                          "B.update", "A.late_update", "B.late_update"));
}

TEST_F(Lifecycle, ComponentAddedDuringUpdateStartsNextFrame) {
  auto a = probed("A");
  auto b = GameObject::create("B");
  // Gets A's start out of the way, so the frames compared below hold only B's start.
  run_frames(1, kStep);
  take_journal();
  Probe::hook() = [&](Probe& p, std::string_view what) {
    // Added in the fixed step, the earliest of the three, and yet B gets neither update nor
    // late_update in that frame.
    if (p.object().name() == "A" && what == "fixed_update") b->add_component<Probe>();
  };
  run_frames(1, kStep);
  // Must be cleared before the next frame, or A's next fixed_update would add another probe to B.
  Probe::hook() = nullptr;
  EXPECT_THAT(take_journal(),
              ElementsAre("A.fixed_update", "B.awake", "B.on_enable", "A.update", "A.late_update"));
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("B.start", "A.fixed_update", "B.fixed_update", "A.update",
                                          "B.update", "A.late_update", "B.late_update"));
}

TEST_F(Lifecycle, DestroyedMidFrameKeepsItsLaterCallbacksOfThatFrame) {
  auto a = probed("A");
  auto b = probed("B");
  run_frames(1, kStep);
  take_journal();
  // A was made first, so its update runs before B's. B is marked for destruction while its own
  // update and late_update are still ahead, and both still run; on_disable and on_destroy follow
  // the late step.
  Probe::hook() = [&](Probe& p, std::string_view what) {
    if (p.object().name() == "A" && what == "update") destroy(b);
  };
  run_frames(1, kStep);
  Probe::hook() = nullptr;
  EXPECT_THAT(take_journal(), ElementsAre("A.fixed_update", "B.fixed_update", "A.update", "B.update",
                                          "A.late_update", "B.late_update", "B.on_disable", "B.on_destroy"));
  EXPECT_FALSE(b.alive());
  EXPECT_TRUE(a.alive());
}

TEST_F(Lifecycle, SwitchedOffMidFrameIsSkippedAtOnce) {
  auto a = probed("A");
  auto b = probed("B");
  auto c = probed("C");
  run_frames(1, kStep);
  take_journal();
  // Unlike destruction, switching off takes effect at once. B goes off through its object and C
  // through its component; both get on_disable inside A.update and miss the rest of the frame.
  Probe::hook() = [&](Probe& p, std::string_view what) {
    if (p.object().name() != "A" || what != "update") return;
    b->set_active(false);
    c->get_component<Probe>()->set_enabled(false);
  };
  run_frames(1, kStep);
  Probe::hook() = nullptr;
  EXPECT_THAT(take_journal(), ElementsAre("A.fixed_update", "B.fixed_update", "C.fixed_update", "A.update",
                                          "B.on_disable", "C.on_disable", "A.late_update"));
  // Switched back on in the same frame: back on the lists from the next frame.
  b->set_active(true);
  c->get_component<Probe>()->set_enabled(true);
  EXPECT_THAT(take_journal(), ElementsAre("B.on_enable", "C.on_enable"));
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(),
              ElementsAre("A.fixed_update", "B.fixed_update", "C.fixed_update", "A.update", "B.update",
                          "C.update", "A.late_update", "B.late_update", "C.late_update"));
}

TEST_F(Lifecycle, DestroyingAComponentLeavesTheObject) {
  auto a = probed("A");
  auto probe = a->get_component<Probe>();
  run_frames(1, kStep);
  take_journal();
  // The handle is passed as a Ref<Component>, so only the component goes. Its object stays alive
  // and merely loses the probe.
  destroy(Ref<Component>(probe));
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(),
              ElementsAre("A.fixed_update", "A.update", "A.late_update", "A.on_disable", "A.on_destroy"));
  EXPECT_FALSE(probe.alive());
  EXPECT_TRUE(a.alive());
  EXPECT_FALSE(a->get_component<Probe>());
  // One more frame passes before the check that the update list holds no entry for the destroyed
  // probe.
  run_frames(1, kStep);
  EXPECT_EQ(world().update_list_size(), 0u);
}

TEST_F(Lifecycle, DestroyAfterDelayRunsOnScaledTime) {
  struct Case {
    float scale;
    // The counts stay one frame clear of the exact moment. At scale 1, five frames make 0.1 s, but
    // 0.1f is slightly more than 0.1, so whether frame 5 or 6 destroys it depends on rounding; 4
    // and 6 do not.
    int frames_alive;  // frames of 0.02 s after which it is still there
    // A value of -1 means it never goes, and the second half of the test is skipped.
    int frames_gone;   // and after which it is gone
  };
  // 0.1 scaled seconds: 5 frames at scale 1, 10 at 0.5, never at 0.
  for (const Case& k : {Case{1.0f, 4, 6}, Case{0.5f, 9, 11}, Case{0.0f, 200, -1}}) {
    SCOPED_TRACE(k.scale);
    engine::World::reset();
    time::set_scale(k.scale);
    auto a = probed("A");
    destroy(a, 0.1f);
    run_frames(k.frames_alive, kStep);
    EXPECT_TRUE(a.alive());
    if (k.frames_gone > 0) {
      // Runs only the remaining frames, for example 6 - 4 = 2 at scale 1, since the clock has kept
      // the earlier ones.
      run_frames(k.frames_gone - k.frames_alive, kStep);
      EXPECT_FALSE(a.alive());
    }
  }
}

TEST_F(Lifecycle, DeactivatingAParentSwitchesOffTheSubtree) {
  auto p = probed("P");
  auto c = probed("C", p);
  auto g = probed("G", c);
  run_frames(1, kStep);
  take_journal();

  p->set_active(false);
  // Parents are told before their children.
  EXPECT_THAT(take_journal(), ElementsAre("P.on_disable", "C.on_disable", "G.on_disable"));
  // active_self is the object's own switch and stays on. active_in_hierarchy also needs every
  // ancestor to be on.
  EXPECT_TRUE(c->active_self());
  EXPECT_FALSE(c->active_in_hierarchy());
  EXPECT_FALSE(g->active_in_hierarchy());
  run_frames(2, kStep);
  EXPECT_THAT(take_journal(), IsEmpty());

  // A child switched off on its own stays off when the parent comes back.
  c->set_active(false);
  // C was already off through its parent, so changing its own switch calls nothing. It matters
  // only when P comes back.
  EXPECT_THAT(take_journal(), IsEmpty());
  p->set_active(true);
  // G's own switch is still on, but C above it is off, so neither of them is enabled here.
  EXPECT_THAT(take_journal(), ElementsAre("P.on_enable"));
  EXPECT_FALSE(g->active_in_hierarchy());
  c->set_active(true);
  EXPECT_THAT(take_journal(), ElementsAre("C.on_enable", "G.on_enable"));
  EXPECT_TRUE(g->active_in_hierarchy());

  // Moving under an inactive parent switches off; out again switches on.
  auto off = GameObject::create("Off");
  off->set_active(false);
  g->set_parent(off);
  EXPECT_THAT(take_journal(), ElementsAre("G.on_disable"));
  // An empty reference as parent makes G a root again, where only its own switch counts.
  g->set_parent({});
  EXPECT_THAT(take_journal(), ElementsAre("G.on_enable"));
}

TEST_F(Lifecycle, InactiveObjectWakesWhenFirstActive) {
  auto p = GameObject::create("P");
  p->set_active(false);
  auto c = probed("C", p);
  // A second probe on the same object shows the grouping: on waking, each component gets awake and
  // then its on_enable before the next one begins. The frame steps, by contrast, go through both
  // probes step by step.
  c->add_component<Probe>();
  run_frames(2, kStep);
  EXPECT_THAT(take_journal(), IsEmpty());
  p->set_active(true);
  EXPECT_THAT(take_journal(), ElementsAre("C.awake", "C.on_enable", "C.awake", "C.on_enable"));
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("C.start", "C.start", "C.fixed_update", "C.fixed_update",
                                          "C.update", "C.update", "C.late_update", "C.late_update"));
}

TEST_F(Lifecycle, DisabledComponentAwakesButDoesNotStartUntilEnabled) {
  auto a = GameObject::create("A");
  // The object has to be off before the probe is added, because adding to an active object calls
  // awake and on_enable at once. That leaves room to disable the component before it ever wakes.
  a->set_active(false);
  auto probe = a->add_component<Probe>();
  probe->set_enabled(false);
  a->set_active(true);
  EXPECT_THAT(take_journal(), ElementsAre("A.awake"));
  run_frames(3, kStep);
  EXPECT_THAT(take_journal(), IsEmpty());
  EXPECT_FALSE(probe->is_active_and_enabled());

  probe->set_enabled(true);
  EXPECT_THAT(take_journal(), ElementsAre("A.on_enable"));
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("A.start", "A.fixed_update", "A.update", "A.late_update"));

  // Disabled before its first frame: start waits for the next enable, and runs once.
  auto b = probed("B");
  // B has been woken and enabled by now but has had no frame, so its start is still owed.
  b->get_component<Probe>()->set_enabled(false);
  run_frames(1, kStep);
  b->get_component<Probe>()->set_enabled(true);
  // Going off and on again must not queue start twice; the journal below holds a single B.start.
  b->get_component<Probe>()->set_enabled(false);
  b->get_component<Probe>()->set_enabled(true);
  take_journal();
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("B.start", "A.fixed_update", "B.fixed_update", "A.update",
                                          "B.update", "A.late_update", "B.late_update"));
}

TEST_F(Lifecycle, DestroyingAnInactiveObjectCallsOnlyOnDestroy) {
  auto a = probed("A");
  // on_disable is delivered here and drained below, so the later destruction has only on_destroy
  // left to call.
  a->set_active(false);
  auto never = GameObject::create("N");
  never->set_active(false);
  never->add_component<Probe>();
  take_journal();
  destroy(a);
  destroy(never);
  run_frames(1, kStep);
  // Never awoken, so never told it is going.
  EXPECT_THAT(take_journal(), ElementsAre("A.on_destroy"));
}

TEST_F(Lifecycle, OnDestroyThatDestroysMoreIsHandledTheSameFrame) {
  auto a = probed("A");
  auto b = probed("B");
  // This destroy arrives while the end of the frame is already destroying A. B must be picked up
  // by the same pass, since only one frame is run.
  Probe::hook() = [&](Probe& p, std::string_view what) {
    if (p.object().name() == "A" && what == "on_destroy") destroy(b);
  };
  destroy(a);
  run_frames(1, kStep);
  EXPECT_FALSE(a.alive());
  EXPECT_FALSE(b.alive());
}

}  // namespace
}  // namespace mf::test
