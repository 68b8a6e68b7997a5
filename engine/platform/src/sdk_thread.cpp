/*
 * Runs queued tasks one at a time on a thread of its own, earliest due first. Schedule adds a task
 * and wakes the loop, which calls it with the mutex released, so a task may itself schedule more.
 * Sync blocks another thread until whatever was due at the call has run, or the thread is
 * stopping.
 */
#include "engine/platform/sdk_thread.h"

#include <algorithm>
#include <chrono>

#include "engine/core/clock.h"
#include "engine/core/engine.h"

namespace engine::platform {

SdkThread::SdkThread(std::string name) : name_(std::move(name)), engine_(Engine::TryGet()) {
  thread_ = std::thread([this] {
    Engine::BindThread(engine_);
    Loop();
  });
}

// A task already running finishes before the join returns; those still queued are dropped unrun.
SdkThread::~SdkThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  idle_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SdkThread::Schedule(double delaySeconds, std::function<void()> fn) {
  // Rounds to the nearest millisecond: 0.0016 s gives 2.1, cut to 2. Zero or negative delays are
  // due at once.
  int64_t due = Clock::NowMs() + (delaySeconds > 0 ? static_cast<int64_t>(delaySeconds * 1000.0 + 0.5) : 0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stop_) return;
    tasks_.push_back({due, nextSeq_++, std::move(fn)});
  }
  wake_.notify_all();
}

void SdkThread::Kick() { wake_.notify_all(); }

size_t SdkThread::pendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

bool SdkThread::HasDueLocked(int64_t now) const {
  for (const Task& t : tasks_)
    if (t.due <= now) return true;
  return false;
}

void SdkThread::Sync() {
  // A task waiting here would wait for itself, as running_ clears only after it returns.
  if (OnThisThread()) return;
  const int64_t now = Clock::NowMs();
  std::unique_lock<std::mutex> lock(mutex_);
  auto idle = [&] { return stop_ || (!running_ && !HasDueLocked(now)); };
  if (idle()) return;  // the common case each frame: nothing due, no wake-up
  wake_.notify_all();
  idle_.wait(lock, idle);
}

void SdkThread::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    const int64_t now = Clock::NowMs();
    auto next = tasks_.end();
    for (auto it = tasks_.begin(); it != tasks_.end(); ++it)
      if (next == tasks_.end() || it->due < next->due || (it->due == next->due && it->seq < next->seq)) next = it;
    if (next != tasks_.end() && next->due <= now) {
      std::function<void()> fn = std::move(next->fn);
      tasks_.erase(next);
      // Set before unlocking: the task has left the queue, so only this flag keeps Sync waiting
      // for it.
      running_ = true;
      lock.unlock();
      fn();
      fn = nullptr;  // release captures off the lock too
      lock.lock();
      running_ = false;
      continue;
    }
    idle_.notify_all();
    // A fixed clock only moves when the loop advances it; Kick() wakes us then, the timeout
    // covers the system clock.
    auto wait = std::chrono::milliseconds(20);
    // A task due in 7 ms shortens the wait to 7; one due in 50 leaves it at 20.
    if (next != tasks_.end()) wait = std::min(wait, std::chrono::milliseconds(std::max<int64_t>(1, next->due - now)));
    wake_.wait_for(lock, wait);
  }
}

}  // namespace engine::platform
