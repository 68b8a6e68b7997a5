// The one clock for everything that reads wall-clock time or the date: real time, wall-clock
// waits, timestamps, "today". Normally the system clock; in fixed mode (reproducible runs) it
// advances only when told to (the loop advances it by the fixed frame duration), and tests can
// set it or move it forward. Thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class Clock {
 public:
  // Milliseconds since the Unix epoch.
  static int64_t NowMs();
  // Seconds since the clock was started (or reset), as a double.
  static double SecondsSinceStart();

  // Fixed mode: time stands still unless advanced. Starts from the current system time.
  static void UseFixed(bool fixed);
  static bool IsFixed();
  static void Advance(double seconds);     // fixed mode only; ignored otherwise
  static void SetNowMs(int64_t epochMs);   // fixed mode only
  // Adds an offset to the system clock (tests moving "today" forward in system mode).
  static void SetOffsetMs(int64_t offsetMs);
  static void ResetStart();

  // "YYYY-MM-DD HH:MM:SS.mmm" in local time.
  static std::string FormatTimestamp(int64_t epochMs);
  // Local calendar day number (days since epoch, local time); "same day" compares these.
  static int64_t LocalDay(int64_t epochMs);
  // Local date as "YYYYMMDD".
  static std::string LocalDateString(int64_t epochMs);
};

}  // namespace engine
