// A thread of its own for a simulated SDK: tasks run at a time of the engine clock, in the order
// of their due time (ties in the order scheduled). Phone SDKs raise their events on such threads;
// the simulated ones do the same, so whoever listens must hand work to the main thread itself.
//
// The engine clock may be fixed (reproducible runs advance it once per frame), so the thread
// re-checks its queue when kicked and at a short real-time interval. Sync() lets the loop (and
// tests) wait until every task due by the current clock has run, which makes the frame in
// which an event reaches the main-thread queue independent of thread scheduling.
//
// The thread is bound to the engine that was current when it was made (Engine::BindThread):
// what its tasks ask of "the current engine" (the platform, the main-thread queue) is that
// engine's, whichever engine is newest by then. It must be gone before that engine is, as the
// platform's SDKs are.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {
class Engine;
}

namespace engine::platform {

class SdkThread {
 public:
  explicit SdkThread(std::string name);
  ~SdkThread();  // drops the tasks not yet due and joins
  SdkThread(const SdkThread&) = delete;
  SdkThread& operator=(const SdkThread&) = delete;

  // Runs `fn` on this thread once `delaySeconds` of engine-clock time have passed (<= 0: soon).
  void Schedule(double delaySeconds, std::function<void()> fn);
  // The clock moved: look at the queue again.
  void Kick();
  // Blocks until every task due at the current clock time has run (tasks they schedule for
  // "now" included). A no-op on this thread itself.
  void Sync();
  bool OnThisThread() const { return std::this_thread::get_id() == thread_.get_id(); }
  const std::string& name() const { return name_; }
  size_t pendingCount() const;

 private:
  struct Task {
    int64_t due;
    uint64_t seq;
    std::function<void()> fn;
  };
  void Loop();
  bool HasDueLocked(int64_t now) const;

  std::string name_;
  Engine* engine_ = nullptr;  // the engine bound to the thread
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::vector<Task> tasks_;
  uint64_t nextSeq_ = 0;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace engine::platform
