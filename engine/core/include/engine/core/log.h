// The engine log: info, warning and error lines to stderr and to a log file in the data folder.
// Any thread may log. Listeners ("threaded notification") are called on the thread that logged,
// with (message, stack trace or empty, type); they must hand work to the main thread themselves.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogType { Info, Warning, Error };

const char* LogTypeName(LogType t);

class Log {
 public:
  using Listener = std::function<void(const std::string& message, const std::string& stackTrace, LogType type)>;

  static void Info(std::string_view message);
  static void Warning(std::string_view message);
  static void Error(std::string_view message);
  static void Write(LogType type, std::string_view message, std::string_view stackTrace = {});

  template <typename... Args>
  static void Info(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogType::Info, fmt::format(f, std::forward<Args>(args)...));
  }
  template <typename... Args>
  static void Warning(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogType::Warning, fmt::format(f, std::forward<Args>(args)...));
  }
  template <typename... Args>
  static void Error(fmt::format_string<Args...> f, Args&&... args) {
    Write(LogType::Error, fmt::format(f, std::forward<Args>(args)...));
  }

  // Listeners receive every line from every thread. Returns an id for RemoveListener.
  static int AddListener(Listener listener);
  static void RemoveListener(int id);

  // The log file (appended to); empty closes it. Lines carry a timestamp from the engine clock.
  // A link or a non-regular file (FIFO, folder) at `path` is refused, never followed or waited
  // for. Past 2 MiB the file rotates to "<path>.1" (then .2, .3; the oldest is dropped).
  static void SetFile(const std::string& path);
  // Echo to stderr (on by default). Tests that expect errors may turn it off.
  static void SetEcho(bool echo);
  // Minimum type echoed to stderr (the file and listeners get everything).
  static void SetEchoLevel(LogType minimum);

  // Counts of lines written since start or the last ResetCounts (tests use them).
  static int Count(LogType type);
  static void ResetCounts();
  // The last lines written (a small ring), oldest first; for tests and crash reports.
  static std::string Recent(int maxLines = 50);
};

}  // namespace engine
