// Handles after destruction, operations on destroyed objects, the configuration-error boundary and
// tearing the world down while components still act.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core_support.h"
#include "platform/main_thread.h"
#include "platform/routine.h"

namespace mf::test {
namespace {

using ::testing::ElementsAre;

// Reaches for `target` in the callback named by `where`.
class Needy : public Component {
  // Needy::describe, defined below the class, needs the declaration this macro supplies. The names
  // registered there are the ones invoke and start_routine look up.
  MF_CLASS(Needy)
 public:
  Ref<GameObject> target;
  // Empty unless a test sets it, and then start, update and Use return at once. UseLater does not
  // look at it.
  std::string where;

  void start() override { reach("start"); }
  void update() override { reach("update"); }
  void Use() { reach("Use"); }
  // The part before co_await runs inside the start_routine call. The part after it runs in a later
  // frame, so the error from need comes up in the resumed routine and not in the caller.
  Routine UseLater() {
    note("step 1");
    co_await next_frame();
    need(target, "target");
    note("step 2");
  }
  void Tick() {}
  void on_disable() override {
    // Common tidy-up on the way out.
    cancel_invoke();
    stop_all_routines();
  }
  // Runs after on_disable, which has already cancelled the pending calls, so "no calls" in the
  // journal proves that order. The other text would mean a call outlived on_disable.
  void on_destroy() override { note(is_invoking() ? "still invoking" : "no calls"); }

