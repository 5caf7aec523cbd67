// Delayed and repeating calls by operation name, and routine waits, on the two clocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core_support.h"
#include "platform/routine.h"

namespace mf::test {
namespace {

using ::testing::ElementsAre;

// Its operations record when the scheduler calls them. Ping and Pong stamp the journal with the
// frame number, Thrice cancels itself, and Count is an endless routine that notes once per frame.
// The tests start these by name or directly, step the world and compare counts or journal entries.
class Ticker : public Component {
  MF_CLASS(Ticker)
 public:
  // Counted by both Ping and Thrice, so a test that reads it should schedule only one of them on
  // the same ticker.
  int pings = 0;
  bool invoking_inside = false;
  void Ping() {
    ++pings;
    // Records whether the call still counts as pending while it runs: true for a repeating call,
    // false for a one-shot.
    invoking_inside = is_invoking("Ping");
    note("Ping@" + std::to_string(time::frame_count()));
  }
  void Pong() { note("Pong@" + std::to_string(time::frame_count())); }
  void Takes(int) {}
  // Cancels itself on the third call.
  void Thrice() {
    if (++pings == 3) cancel_invoke("Thrice");
  }

  // The label is taken by value because the coroutine keeps its own copy of each parameter. A
  // reference could dangle once the routine has been suspended and its caller has moved on.
  Routine Count(std::string label) {
    for (int i = 0;; ++i) {
      note(label + std::to_string(i));
      co_await next_frame();
    }
  }
  // Not a coroutine itself: it passes on the one Count makes. It gives the registration a routine
  // without arguments, so that start_routine can find it by name.
  Routine CountA() { return Count("a"); }
};
// Takes is registered like the rest, so invoke finds the name and then refuses it for its
// argument. An unknown name gets a different message.
void Ticker::describe(ClassBuilder<Ticker>& c) {
  c.op("Ping", &Ticker::Ping)
      .op("Pong", &Ticker::Pong)
      .op("Takes", &Ticker::Takes)
      .op("Thrice", &Ticker::Thrice);
  c.routine("CountA", &Ticker::CountA);
}
MF_REGISTER(Ticker)

Routine wait_then(Wait w, bool* done) {
  // The flag is written only after the wait ends, so it must still exist if the routine resumes. A
  // routine stopped while waiting never writes it.
  co_await std::move(w);
  *done = true;
}

class Schedule : public CoreTest {
 protected:
  Ref<Ticker> ticker(const std::string& name = "T") {
    return GameObject::create(name)->add_component<Ticker>();
  }
};

constexpr double kStep = 0.02;
constexpr int kNever = -1;

// Frames of 0.02 s until something fires (kNever: not within 100 frames).
template <class Fired>
int frames_until(Fired fired) {
  // Counts from the call, not from the start of the world: 1 means it fired in the first frame run
  // here. A second call carries on from where the clock stands.
  for (int n = 1; n <= 100; ++n) {
    engine::World::get().frame(kStep);
    if (fired()) return n;
  }
  return kNever;
}

enum class What { InvokeSeconds, WaitSeconds, WaitRealtime, WaitNextFrame, WaitUntil };

struct WaitCase {
  What what;
  float scale;
  int frames;
};

TEST_F(Schedule, WaitsAndDelayedCallsOnBothClocks) {
  // 0.09 s: five frames of 0.02 on scaled time at scale 1, ten at 0.5, never at 0; real time ignores
  // the scale. The until predicate turns true in the third frame.
  const WaitCase cases[] = {
      {What::InvokeSeconds, 1.0f, 5}, {What::InvokeSeconds, 0.5f, 10}, {What::InvokeSeconds, 0.0f, kNever},
      {What::WaitSeconds, 1.0f, 5},   {What::WaitSeconds, 0.5f, 10},   {What::WaitSeconds, 0.0f, kNever},
      {What::WaitRealtime, 1.0f, 5},  {What::WaitRealtime, 0.5f, 5},   {What::WaitRealtime, 0.0f, 5},
      {What::WaitNextFrame, 1.0f, 1}, {What::WaitNextFrame, 0.5f, 1},  {What::WaitNextFrame, 0.0f, 1},
      {What::WaitUntil, 1.0f, 3},     {What::WaitUntil, 0.5f, 3},      {What::WaitUntil, 0.0f, 3},
  };
  for (const WaitCase& k : cases) {
    SCOPED_TRACE(testing::Message() << "case " << static_cast<int>(k.what) << " at scale " << k.scale);
    engine::World::reset();
    time::set_scale(k.scale);
    auto t = ticker();
    bool done = false;
    switch (k.what) {
      case What::InvokeSeconds:
        // 0.09 s falls between frames at scale 1: four frames give 0.08 and five give 0.10, so it
        // fires in the fifth.
        t->invoke("Ping", 0.09f);
        break;
      case What::WaitSeconds:
        t->start_routine("w", wait_then(seconds(0.09f), &done));
        break;
      case What::WaitRealtime:
        t->start_routine("w", wait_then(realtime(0.09f), &done));
        break;
      case What::WaitNextFrame:
        t->start_routine("w", wait_then(next_frame(), &done));
        break;
      case What::WaitUntil:
        // Frames are numbered from 0, so the count reaches 2 in the third frame, whatever the
        // scale.
        t->start_routine("w", wait_then(until([] { return time::frame_count() >= 2; }), &done));
        break;
    }
    // Exactly one of the two signals applies in each case: pings for the delayed call, done for
    // the routines.
    EXPECT_EQ(frames_until([&] { return done || t->pings > 0; }), k.frames);
    EXPECT_LE(t->pings, 1);
  }
}

TEST_F(Schedule, RepeatingCallsKeepTheirRateUntilCancelled) {
  auto t = ticker();
  t->invoke_repeating("Ping", 0.05f, 0.1f);
  EXPECT_TRUE(t->is_invoking("Ping"));
  EXPECT_TRUE(t->is_invoking());
  EXPECT_FALSE(t->is_invoking("Pong"));
  run_frames(50, kStep);  // one second: at 0.05, 0.15, ... 0.95
  EXPECT_EQ(t->pings, 10);
  // A repeating call stays scheduled while its operation runs, which is why Thrice can cancel
  // itself from inside.
  EXPECT_TRUE(t->invoking_inside);
  t->cancel_invoke("Ping");
  EXPECT_FALSE(t->is_invoking());
  run_frames(20, kStep);
  EXPECT_EQ(t->pings, 10);

  // A call that cancels itself from inside stops there.
  auto u = ticker("U");
  u->invoke_repeating("Thrice", 0, 0.02f);
  run_frames(10, kStep);
  EXPECT_EQ(u->pings, 3);
  EXPECT_FALSE(u->is_invoking("Thrice"));
}

TEST_F(Schedule, RepeatingFasterThanTheFrameCatchesUp) {
  auto t = ticker();
  // Four calls fall due within each 0.02 s frame, and all of them are made. 0.2 / 0.005 = 40, plus
  // the one at 0, gives 41; the margin of one allows for rounding at the last frame.
  t->invoke_repeating("Ping", 0, 0.005f);
  run_frames(10, kStep);  // 0.2 s: every 5 ms from 0
  EXPECT_NEAR(t->pings, 41, 1);
}

TEST_F(Schedule, OneShotCallsFireOnceInDueOrderAndCancelByName) {
  auto t = ticker();
  // Queued out of order on purpose. With frames ending at 0.02, 0.04, 0.06 and 0.08, the delay
  // 0.03 is met in frame 1, 0.05 in frame 2 and 0.07 in frame 3.
  t->invoke("Pong", 0.05f);
  t->invoke("Ping", 0.03f);
  t->invoke("Ping", 0.07f);
  EXPECT_TRUE(t->is_invoking("Ping"));
  run_frames(5, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("Ping@1", "Pong@2", "Ping@3"));
  EXPECT_FALSE(t->invoking_inside);  // a one-shot call is gone while it runs
  EXPECT_FALSE(t->is_invoking());

  t->invoke("Ping", 0.03f);
  t->invoke("Pong", 0.03f);
  // Removes the calls of that name only. Pong, due at the same moment, stays until the cancel
  // without a name clears everything.
  t->cancel_invoke("Ping");
  EXPECT_FALSE(t->is_invoking("Ping"));
  EXPECT_TRUE(t->is_invoking("Pong"));
  t->cancel_invoke();
  EXPECT_FALSE(t->is_invoking());
  run_frames(5, kStep);
  EXPECT_THAT(take_journal(), ElementsAre());
}

TEST_F(Schedule, BadOperationNamesAreLoggedAndIgnored) {
  auto t = ticker();
  t->invoke("Missing", 0.1f);
  t->invoke_repeating("Takes", 0.1f, 0.1f);
  EXPECT_FALSE(t->is_invoking());
  EXPECT_EQ(log_.count("Ticker on /T: invoke: no operation named \"Missing\""), 1);
  EXPECT_EQ(log_.count("Ticker on /T: invoke: \"Takes\" takes an argument"), 1);
}

TEST_F(Schedule, NotANumberTimesAreRefusedAndHarmNothingElse) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto t = ticker();
  // Not-a-number compares false with everything, so an entry with such a due time would break the
  // order of a heap sorted by time. Both forms of invoke refuse it before anything is queued.
  t->invoke("Ping", nan);
  t->invoke_repeating("Ping", 0, nan);
  EXPECT_FALSE(t->is_invoking());
  EXPECT_EQ(log_.count("Ticker on /T: invoke \"Ping\": the delay or rate is not a number"), 2);
  bool bad_done = false;
  // A routine is treated differently from a call: it has already started, so the wait is replaced
  // by one frame and the routine goes on.
  t->start_routine("bad", wait_then(seconds(nan), &bad_done));
  EXPECT_EQ(log_.count("Ticker on /T: routine bad: waits a time that is not a number; resumes next frame"),
            1);
  // The heaps stay ordered: later work still comes due on time.
  bool done[3] = {false, false, false};
  t->start_routine("w0", wait_then(seconds(0.09f), &done[0]));
  t->start_routine("w1", wait_then(seconds(0.03f), &done[1]));
  t->start_routine("w2", wait_then(seconds(0.05f), &done[2]));
  t->invoke("Ping", 0.03f);
  // The waits end at 0.03, 0.05 and 0.09 s, which are frames 2, 3 and 5. As each count starts
  // where the last one stopped, the expected values are 2, 1 and 2.
  EXPECT_EQ(frames_until([&] { return done[1]; }), 2);
  EXPECT_EQ(t->pings, 1);
  EXPECT_TRUE(bad_done);
  EXPECT_EQ(frames_until([&] { return done[2]; }), 1);
  EXPECT_EQ(frames_until([&] { return done[0]; }), 2);
}

TEST_F(Schedule, DeactivationStopsRoutinesButNotCalls) {
  auto t = ticker();
  t->invoke_repeating("Ping", 0, 0.02f);
  t->start_routine("CountA");
  EXPECT_TRUE(t->routine_running("CountA"));
  run_frames(2, kStep);
  t->object().set_active(false);
  EXPECT_FALSE(t->routine_running("CountA"));
  const int pings = t->pings;
  take_journal();
  run_frames(3, kStep);
  // Calls are kept while the object is inactive: an interval of 0.02 s gives one ping in each of
  // the three frames.
  EXPECT_EQ(t->pings, pings + 3);
  // rfind with position 0 tests for a prefix. Every entry must be a ping, so the stopped routine
  // wrote nothing.
  for (const auto& e : take_journal()) EXPECT_EQ(e.rfind("Ping@", 0), 0u) << e;

  // Reactivation does not bring the routine back; starting on an inactive object is refused.
  t->object().set_active(false);
  t->start_routine("CountA");
  EXPECT_EQ(log_.count("routine \"CountA\" not started: the object is inactive"), 1);
  t->object().set_active(true);
  run_frames(2, kStep);
  EXPECT_FALSE(t->routine_running("CountA"));
  // Disabling the component alone leaves its routines running.
  t->start_routine("CountA");
  t->set_enabled(false);
  run_frames(2, kStep);
  EXPECT_TRUE(t->routine_running("CountA"));
}

TEST_F(Schedule, StopRoutineByNameAndAll) {
  auto t = ticker();
  t->start_routine("a", t->Count("a"));
  t->start_routine("b", t->Count("b"));
  t->start_routine("c", t->Count("c"));
  // start_routine runs the body up to its first wait before it returns, so the zeros are there
  // without any frame.
  EXPECT_THAT(take_journal(), ElementsAre("a0", "b0", "c0"));
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("a1", "b1", "c1"));
  t->stop_routine("b");
  EXPECT_FALSE(t->routine_running("b"));
  EXPECT_TRUE(t->routine_running("a"));
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("a2", "c2"));
  t->stop_all_routines();
  run_frames(2, kStep);
  EXPECT_THAT(take_journal(), ElementsAre());
  EXPECT_FALSE(t->routine_running("a"));
  EXPECT_EQ(world().scheduler().waiting_routines(), 0u);
}

