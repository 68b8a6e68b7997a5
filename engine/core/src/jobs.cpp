#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"

namespace engine {

namespace {
// A small worker pool shared by everything that reads files or waits off the main thread. It
// lives for the whole process; workers sleep when idle.
class Pool {
 public:
  explicit Pool(int n) {
    for (int i = 0; i < n; ++i) std::thread([this] { Work(); }).detach();
  }
  void Push(std::function<void()> fn) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(fn));
    }
    cv_.notify_one();
  }

 private:
  void Work() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return !jobs_.empty(); });
        fn = std::move(jobs_.front());
        jobs_.pop_front();
      }
      fn();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

Pool& ThePool() {
  static Pool* p = new Pool(3);
  return *p;
}
}  // namespace

JobHandle RunInBackground(std::function<void()> work, std::function<void()> then) {
  auto state = std::make_shared<JobState>();
  // `then` goes back to the engine that asked, also when another one is current by then.
  Engine* asker = Engine::TryGet();
  const uint64_t serial = asker ? asker->serial() : 0;
  ThePool().Push([state, serial, work = std::move(work), then = std::move(then)]() mutable {
    try {
      work();
    } catch (const std::exception& ex) {
      Log::Error("Background job failed: {}", ex.what());
    } catch (...) {
      Log::Error("Background job failed");
    }
    if (then) {
      auto finish = [state, then = std::move(then)] {
        state->done = true;
        state->done.notify_all();
        then();
      };
      bool posted = serial ? Engine::PostTo(serial, std::move(finish)) : Engine::PostToMainThread(std::move(finish));
      if (!posted) {
        state->done = true;
        state->done.notify_all();
      }
    } else {
      state->done = true;
      state->done.notify_all();
    }
  });
  return state;
}

}  // namespace engine
