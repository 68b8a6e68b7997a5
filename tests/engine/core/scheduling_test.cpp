/*
 * Drives the engine a set number of frames at a time and checks when scheduled work runs: delayed
 * calls, coroutines, main-thread posts, background jobs, fixed steps and ordered per-frame
 * callbacks. Test components record what happened in a log or counter, which each test compares
 * with the frame or simulated time it expects. Most tests own a TestWorld with a chosen frame
 * length, so simulated time moves only through Frames(). The call and order logs are shared
 * between components, so they are cleared before the stretch being checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "recorder.h"
#include "test_world.h"

using namespace engine;
using namespace engine::test;

namespace {

// Adds the result of an exact string comparison as 0 or 1, so "A:Tick" never counts calls logged
// for B.
int CountOf(const std::string& call) {
  int n = 0;
  for (auto& c : Calls()) n += c == call;
  return n;
}

TEST(Scheduling, DelayedCallsOnceRepeatingAndCancelled) {
  RegisterTestTypes();
  TestWorld w({.frameDt = 0.1});
  Calls().clear();
  auto* a = Object::Create("A")->AddComponent<Recorder>();
  auto* b = Object::Create("B")->AddComponent<Recorder>();
  // Frames land on multiples of 0.1 s, so a delay of 0.25 s is not due at 0.2 and fires at 0.3.
  a->Invoke("Tick", 0.25f);
  // Repeats are due at 0, 0.3, 0.6 and 0.9, counted from the schedule and not from the late first
  // call at 0.1; otherwise the second call would come at 0.4.
  b->InvokeRepeating("Tick", 0.0f, 0.3f);
  EXPECT_TRUE(a->IsInvoking("Tick"));
  w.Frames(2);  // t = 0.2
  EXPECT_EQ(CountOf("A:Tick"), 0);
  w.Frames(1);  // t = 0.3
  EXPECT_EQ(CountOf("A:Tick"), 1);
  EXPECT_FALSE(a->IsInvoking("Tick"));
  // B fired at 0.1 (its first frame) and at 0.3.
  EXPECT_EQ(CountOf("B:Tick"), 2);
  w.Frames(7);  // t = 1.0: fired at 0.1, 0.3, 0.6, 0.9
  EXPECT_EQ(CountOf("B:Tick"), 4);
  b->CancelInvoke("Tick");
  w.Frames(10);
  EXPECT_EQ(CountOf("B:Tick"), 4);
  // Deactivation does not cancel; destruction does.
  a->Invoke("Tick", 0.15f);
  // The call is still pending here, and the second of the next two frames passes its 0.15 s, so it
  // fires on an inactive object.
  a->gameObject()->SetActive(false);
  w.Frames(2);
  EXPECT_EQ(CountOf("A:Tick"), 2);
  a->gameObject()->SetActive(true);
  a->Invoke("Tick", 0.5f);
  Object::Destroy(a->gameObject());
  w.Frames(3);
  EXPECT_EQ(CountOf("A:Tick"), 2);
}

// Logs each resume point with the frame count, so a test can tell which frame satisfied each kind
// of wait.
class RoutineUser : public Component {
  ENGINE_COMPONENT(RoutineUser)
 public:
  std::vector<std::string> log;
  bool flag = false;
  Routine Child() {
    log.push_back("child-start");
    co_await NextFrame();
    log.push_back("child-end");
  }
  Routine Main() {
    log.push_back("start@" + std::to_string(Time::frameCount()));
    co_await NextFrame();
    log.push_back("next@" + std::to_string(Time::frameCount()));
    co_await WaitForSeconds(0.5f);
    log.push_back("secs@" + std::to_string(Time::frameCount()));
    co_await WaitUntil([this] { return flag; });
    log.push_back("until@" + std::to_string(Time::frameCount()));
    // The child starts in the same frame as the line before it, and the parent resumes in the
    // frame the child ends.
    co_await Child();
    log.push_back("after-child@" + std::to_string(Time::frameCount()));
    co_await WaitForFixedUpdate();
    log.push_back("fixed");
    co_await WaitForSecondsRealtime(1.0f);
    log.push_back("realtime@" + std::to_string(Time::frameCount()));
  }
};

TEST(Scheduling, RoutinesResumeOnTheirWaits) {
  TypeRegistry::Register<RoutineUser>();
  TestWorld w({.frameDt = 0.1});
  auto* r = Object::Create("R")->AddComponent<RoutineUser>();
  w.Frames(1);  // frame 1
  r->StartCoroutine(r->Main());
  // StartCoroutine runs the body up to its first wait before returning, so the entry exists
  // without another frame.
  EXPECT_EQ(r->log, (std::vector<std::string>{"start@1"}));
  w.Frames(1);
  EXPECT_EQ(r->log.back(), "next@2");
  w.Frames(5);  // 0.5 s later
  // The wait began in frame 2 at 0.2 s; adding 0.5 s gives 0.7 s, which is frame 7.
  EXPECT_EQ(r->log.back(), "secs@7");
  w.Frames(3);
  EXPECT_EQ(r->log.back(), "secs@7");
  // The condition is checked again in the next frame, frame 11, which passes the wait and goes
  // straight into the child.
  r->flag = true;
  w.Frames(1);
  EXPECT_EQ(r->log.back(), "child-start");
  w.Frames(1);
  EXPECT_EQ(r->log[r->log.size() - 2], "child-end");
  EXPECT_EQ(r->log.back(), "after-child@12");
  w.Frames(1);
  EXPECT_EQ(r->log.back(), "fixed");
  w.Frames(10);  // the fixed clock advances 0.1 s a frame
  // The realtime wait starts in frame 13 and ends ten 0.1 s frames later, so it follows the test's
  // clock and not the wall clock.
  EXPECT_EQ(r->log.back(), "realtime@23");
  EXPECT_EQ(w.engine().world().routineCount(), 0u);
}

TEST(Scheduling, RoutinesStopWhenTheObjectIsDeactivatedOrDestroyed) {
  TypeRegistry::Register<RoutineUser>();
  TestWorld w;
  auto* r = Object::Create("R")->AddComponent<RoutineUser>();
  r->StartCoroutine(r->Main());
  r->gameObject()->SetActive(false);
  // Deactivation must drop the routine at once, before any frame runs.
  EXPECT_EQ(w.engine().world().routineCount(), 0u);
  r->gameObject()->SetActive(true);
  // Reactivating does not bring the old routine back, so a new one is started for the destruction
  // case.
  r->StartCoroutine(r->Main());
  Object::Destroy(r->gameObject());
  w.Frames(2);
  EXPECT_EQ(w.engine().world().routineCount(), 0u);
}

TEST(Scheduling, MainThreadQueueUnderSeveralPostingThreads) {
  TestWorld w;
  constexpr int kThreads = 8, kEach = 500;
  std::vector<int> seen;  // touched on the main thread only
  std::vector<std::thread> threads;
  std::atomic<int> offMain{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // t and i are captured by value because the posted call runs after this loop and its thread
      // have ended.
      for (int i = 0; i < kEach; ++i)
        Engine::PostToMainThread([&, t, i] {
          if (!Engine::IsMainThread()) offMain++;
          // Packs thread and sequence into one number: thread 3, post 7 gives 1507, which the
          // check below splits back into 3 and 7.
          seen.push_back(t * kEach + i);
        });
    });
  for (auto& th : threads) th.join();
  EXPECT_TRUE(seen.empty()) << "nothing runs before the loop drains the queue";
  w.Frames(1);
  // One frame must drain all 4000 posts.
  ASSERT_EQ(seen.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(offMain.load(), 0);
  // Per thread, posts arrive in the order they were made.
  std::vector<int> last(kThreads, -1);
  // Order between threads is left open. Starting from -1 lets post 0 pass, and the strict
  // comparison also rejects duplicates.
  for (int v : seen) {
    int t = v / kEach, i = v % kEach;
    EXPECT_GT(i, last[t]);
    last[t] = i;
  }
}

TEST(Scheduling, BackgroundJobFinishesOnTheMainThread) {
  TypeRegistry::Register<RoutineUser>();
  TestWorld w;
  std::atomic<bool> release{false};
  bool thenRan = false;
  bool thenOnMain = false;
  JobHandle job = RunInBackground(
      [&] {
        while (!release) std::this_thread::yield();
      },
      [&] {
        thenRan = true;
        thenOnMain = Engine::IsMainThread();
      });
  auto* r = Object::Create("R")->AddComponent<RoutineUser>();
  // The handle and pointer are parameters, so the coroutine frame keeps its own copies across the
  // wait.
  struct Waiter {
    static Routine Wait(JobHandle j, bool* done) {
      co_await WaitForJob(j);
      *done = true;
    }
  };
  bool done = false;
  r->StartCoroutine(Waiter::Wait(job, &done));
  // The job is still spinning on release, so the waiter must stay suspended through these frames.
  w.Frames(3);
  EXPECT_FALSE(done);
  release = true;
  // The short sleeps give the worker real time to finish, and the limit of 200 keeps a lost
  // completion from hanging the test.
  for (int i = 0; i < 200 && !done; ++i) {
    w.Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(done);
  EXPECT_TRUE(thenRan);
  EXPECT_TRUE(thenOnMain);
}

// Counts fixed steps through a pointer that must be set before the first frame, since FixedUpdate
// dereferences it unchecked.
class Counter : public Component {
  ENGINE_COMPONENT(Counter)
 public:
  int* n = nullptr;
  void FixedUpdate() override { ++*n; }
};

TEST(Scheduling, FixedStepsFollowTheAccumulatorWithTheCap) {
  struct Row {
    double frameDt;
    int frames;
    int expectedSteps;
    const char* why;
  };
  // A step is 0.02 s. At 60 fps the first frame holds only 0.0167 s and runs none; the second
  // reaches 0.0333 s, runs one and carries 0.0133 s over.
  const Row rows[] = {
      {0.02, 10, 10, "one step per 50 Hz frame"},
      {1.0 / 60.0, 60, 50, "60 fps: 50 steps a second"},
      {0.1, 3, 15, "slow frames: five steps each"},
      {1.0, 1, 16, "a one-second frame is capped at 16 steps"},
  };
  for (const Row& r : rows) {
    // A new world for each row keeps leftover time from one row out of the next.
    TestWorld w({.frameDt = r.frameDt});
    int steps = 0;
    TypeRegistry::Register<Counter>();
    Object::Create("C")->AddComponent<Counter>()->n = &steps;
    w.Frames(r.frames);
    EXPECT_EQ(steps, r.expectedSteps) << r.why;
  }
}


// Types with a declared update order: readers first, followers last, the rest in enable order.
std::vector<std::string>& OrderLog() {
  static std::vector<std::string> log;
  return log;
}
// Each N makes a separate base class, yet all of them write to the one log, so calls from
// different types can be compared in order.
template <int N>
class Ordered : public Component {
 public:
  void Start() override { OrderLog().push_back(gameObject()->name() + ":Start"); }
  void Update() override { OrderLog().push_back(gameObject()->name()); }
  void LateUpdate() override { OrderLog().push_back(gameObject()->name() + ":Late"); }
};
class Reader : public Ordered<0> {
  ENGINE_COMPONENT(Reader)
 public:
  static void Reflect(TypeBuilder<Reader>& t) { t.Order(-100); }
};
class Plain : public Ordered<1> {
  ENGINE_COMPONENT(Plain)
};
class Follower : public Ordered<2> {
  ENGINE_COMPONENT(Follower)
 public:
  static void Reflect(TypeBuilder<Follower>& t) { t.Order(50); }
};

TEST(Scheduling, PerFrameCallsFollowTheTypeOrderThenTheEnableOrder) {
  TypeRegistry::Register<Reader>();
  TypeRegistry::Register<Plain>();
  TypeRegistry::Register<Follower>();
  TestWorld w;
  EXPECT_EQ(TypeRegistry::Get<Plain>().updateOrder, 0) << "the default order";
  // The spawn order F, P1, R, P2 differs from the expected order, so enable order alone cannot
  // pass.
  w.Spawn(R"({"name": "F", "components": [{"type": "Follower"}]})");
  w.Spawn(R"({"name": "P1", "components": [{"type": "Plain"}]})");
  w.Spawn(R"({"name": "R", "components": [{"type": "Reader"}]})");
  w.Spawn(R"({"name": "P2", "components": [{"type": "Plain"}]})");
  OrderLog().clear();
  w.Frames(1);
  EXPECT_EQ(OrderLog(), (std::vector<std::string>{"R:Start", "P1:Start", "P2:Start", "F:Start", "R", "P1", "P2", "F",
                                                  "R:Late", "P1:Late", "P2:Late", "F:Late"}));
  // Re-enabled components go to the end of their own order, not of the whole list.
  Object* p1 = Object::Find("P1");
  Object* r = Object::Find("R");
  p1->SetActive(false);
  r->SetActive(false);
  w.Frames(1);
  p1->SetActive(true);
  r->SetActive(true);
  // Drops what P2 and F logged while the other two were inactive.
  OrderLog().clear();
  w.Frames(1);
  // R leads again through its order of -100 although it was enabled last, while P1 now follows P2.
  // Start does not run a second time.
  EXPECT_EQ(OrderLog(),
            (std::vector<std::string>{"R", "P2", "P1", "F", "R:Late", "P2:Late", "P1:Late", "F:Late"}));
}

// An engine destroyed while its background work runs waits for that work (it may be reading the
// engine's content), so nothing of it, and no static at exit, goes while a worker is inside it.
// Work started by another engine is not waited for.
TEST(Scheduling, AnEngineGoesOnlyOnceItsBackgroundWorkHasRun) {
  std::atomic<bool> finished{false}, release{false};
  // Declared outside the block because the serial is still needed once the outer engine is gone.
  uint64_t outerSerial = 0;
  {
    TestWorld outer;
    outerSerial = outer.engine().serial();
    RunInBackground([&] {
      while (!release) std::this_thread::yield();
    });
    {
      TestWorld inner;
      RunInBackground([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
      });
    }  // waits for the inner job only: the outer one is still held
    // The inner destructor must have blocked for its 50 ms job. Had it waited for the outer job
    // too, it would hang, as release is set only further down.
    EXPECT_TRUE(finished.load());
    EXPECT_FALSE(WaitForBackgroundWork(outerSerial, 0.01));
    // Must come before the block closes, or the outer engine would wait for a job that never ends.
    release = true;
  }
  EXPECT_TRUE(WaitForBackgroundWork(outerSerial, 0.01));
}
}  // namespace