TEST_F(Schedule, RoutineThatStopsItselfEndsAtItsNextWait) {
  auto t = ticker();
  Ticker* raw = t.get();
  // The owner is a parameter and not a capture. A parameter is copied into the coroutine, while a
  // capture stays in the lambda object, which the routine could outlive.
  auto self_stopping = [](Ticker* owner) -> Routine {
    note("before");
    // The running body is not cut off here: "after" is still noted. It ends at the co_await, and
    // the three frames below show that it never resumes.
    owner->stop_routine("s");
    note("after");
    co_await next_frame();
    note("never");
  };
  t->start_routine("s", self_stopping(raw));
  run_frames(3, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("before", "after"));
  EXPECT_EQ(world().scheduler().waiting_routines(), 0u);
}

TEST_F(Schedule, NextFrameFromUpdateResumesInTheNextFrame) {
  // Started in an update: next_frame means the next frame, not later in this one.
  auto t = ticker();
  auto p = probed("P");
  auto stamped = []() -> Routine {
    note("begin@" + std::to_string(time::frame_count()));
    co_await next_frame();
    note("resume@" + std::to_string(time::frame_count()));
  };
  Probe::hook() = [&](Probe&, std::string_view what) {
    // The frame test makes this a single start, in the update of the second frame. Without it each
    // update would start the routine anew.
    if (what == "update" && time::frame_count() == 1) t->start_routine("stamped", stamped());
  };
  run_frames(4, kStep);
  std::vector<std::string> marks;
  // Only the routine's own notes contain '@', so this leaves out the callbacks of P.
  for (const auto& e : take_journal())
    if (e.find('@') != std::string::npos) marks.push_back(e);
  EXPECT_THAT(marks, ElementsAre("begin@1", "resume@2"));
}

