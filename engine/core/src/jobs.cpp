#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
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
  void Push(uint64_t serial, std::function<void()> fn) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(fn));
      ++pending_[serial];
    }
    cv_.notify_one();
  }
  // Called by a job once its work has run.
  void Finished(uint64_t serial) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = pending_.find(serial);
      if (it != pending_.end() && --it->second <= 0) pending_.erase(it);
    }
    idle_.notify_all();
  }
  bool WaitFor(uint64_t serial, double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !pending_.count(serial); });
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
  std::condition_variable cv_, idle_;
  std::deque<std::function<void()>> jobs_;
  std::unordered_map<uint64_t, int> pending_;  // jobs queued or running, by the asking engine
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
  ThePool().Push(serial, [state, serial, work = std::move(work), then = std::move(then)]() mutable {
    try {
      work();
    } catch (const std::exception& ex) {
      Log::Error("Background job failed: {}", ex.what());
    } catch (...) {
      Log::Error("Background job failed");
    }
    ThePool().Finished(serial);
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

bool WaitForBackgroundWork(uint64_t serial, double seconds) { return ThePool().WaitFor(serial, seconds); }

}  // namespace engine
