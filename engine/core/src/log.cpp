#include "engine/core/log.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

#include "engine/core/clock.h"

namespace engine {

namespace {
struct LogState {
  std::mutex mutex;
  std::map<int, Log::Listener> listeners;
  int nextId = 1;
  FILE* file = nullptr;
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
      std::fprintf(s.file, "%s [%s] %s\n", stamp.c_str(), tag, msg.c_str());
      std::fflush(s.file);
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
  if (!path.empty()) {
    s.file = std::fopen(path.c_str(), "a");
    if (!s.file) std::fprintf(stderr, "[W] cannot open log file %s\n", path.c_str());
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
