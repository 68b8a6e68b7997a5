/*
 * Supplies wall-clock time that can be shifted by an offset or frozen and advanced by hand. The
 * public calls that read or change the clock go through one shared state under its mutex, and
 * readings are kept in microseconds. The date helpers work only from the time they are given and
 * the local time zone.
 */
#include "engine/core/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

namespace engine {

namespace {
struct ClockState {
  std::mutex mutex;
  bool fixed = false;
  // Read only while `fixed` is true; it already includes the offset that applied when the clock
  // was frozen.
  int64_t fixedNowUs = 0;
  int64_t offsetMs = 0;
  int64_t startUs = 0;
};
ClockState& S() {
  // Created on first use and never freed, so destructors of static objects can still read the
  // clock at exit.
  static ClockState* s = [] {
    auto* st = new ClockState();
    st->startUs = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    return st;
  }();
  return *s;
}
int64_t SystemUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}
// The caller must hold s.mutex; taking it here would lock it twice, since std::mutex is not
// recursive.
int64_t NowUsLocked(ClockState& s) {
  if (s.fixed) return s.fixedNowUs;
  return SystemUs() + s.offsetMs * 1000;
}
}  // namespace

int64_t Clock::NowMs() {
  ClockState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return NowUsLocked(s) / 1000;
}

double Clock::SecondsSinceStart() {
  ClockState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return (NowUsLocked(s) - s.startUs) / 1e6;
}

void Clock::UseFixed(bool fixed) {
  ClockState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Freezes at the current reading, so time does not jump. Calling it again while frozen keeps the
  // advanced time. Going back to live time drops what Advance added.
  if (fixed && !s.fixed) s.fixedNowUs = SystemUs() + s.offsetMs * 1000;
  s.fixed = fixed;
}

bool Clock::IsFixed() {
  ClockState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.fixed;
}

void Clock::Advance(double seconds) {
  ClockState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Adding 0.5 rounds to the nearest microsecond: 1/60 s is 16666.67 and becomes 16667. A live
  // clock ignores the call.
  if (s.fixed) s.fixedNowUs += static_cast<int64_t>(seconds * 1e6 + 0.5);
}

void Clock::SetNowMs(int64_t epochMs) {
  ClockState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.fixed) s.fixedNowUs = epochMs * 1000;
}

void Clock::SetOffsetMs(int64_t offsetMs) {
  ClockState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A frozen clock does not move; the offset shows once it runs live again.
  s.offsetMs = offsetMs;
}

void Clock::ResetStart() {
  ClockState& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Restarts SecondsSinceStart from 0. An offset of 5000 ms set after this adds 5 s to it.
  s.startUs = NowUsLocked(s);
}

std::string Clock::FormatTimestamp(int64_t epochMs) {
  std::time_t t = static_cast<std::time_t>(epochMs / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(epochMs % 1000));
  return buf;
}

int64_t Clock::LocalDay(int64_t epochMs) {
  std::time_t t = static_cast<std::time_t>(epochMs / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Shifting by the zone offset before dividing makes the day change at local midnight: at UTC+2,
  // 82800 s gives 90000 / 86400 = day 1, though UTC is still in day 0.
  return (static_cast<int64_t>(t) + tm.tm_gmtoff) / 86400;
}

std::string Clock::LocalDateString(int64_t epochMs) {
  std::time_t t = static_cast<std::time_t>(epochMs / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

}  // namespace engine
