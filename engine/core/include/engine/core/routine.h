// Routines: C++20 coroutines owned by a component and resumed by the loop.
//
//   Routine Blink() {
//     for (;;) { co_await WaitForSeconds(0.5f); Toggle(); }
//   }
//   StartCoroutine(Blink());
//
// A routine runs at once up to its first wait. Waits: NextFrame (resumes in the next frame's
// update phase), WaitForSeconds (scaled game time), WaitForSecondsRealtime (the engine clock),
// WaitUntil / WaitWhile (checked once per frame), WaitForFixedUpdate (after the next physics
// step), WaitForJob (a background job finished), and another Routine (runs it to the end).
// Routines stop when their object is deactivated or destroyed; everything resumes on the
// main thread. Capture by value: a routine outlives the statement that started it.
//
// g++ 12: a lambda temporary written inside the co_await expression
// (`co_await WaitUntil([p] {...})` with an owning capture such as a shared_ptr) can have its
// captures destroyed twice. Build the awaiter in its own statement first:
//   auto wait = WaitUntil([p] { return p->done; });
//   co_await wait;
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "engine/core/coroutine.h"

namespace engine {

using RoutineId = uint32_t;

// A unit of work run on a worker thread; `done` flips (and is notified: done.wait(false) blocks
// until then) when it has finished.
struct JobState {
  std::atomic<bool> done{false};
};
using JobHandle = std::shared_ptr<JobState>;

// Runs `work` on the engine's worker threads. `then`, when given, runs on the main thread after.
JobHandle RunInBackground(std::function<void()> work, std::function<void()> then = {});
// Waits until the work of every job the engine with `serial` started has run (their `then` are
// not waited for), at most `seconds`; false when some is still running. An engine does this as it
// is destroyed, so no worker is still inside its data, or inside the process's statics at exit.
bool WaitForBackgroundWork(uint64_t serial, double seconds);

struct RoutineWait {
  enum class Kind : uint8_t { None, NextFrame, Seconds, Realtime, Until, While, FixedStep, Job, Child };
  Kind kind = Kind::None;
  double until = 0;  // game time or clock seconds
  std::function<bool()> condition;
  JobHandle job;
};

class Routine {
 public:
  struct promise_type {
    RoutineWait wait;
    std::coroutine_handle<promise_type> child;  // a nested routine being awaited
    std::exception_ptr error;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = o.h_;
      o.h_ = {};
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  Handle release() {
    Handle h = h_;
    h_ = {};
    return h;
  }
  bool valid() const { return static_cast<bool>(h_); }

  // co_await on a Routine runs it as a child until it finishes.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  void await_suspend(Handle parent) noexcept {
    parent.promise().child = release();
    parent.promise().wait.kind = RoutineWait::Kind::Child;
  }
  void await_resume() const noexcept {}

 private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

namespace detail {
double RoutineGameTime();
double RoutineClockTime();
struct WaitAwaiter {
  RoutineWait wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept { h.promise().wait = std::move(wait); }
  void await_resume() const noexcept {}
};
}  // namespace detail

inline detail::WaitAwaiter NextFrame() { return {{RoutineWait::Kind::NextFrame, 0, {}, {}}}; }
inline detail::WaitAwaiter WaitForSeconds(float s) {
  return {{RoutineWait::Kind::Seconds, detail::RoutineGameTime() + s, {}, {}}};
}
inline detail::WaitAwaiter WaitForSecondsRealtime(float s) {
  return {{RoutineWait::Kind::Realtime, detail::RoutineClockTime() + s, {}, {}}};
}
inline detail::WaitAwaiter WaitUntil(std::function<bool()> c) {
  return {{RoutineWait::Kind::Until, 0, std::move(c), {}}};
}
inline detail::WaitAwaiter WaitWhile(std::function<bool()> c) {
  return {{RoutineWait::Kind::While, 0, std::move(c), {}}};
}
inline detail::WaitAwaiter WaitForFixedUpdate() { return {{RoutineWait::Kind::FixedStep, 0, {}, {}}}; }
inline detail::WaitAwaiter WaitForJob(JobHandle job) { return {{RoutineWait::Kind::Job, 0, {}, std::move(job)}}; }

}  // namespace engine