 private:
  void reach(const char* at) {
    // The std::string on the left makes this a comparison of text. Two const char* values would
    // compare as addresses.
    if (where != at) return;
    note(std::string(at) + " before");
    // With a target set, update fails with an ordinary exception instead of a configuration error,
    // which the log words as "failed:". Without one it falls through to need, and nothing after
    // need runs.
    if (at == std::string("update") && target.is_set()) throw std::out_of_range("index 3 past the end");
    need(target, "target");
    note(std::string(at) + " after");
  }
};
void Needy::describe(ClassBuilder<Needy>& c) {
  c.field("target", &Needy::target).op("Use", &Needy::Use).op("Tick", &Needy::Tick);
  c.routine("UseLater", &Needy::UseLater);
}
MF_REGISTER(Needy)

class Handles : public CoreTest {};

TEST_F(Handles, RefsOutliveDestructionWithoutDangling) {
  auto a = probed("A");
  auto child = probed("Child", a);
  // The handle is to the child's component while only the parent is destroyed below, so the test
  // also covers destruction passing down the tree.
  Ref<Probe> probe = child->get_component<Probe>();
  destroy(a);
  EXPECT_TRUE(a.alive());
  EXPECT_TRUE(child.alive());
  // destroy only marks the object; the end of this frame carries it out. Until then both handles
  // report alive.
  run_frames(1);
  EXPECT_FALSE(a.alive());
  EXPECT_FALSE(child.alive());
  EXPECT_FALSE(probe.alive());
  // The conversion to bool follows alive(), while is_set() only says that the handle was given
  // something. A destroyed target is therefore false but still set.
  EXPECT_FALSE(static_cast<bool>(probe));
  EXPECT_TRUE(probe.is_set());
  // Still readable: the handle keeps the C++ objects.
  EXPECT_EQ(probe->object().name(), "Child");
  EXPECT_EQ(child->name(), "Child");
  EXPECT_TRUE(a->children().empty());
  EXPECT_EQ(world().active_scene().roots.size(), 0u);
  // The world forgetting them does not free them under the handles.
  engine::World::reset();
  EXPECT_EQ(probe->object().name(), "Child");
  EXPECT_EQ(probe->class_name(), "Probe");
}

TEST_F(Handles, OperationsOnDestroyedObjectsLogAndDoNothing) {
  auto a = probed("A");
  auto other = GameObject::create("Other");
  Ref<Needy> needy = a->add_component<Needy>();
  destroy(a);
  run_frames(1);
  // Drops the entries of creation and destruction. The checks at the end then count only what the
  // operations below cause.
  take_journal();
  log_.clear();

  a->set_active(true);
  EXPECT_FALSE(a->active_in_hierarchy());
  EXPECT_FALSE(a->add_component<Probe>().is_set());
  a->set_parent(other);
  EXPECT_EQ(a->parent_ptr(), nullptr);
  // The new parent is checked too, not just the object being moved: a live object cannot go under
  // a destroyed one.
  other->set_parent(a);
  EXPECT_EQ(other->parent_ptr(), nullptr);
  destroy(a);
  needy->set_enabled(false);
  needy->invoke("Tick", 0);
  needy->start_routine("UseLater");
  // A destroyed parent does not stop creation. The object is made as a live root and the bad
  // parent is logged.
  auto made = GameObject::create("Orphan", a);
  run_frames(2);

  EXPECT_FALSE(needy->is_invoking());
  EXPECT_FALSE(needy->routine_running("UseLater"));
  EXPECT_EQ(made->parent_ptr(), nullptr);
  EXPECT_TRUE(made.alive());
  EXPECT_THAT(take_journal(), ElementsAre());
  const std::vector<std::string> expected = {
      "set_active on destroyed object A",
      "add Probe to A: the object is destroyed",
      "set_parent on destroyed object A",
      "set_parent on destroyed object Other",
      "destroy: A is already destroyed",
      "set_enabled on destroyed component Needy",
      "invoke Tick: Needy is destroyed",
      "routine \"UseLater\" not started",
      "parent A is destroyed",
  };
  // Each text must appear exactly once. Together with the total below, nine operations give nine
  // errors and no others.
  for (const auto& text : expected) EXPECT_EQ(log_.count(text), 1) << text;
  EXPECT_EQ(log_.errors().size(), expected.size());
}

TEST_F(Handles, DiscardedTreeKeepsItsComponentsReadable) {
  Ref<Component> c;
  {
    // The local handle ends with the block, so afterwards only the component handle keeps the pair
    // readable. The empty journal shows that a detached object gets no awake and no on_destroy.
    auto d = world().create_detached("Inert");
    c = world().add_component(*d, Probe::class_info());
    world().discard(*d);
  }
  EXPECT_FALSE(c.alive());
  EXPECT_EQ(c->object().name(), "Inert");
  EXPECT_THAT(take_journal(), ElementsAre());
}

struct BoundaryCase {
  const char* where;
  const char* line;     // the error logged
  const char* skipped;  // what never ran
  // Picks between the two update failures: false leaves the reference unset, true makes update
  // throw std::out_of_range.
  bool set_target;
  std::size_t times;  // once per frame for update, else once
};

TEST_F(Handles, ConfigurationErrorStopsOnlyThatCallback) {
  const BoundaryCase cases[] = {
      {"start", "Needy on /N: start: configuration error: target is not set", "start after", false, 1},
      {"update", "Needy on /N: update: configuration error: target is not set", "update after", false, 3},
      {"update", "Needy on /N: update: failed: index 3 past the end", "update after", true, 3},
      {"Use", "Needy on /N: Use: configuration error: target is not set", "Use after", false, 1},
      {"UseLater", "Needy on /N: routine UseLater: configuration error: target is not set", "step 2", false,
       1},
  };
  for (const BoundaryCase& k : cases) {
    SCOPED_TRACE(k.line);
    // Reset comes before the two clears, because tearing down the previous case's world runs
    // on_disable and on_destroy, which write to the journal.
    engine::World::reset();
    journal().clear();
    log_.clear();
    auto n = GameObject::create("N");
    auto needy = n->add_component<Needy>();
    needy->where = k.where;
    if (k.set_target) needy->target = n;
    // Made after Needy, so in each step its callback follows the failing one. If an error cut the
    // step short, entries of Other would be missing.
    auto other = probed("Other");
    if (k.where == std::string("Use")) needy->invoke("Use", 0);
    if (k.where == std::string("UseLater")) needy->start_routine("UseLater");
    run_frames(3);

    EXPECT_EQ(static_cast<std::size_t>(log_.count(k.line)), k.times);
    EXPECT_EQ(log_.errors().size(), k.times);
    auto j = journal();
    EXPECT_EQ(std::count(j.begin(), j.end(), k.skipped), 0);
    // The frame went on: the other component ran every frame, after the failure too.
    EXPECT_EQ(std::count(j.begin(), j.end(), "Other.update"), 3);
    EXPECT_EQ(j.back(), "Other.late_update");
    EXPECT_FALSE(needy->routine_running("UseLater"));
  }
}

TEST_F(Handles, UnsetReferenceAndPostedWorkFailSafely) {
  Ref<Needy> unset;
  // The throw comes from the arrow operator on the unset handle. Tick itself is empty and is never
  // reached.
  EXPECT_THROW(unset->Tick(), ConfigError);
  // The first job fails and the second must still run in the same frame, so each posted job has
  // its own error boundary.
  main_thread::post([] { throw ConfigError("no level list"); });
  main_thread::post([] { note("second"); });
  run_frames(1);
  EXPECT_EQ(log_.count("engine: main-thread work: configuration error: no level list"), 1);
  EXPECT_THAT(take_journal(), ElementsAre("second"));
}

TEST_F(Handles, ResetWhileComponentsTidyUpOnTheWayOut) {
  auto n = GameObject::create("N");
  auto needy = n->add_component<Needy>();
  needy->invoke_repeating("Tick", 1, 1);
  // UseLater notes "step 1" right here. The take_journal below removes it along with A's awake and
  // on_enable.
  needy->start_routine("UseLater");
  auto a = probed("A");
  Ref<GameObject> late;
  // The name test matters: Late is a probe as well and gets its own on_destroy during the reset,
  // which would otherwise make yet another object.
  Probe::hook() = [&](Probe& p, std::string_view what) {
    if (p.object().name() == "A" && what == "on_destroy") late = probed("Late");
  };
  take_journal();
  engine::World::reset();
  Probe::hook() = nullptr;
  EXPECT_FALSE(needy.alive());
  ASSERT_TRUE(late.is_set());
  // Made while the world was going: it goes with it, cleanly.
  EXPECT_FALSE(late.alive());
  // Late passes through its whole life inside one reset: woken and enabled when made, then
  // disabled and destroyed before reset returns.
  EXPECT_THAT(take_journal(), ElementsAre("no calls", "A.on_disable", "A.on_destroy", "Late.awake",
                                          "Late.on_enable", "Late.on_disable", "Late.on_destroy"));
  EXPECT_TRUE(world().active_scene().roots.empty());
  EXPECT_EQ(world().scheduler().pending_invokes(), 0u);
}

}  // namespace
}  // namespace mf::test
