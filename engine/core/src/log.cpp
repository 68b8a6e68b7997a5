#include "engine/core/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/clock.h"

namespace engine {

namespace {
struct LogState {
  std::mutex mutex;
  std::map<int, Log::Listener> listeners;
  int nextId = 1;
  FILE* file = nullptr;
  std::string filePath;
  uint64_t fileBytes = 0;   // size of the current file, to know when to rotate
  bool echo = true;
  LogType echoLevel = LogType::Info;
  std::atomic<int> counts[3] = {0, 0, 0};
  std::deque<std::string> recent;
};
LogState& State() {
  static LogState* s = new LogState();  // never destroyed: logging may happen during static teardown
  return *s;
}
thread_local bool t_inListener = false;

// "runner.log" becomes "runner.log.1" when it passes kLogFileLimit bytes; older ones shift up to
// "runner.log.<kLogFileKeep>" and the oldest is dropped, so the log never takes more than
// (kLogFileKeep + 1) * kLogFileLimit bytes.
constexpr uint64_t kLogFileLimit = 2u << 20;
constexpr int kLogFileKeep = 3;

// Opens the log for appending without following a link, without blocking on a FIFO, and only
// if it is a regular file; null (with the reason) otherwise.
FILE* OpenLogFile(const std::string& path, uint64_t& size, std::string& reason) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    reason = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = "it is not a regular file";
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = ::fdopen(fd, "a");
  if (!f) {
    reason = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  size = static_cast<uint64_t>(st.st_size);
  return f;
}

// Shifts the numbered files up by one and reopens a fresh file. Called with the lock held.
void RotateLocked(LogState& s) {
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  for (int i = kLogFileKeep; i >= 1; --i) {
    std::string from = i == 1 ? s.filePath : s.filePath + "." + std::to_string(i - 1);
    std::string to = s.filePath + "." + std::to_string(i);
    ::rename(from.c_str(), to.c_str());  // rename replaces a link at `to`; it never writes through one
  }
  std::string reason;
  s.file = OpenLogFile(s.filePath, s.fileBytes, reason);
  if (!s.file) std::fprintf(stderr, "[W] cannot open log file %s: %s\n", s.filePath.c_str(), reason.c_str());
}
}  // namespace

const char* LogTypeName(LogType t) {
  switch (t) {
    case LogType::Info: return "Log";
    case LogType::Warning: return "Warning";
    case LogType::Error: return "Error";
  }
  return "Log";
}

void Log::Info(std::string_view m) { Write(LogType::Info, m); }
void Log::Warning(std::string_view m) { Write(LogType::Warning, m); }
void Log::Error(std::string_view m) { Write(LogType::Error, m); }

void Log::Write(LogType type, std::string_view message, std::string_view stackTrace) {
  LogState& s = State();
  s.counts[static_cast<int>(type)]++;
  std::string msg(message);
  std::string stack(stackTrace);
  std::vector<Listener> listeners;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    const char* tag = type == LogType::Info ? "I" : (type == LogType::Warning ? "W" : "E");
    if (s.echo && static_cast<int>(type) >= static_cast<int>(s.echoLevel)) {
      std::fprintf(stderr, "[%s] %s\n", tag, msg.c_str());
    }
    if (s.file) {
      std::string stamp = Clock::FormatTimestamp(Clock::NowMs());
      int n = std::fprintf(s.file, "%s [%s] %s\n", stamp.c_str(), tag, msg.c_str());
      std::fflush(s.file);
      if (n > 0) s.fileBytes += static_cast<uint64_t>(n);
      if (s.fileBytes >= kLogFileLimit) RotateLocked(s);
    }
    s.recent.push_back(std::string(tag) + " " + msg);
    if (s.recent.size() > 200) s.recent.pop_front();
    listeners.reserve(s.listeners.size());
    for (auto& [id, l] : s.listeners) listeners.push_back(l);
  }
  // A listener that logs would recurse forever; its own lines only reach stderr and the file.
  if (t_inListener) return;
  t_inListener = true;
  for (auto& l : listeners) l(msg, stack, type);
  t_inListener = false;
}

int Log::AddListener(Listener listener) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  int id = s.nextId++;
  s.listeners[id] = std::move(listener);
  return id;
}

void Log::RemoveListener(int id) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.listeners.erase(id);
}

void Log::SetFile(const std::string& path) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.file) {
    std::fclose(s.file);
    s.file = nullptr;
  }
  s.filePath = path;
  s.fileBytes = 0;
  if (!path.empty()) {
    std::string reason;
    s.file = OpenLogFile(path, s.fileBytes, reason);
    if (!s.file) std::fprintf(stderr, "[W] cannot open log file %s: %s\n", path.c_str(), reason.c_str());
    else if (s.fileBytes >= kLogFileLimit) RotateLocked(s);
  }
}

void Log::SetEcho(bool echo) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.echo = echo;
}

void Log::SetEchoLevel(LogType minimum) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.echoLevel = minimum;
}

int Log::Count(LogType type) { return State().counts[static_cast<int>(type)].load(); }

void Log::ResetCounts() {
  for (auto& c : State().counts) c = 0;
}

std::string Log::Recent(int maxLines) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::string out;
  int start = std::max(0, static_cast<int>(s.recent.size()) - maxLines);
  for (size_t i = start; i < s.recent.size(); ++i) out += s.recent[i] + "\n";
  return out;
}

}  // namespace engine