TEST_F(Schedule, RoutineStartedByARoutineOrCallRunsToItsFirstWait) {
  auto t = ticker();
  auto outer = [](Ticker* owner) -> Routine {
    co_await next_frame();
    // The inner routine runs to its first wait inside this call, so "i0" comes before "outer".
    // Although it starts while routines are being resumed, it is not resumed again until the next
    // frame.
    owner->start_routine("inner", owner->Count("i"));
    note("outer");
  };
  t->start_routine("outer", outer(t.get()));
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("i0", "outer"));
  run_frames(1, kStep);
  EXPECT_THAT(take_journal(), ElementsAre("i1"));
}

TEST_F(Schedule, UntilPredicateThatStopsItsRoutineIsSafe) {
  auto t = ticker();
  Ticker* raw = t.get();
  bool resumed = false;
  // The predicate stops the routine whose wait is being tested and then returns true. The stop
  // wins: the routine is not resumed, and nothing is left waiting.
  t->start_routine("u", wait_then(until([raw] {
                                    raw->stop_all_routines();
                                    return true;
                                  }),
                                  &resumed));
  run_frames(3, kStep);
  EXPECT_FALSE(resumed);
  EXPECT_FALSE(t->routine_running("u"));
  EXPECT_EQ(world().scheduler().waiting_routines(), 0u);
}

TEST_F(Schedule, DestroyedComponentLosesItsCallsAndRoutines) {
  auto t = ticker();
  t->invoke_repeating("Ping", 0, 0.02f);
  t->start_routine("CountA");
  destroy(t->object_ref());
  // The object goes at the end of this frame, so Ping may still run in it. The count is therefore
  // read afterwards and must not change from then on.
  run_frames(1, kStep);
  EXPECT_EQ(world().scheduler().pending_invokes(), 0u);
  EXPECT_EQ(world().scheduler().waiting_routines(), 0u);
  const int pings = t->pings;
  run_frames(3, kStep);
  EXPECT_EQ(t->pings, pings);
}

}  // namespace
}  // namespace mf::test
