// Tween and sequence timing driven by Tweens::Update directly (plain values, no engine objects).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "test_log.h"

namespace {

using engine::Ease;
using engine::LoopType;
using engine::Sequence;
using engine::Tween;
using engine::Tweens;

// The tween state is static and shared by all tests in the process, so the fixture clears it on
// both sides of each test.
class Timeline : public ::testing::Test {
 protected:
  void SetUp() override {
    Tweens::KillAll();
    // Puts the capacity back, since one of the tests shrinks it and makes it grow.
    Tweens::SetCapacity(200, 50);
  }
  void TearDown() override { Tweens::KillAll(); }

  // A linear float tween on `v` from its current value to `to`.
  static Tween Float(float& v, float to, float duration) {
    // Both lambdas hold v by reference, so the float has to outlive the updates of its tween. The
    // linear ease makes expected values plain proportions of the time.
    return Tween::To([&v] { return v; }, [&v](float x) { v = x; }, to, duration).SetEase(Ease::Linear);
  }
  static void Step(float dt, int times = 1) {
    // The same step is passed as scaled and unscaled time, so tweens of both kinds advance alike.
    for (int i = 0; i < times; ++i) Tweens::Update(dt, dt);
  }
};

TEST_F(Timeline, LoopsDelaysAndRelative) {
  struct Row {
    const char* why;
    float start, to, duration, delay;
    int loops;
    LoopType type;
    bool relative;
    float dt;
    std::vector<float> expected;  // value after each update
  };
  // In the delay row, two updates of 0.375 reach 0.75, which is 0.25 past the delay of 0.5, so the
  // value is 2.5 and not 0 or 3.75. In the restart row, the end of the first loop already reads as
  // the start of the second, so 0 appears where 10 might be expected; the last loop has no
  // successor and stays at 10. Repeated values at the end of a row check that nothing moves after
  // completion.
  const Row rows[] = {
      {"plain", 0, 10, 1, 0, 1, LoopType::Restart, false, 0.25f, {2.5f, 5, 7.5f, 10, 10}},
      {"delay; the rest of the frame carries into the tween", 0, 10, 1, 0.5f, 1, LoopType::Restart, false, 0.375f,
       {0, 2.5f, 6.25f, 10}},
      {"restart loops jump back to the start", 0, 10, 1, 0, 2, LoopType::Restart, false, 0.5f, {5, 0, 5, 10, 10}},
      {"yoyo plays every second loop backwards", 0, 10, 1, 0, 3, LoopType::Yoyo, false, 0.5f, {5, 10, 5, 0, 5, 10}},
      {"incremental adds the change each loop", 0, 10, 1, 0, 2, LoopType::Incremental, false, 0.5f, {5, 10, 15, 20}},
      {"relative end is start + to", 3, 10, 1, 0, 1, LoopType::Restart, true, 0.5f, {8, 13, 13}},
      {"zero duration ends on the first update", 4, 10, 0, 0, 1, LoopType::Restart, false, 0.25f, {10, 10}},
      {"a big step finishes every loop at once", 0, 10, 1, 0, 3, LoopType::Yoyo, false, 5.0f, {10}},
  };
  for (const Row& r : rows) {
    float v = r.start;
    int completes = 0;
    Tween t = Float(v, r.to, r.duration)
                  .SetDelay(r.delay)
                  .SetLoops(r.loops, r.type)
                  .SetRelative(r.relative)
                  .OnComplete([&] { ++completes; });
    for (size_t i = 0; i < r.expected.size(); ++i) {
      Step(r.dt);
      EXPECT_NEAR(v, r.expected[i], 1e-4f) << r.why << ", update " << i + 1;
    }
    // Some rows step on past the end, so this also shows that completion is not reported twice.
    EXPECT_EQ(completes, 1) << r.why;
    EXPECT_FALSE(t.IsActive()) << r.why << ": killed after completing";
  }
}

TEST_F(Timeline, DefaultEaseIsOutQuadAndInfiniteLoopsNeverComplete) {
  float v = 0;
  // No ease is set here. OutQuad at half time gives 1 - 0.5^2 = 0.75, hence 7.5 below, where a
  // linear tween would give 5.
  Tween t = Tween::To([&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f);
  Step(0.5f);
  EXPECT_FLOAT_EQ(v, 7.5f);
  t.Kill();

  float w = 0;
  bool done = false;
  Tween forever = Float(w, 1, 0.5f).SetLoops(-1, LoopType::Yoyo).OnComplete([&] { done = true; });
  // With endless loops there is no total length, and -1 stands for that.
  EXPECT_EQ(forever.Duration(), -1.0f);
  // 1000 steps of 0.125 make 125 seconds, or 250 loops of 0.5. The step is exact in binary, so no
  // drift can move a loop boundary.
  Step(0.125f, 1000);
  EXPECT_TRUE(forever.IsPlaying());
  EXPECT_FALSE(done);
  EXPECT_EQ(forever.CompletedLoops(), 250);
  EXPECT_NEAR(w, 0.0f, 1e-4f) << "an even number of yoyo halves ends at the start";
}

TEST_F(Timeline, CallbackOrder) {
  std::vector<std::string> log;
  float v = 0;
  Float(v, 1, 1)
      .SetLoops(2)
      .OnStart([&] { log.push_back("start"); })
      .OnUpdate([&] { log.push_back("update"); })
      .OnStepComplete([&] { log.push_back("step"); })
      .OnComplete([&] { log.push_back("complete"); });
  // The updates reach 0.75, 1.5 and 2.25. The first logs start and update, the second crosses the
  // end of loop one and logs update then step, and the third ends loop two with update, step and
  // complete. The fourth finds the tween gone and adds nothing.
  Step(0.75f, 4);
  const std::vector<std::string> expected = {"start", "update", "update", "step", "update", "step", "complete"};
  EXPECT_EQ(log, expected);
}

TEST_F(Timeline, ScaledAndUnscaledTime) {
  float scaled = 0, unscaled = 0;
  Float(scaled, 1, 1);
  Float(unscaled, 1, 1).SetUpdate(true);
  Tweens::Update(0.0f, 0.5f);  // time scale 0: only the unscaled tween moves
  EXPECT_EQ(scaled, 0.0f);
  EXPECT_FLOAT_EQ(unscaled, 0.5f);
  // The reverse case: unscaled time stands still, so only the scaled tween moves.
  Tweens::Update(0.25f, 0.0f);
  EXPECT_FLOAT_EQ(scaled, 0.25f);
  EXPECT_FLOAT_EQ(unscaled, 0.5f);
}

TEST_F(Timeline, ControlAndStaleHandles) {
  float v = 0;
  int completes = 0;
  Tween t = Float(v, 10, 1).OnComplete([&] { ++completes; });
  Step(0.25f);
  t.Pause();
  // These four updates would finish the tween if the pause were ignored.
  Step(0.25f, 4);
  EXPECT_FLOAT_EQ(v, 2.5f) << "paused";
  EXPECT_FALSE(t.IsPlaying());
  t.Play();
  Step(0.25f);
  EXPECT_FLOAT_EQ(v, 5.0f);
  // Paused time does not count: two running steps of 0.25 make 0.5.
  EXPECT_FLOAT_EQ(t.Elapsed(), 0.5f);

  t.Kill();  // quiet: the value stays, no completion
  Step(0.25f);
  EXPECT_FLOAT_EQ(v, 5.0f);
  EXPECT_EQ(completes, 0);
  EXPECT_FALSE(t.IsActive());

  // The freed slot is reused by the next tween; the old handle must not reach it.
  float w = 0;
  Tween next = Float(w, 1, 1);
  EXPECT_EQ(next.index(), t.index());
  // A handle is a slot index plus a generation. Reuse keeps the index and changes the generation,
  // which is how an old handle is told apart from the new owner of the slot.
  EXPECT_NE(next.generation(), t.generation());
  t.Kill(true);
  t.Complete();
  t.Pause();
  // Setters on a stale handle must be harmless and still chain. If the delay of 5 reached the new
  // tween, w would still be 0 after the next step.
  t.SetDelay(5).SetEase(Ease::InBack).OnComplete([&] { completes += 100; });
  EXPECT_TRUE(next.IsActive());
  Step(0.5f);
  EXPECT_FLOAT_EQ(w, 0.5f) << "the stale handle changed nothing";

  // Kill(true) and Complete() jump to the end with the completion call.
  float a = 0, b = 0;
  int ends = 0;
  Tween ta = Float(a, 3, 1).OnComplete([&] { ++ends; });
  // An endless tween has no last loop to wait for, yet Complete() still has to put it at its end
  // value and report completion once.
  Tween tb = Float(b, 4, 1).SetLoops(-1).OnComplete([&] { ++ends; });
  ta.Kill(true);
  tb.Complete();
  EXPECT_EQ(a, 3.0f);
  EXPECT_EQ(b, 4.0f);
  EXPECT_EQ(ends, 2);
  EXPECT_FALSE(ta.IsActive());
  EXPECT_FALSE(tb.IsActive());

  // A handle that was never bound to a tween accepts calls and answers with neutral values.
  Tween empty;
  EXPECT_FALSE(empty.IsActive());
  empty.Kill();
  EXPECT_EQ(empty.Duration(), 0.0f);
}

TEST_F(Timeline, KillByTargetId) {
  int idA = 0, idB = 0;  // any address serves as an id
  float a = 0, b = 0, c = 0;
  bool aDone = false;
  Float(a, 1, 1).SetTarget(&idA).OnComplete([&] { aDone = true; });
  Float(c, 1, 1).SetTarget(&idA);
  Float(b, 1, 1).SetTarget(&idB);
  Sequence s = Tween::Sequence();
  // The target is set on the sequence, not on the child. The child also shares c with the tween on
  // idA, and after that one is killed the sequence alone decides the value of c.
  s.Append(Float(c, 5, 1)).SetTarget(&idB);
  Step(0.5f);
  EXPECT_TRUE(Tweens::IsTweening(&idA));
  EXPECT_EQ(Tweens::Kill(&idA), 2);
  EXPECT_FALSE(Tweens::IsTweening(&idA));
  EXPECT_FALSE(aDone) << "a quiet kill";
  // The two are the tween on b and the sequence. The child is not counted separately, although it
  // goes away with its sequence.
  EXPECT_EQ(Tweens::Kill(&idB, /*complete=*/true), 2);
  EXPECT_EQ(b, 1.0f);
  EXPECT_EQ(c, 5.0f) << "the sequence jumped to its end";
  EXPECT_EQ(Tweens::Kill(nullptr), 0);
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(Timeline, CapacityGrowsWithAWarning) {
  // The expected warnings are announced before the code that raises them runs.
  engine::test::ExpectLog("Tweens: more than 2 tweens alive; capacity raised to 4");
  engine::test::ExpectLog("Tweens: more than 4 tweens alive; capacity raised to 8");
  engine::test::ExpectLog("Tweens: more than 1 sequences alive; capacity raised to 2");
  Tweens::SetCapacity(2, 1);
  int warnings = engine::Log::Count(engine::LogType::Warning);
  // Sized once up front, because the tweens keep references to the elements and a growing vector
  // would move them.
  std::vector<float> v(5, 0.0f);
  // The third tween doubles the capacity from 2 to 4 and the fifth from 4 to 8, so five tweens
  // raise two warnings.
  for (int i = 0; i < 5; ++i) Float(v[i], 1, 1);
  EXPECT_EQ(Tweens::tweenCapacity(), 8) << "2 -> 4 -> 8";
  EXPECT_EQ(engine::Log::Count(engine::LogType::Warning) - warnings, 2);
  Tween::Sequence();
  Tween::Sequence();
  EXPECT_EQ(Tweens::sequenceCapacity(), 2);
  EXPECT_EQ(engine::Log::Count(engine::LogType::Warning) - warnings, 3);
  Step(1.0f);
  for (float x : v) EXPECT_EQ(x, 1.0f) << "every tween past the capacity still ran";
}

// ---------------------------------------------------------------------------------------------
// Sequences

TEST_F(Timeline, SequenceAppendChainsStartValues) {
  float v = 0;
  Sequence s = Tween::Sequence();
  // Both tweens are built while v is 0. The start value is read when a child begins, not when it
  // is built, so the second one runs from 10 to 20 and passes 15 halfway.
  s.Append(Float(v, 10, 1)).Append(Float(v, 20, 1));
  EXPECT_EQ(s.Duration(), 2.0f);
  std::vector<float> seen;
  for (int i = 0; i < 4; ++i) {
    Step(0.5f);
    seen.push_back(v);
  }
  EXPECT_EQ(seen, (std::vector<float>{5, 10, 15, 20})) << "the second tween starts from where the first ended";
  EXPECT_FALSE(s.IsActive());

  // One big step runs both in order.
  float w = 0;
  // The relative child must read its start after the first has written 10, giving 10 + 20 = 30
  // even though a single update covers both.
  Tween::Sequence().Append(Float(w, 10, 1)).Append(Float(w, 20, 1).SetRelative());
  Step(10.0f);
  EXPECT_EQ(w, 30.0f);
}

TEST_F(Timeline, SequenceRunsLinearAndChildrenKeepTheirEase) {
  float v = 0;
  Sequence s = Tween::Sequence();
  // Were the sequence eased with OutQuad as well, its time would be bent a second time and v would
  // read 9.375 instead of 7.5.
  s.Append(Tween::To([&] { return v; }, [&](float x) { v = x; }, 10.0f, 1.0f));  // child default OutQuad
  Step(0.5f);
  EXPECT_FLOAT_EQ(v, 7.5f);
  s.Kill();

  float w = 0;
  Sequence eased = Tween::Sequence();
  eased.Append(Float(w, 10, 1));
  // InQuad turns half of the sequence's time into a quarter, and the linear child then gives 2.5.
  eased.SetEase(Ease::InQuad);
  Step(0.5f);
  EXPECT_FLOAT_EQ(w, 2.5f) << "a sequence ease warps its time";
}

TEST_F(Timeline, SequenceLayoutAndCallbackOrder) {
  std::vector<std::string> log;
  double now = 0;
  // The returned callback reads the clock when it fires but keeps its own copy of the label.
  // Cutting the number to four characters leaves two decimals, as in "0.25".
  auto mark = [&](std::string what) { return [&log, &now, what] { log.push_back(std::to_string(now).substr(0, 4) + " " + what); }; };
  float a = 0, b = 0, c = 0;
  Sequence s = Tween::Sequence();
  s.AppendCallback(mark("c0"))
      .Append(Float(a, 1, 1).OnStart(mark("A start")).OnComplete(mark("A end")))    // 0..1
      .Join(Float(b, 1, 0.5f).OnStart(mark("B start")).OnComplete(mark("B end")))   // 0..0.5
      .AppendInterval(0.5f)                                                          // to 1.5
      .AppendCallback(mark("c1.5"))
      .Insert(0.25f, Float(c, 1, 0.5f).SetDelay(0.25f).OnStart(mark("C start")))   // 0.5..1.0
      .InsertCallback(0.75f, mark("c0.75"))
      .PrependInterval(0.5f)                                                         // everything +0.5
      .OnStart(mark("seq start"))
      .OnComplete(mark("seq end"));
  // The appended items take 1 + 0.5 and the prepended pause adds 0.5. The joined and inserted
  // items end inside that span and do not lengthen it.
  EXPECT_EQ(s.Duration(), 2.0f);
  // The prepended pause moves every item by 0.5, so c0 fires at 0.50 and C starts at 0.25 + 0.25 +
  // 0.5 = 1.00. The sequence's own start is reported on the first update, before any item is due.
  // The last two updates go past the end and must log nothing.
  for (int i = 0; i < 10; ++i) {
    now = 0.25 * (i + 1);  // the sequence time reached by this update
    Step(0.25f);
  }
  const std::vector<std::string> expected = {
      "0.25 seq start", "0.50 c0",     "0.50 A start", "0.50 B start",   "1.00 B end", "1.00 C start",
      "1.25 c0.75",     "1.50 A end",  "2.00 c1.5",    "2.00 seq end",
  };
  EXPECT_EQ(log, expected);
}

TEST_F(Timeline, SequenceLoops) {
  struct Row {
    const char* why;
    LoopType type;
    std::vector<float> expected;
  };
  // With restart, the update at time 2 already belongs to the second loop and reads 0. With yoyo
  // it reads 20, the point where the direction turns.
  const Row rows[] = {
      {"restart rewinds the children to their start values", LoopType::Restart, {5, 10, 15, 0, 5, 10, 15, 20}},
      {"yoyo plays the timeline backwards", LoopType::Yoyo, {5, 10, 15, 20, 15, 10, 5, 0}},
  };
  for (const Row& r : rows) {
    float v = 0;
    int calls = 0;
    Sequence s = Tween::Sequence();
    s.Append(Float(v, 10, 1)).Append(Float(v, 20, 1).SetRelative(false));
    // The time 1.25 falls between two updates, so the callback has to fire when it is crossed
    // rather than hit. In the yoyo row the second crossing goes backwards.
    s.InsertCallback(1.25f, [&] { ++calls; });
    s.SetLoops(2, r.type);
    std::vector<float> seen;
    for (size_t i = 0; i < r.expected.size(); ++i) {
      Step(0.5f);
      seen.push_back(v);
    }
    EXPECT_EQ(seen, r.expected) << r.why;
    EXPECT_EQ(calls, 2) << r.why << ": the callback fires in each loop";
    EXPECT_FALSE(s.IsActive()) << r.why;
  }
}

TEST_F(Timeline, NestedSequenceAndBadAdds) {
  engine::test::ExpectLog("Tweens: a sequence that has started cannot take more items; ignored");
  engine::test::ExpectLog("Tweens: only a tween that has not started and belongs to no sequence can be added; ignored");
  float v = 0, w = 0;
  Sequence inner = Tween::Sequence();
  inner.Append(Float(v, 1, 0.5f)).Append(Float(v, 2, 0.5f));
  Sequence outer = Tween::Sequence();
  // The joined tween starts together with the inner sequence at 0.5, and both last 1, so the total
  // is 1.5. At 0.75 each has run for 0.25: v is halfway through its first child and w is a quarter
  // of the way to 4.
  outer.AppendInterval(0.5f).Append(inner).Join(Float(w, 4, 1));
  EXPECT_EQ(outer.Duration(), 1.5f);
  Step(0.75f);
  EXPECT_FLOAT_EQ(v, 0.5f);
  EXPECT_FLOAT_EQ(w, 1.0f);

  int warnings = engine::Log::Count(engine::LogType::Warning);
  float dummy = 0;
  Tween refused = Float(dummy, 1, 1);
  outer.Append(refused);         // started: refused
  // A refused tween stays independent and would run by itself, so it is killed here.
  refused.Kill();
  Sequence other = Tween::Sequence();
  other.Append(inner);           // already in a sequence: refused
  other.Append(other);           // itself: refused
  // One warning comes from the started sequence and two from the items that cannot be added.
  EXPECT_EQ(engine::Log::Count(engine::LogType::Warning) - warnings, 3);
  Step(0.75f);
  EXPECT_FLOAT_EQ(v, 2.0f);
  EXPECT_FLOAT_EQ(w, 4.0f);
  EXPECT_FALSE(outer.IsActive());
  EXPECT_FALSE(inner.IsActive()) << "children die with their sequence";
}

TEST_F(Timeline, CallbacksMayCreateAndKillTweens) {
  float v = 0, w = 0;
  Tween second;
  // The callback stores its new handle in a variable declared outside, so the test can follow a
  // tween that was made during an update.
  Float(v, 1, 0.5f).OnComplete([&] { second = Float(w, 1, 1); });
  Step(0.5f);
  EXPECT_TRUE(second.IsActive());
  EXPECT_EQ(w, 0.0f) << "a tween made in a callback starts on the next update";
  Step(0.5f);
  EXPECT_FLOAT_EQ(w, 0.5f);

  float x = 0;
  Tween victim = Float(x, 1, 1);
  // Here the tween removes all others and itself from within its own update, which the running
  // update loop has to survive.
  Float(w, 2, 1).OnUpdate([&] { victim.Kill(); Tweens::KillAll(); });
  Step(0.25f);
  EXPECT_FALSE(victim.IsActive());
  EXPECT_EQ(Tweens::ActiveCount(), 0);

  // Outside an update too: a completion callback that kills its own tween and makes a new one
  // must not hand the dying tween's slot to the new one while it is still being completed.
  float y = 0, z = 0;
  Tween self, made;
  int updates = 0;
  // The callback captures self by reference. The handle is assigned when this statement ends,
  // before Complete() calls the callback.
  self = Float(y, 1, 1).OnComplete([&] {
    self.Kill();
    made = Float(z, 1, 1).OnUpdate([&] { ++updates; });
  });
  self.Complete();
  EXPECT_EQ(y, 1.0f);
  EXPECT_FALSE(self.IsActive());
  ASSERT_TRUE(made.IsActive());
  // The remaining work of completing the old tween must not spill over into the new one as an
  // extra update.
  EXPECT_EQ(updates, 0);
  Step(0.5f);
  EXPECT_FLOAT_EQ(z, 0.5f);
  EXPECT_EQ(updates, 1);
}

}  // namespace
