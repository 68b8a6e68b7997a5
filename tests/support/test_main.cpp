#include <gtest/gtest.h>

#include <mutex>

#include "engine/core/log.h"
#include "test_log.h"

namespace engine::test {
namespace {

struct Expected {
  std::string text;
  std::optional<LogType> type;
};

struct LogCheck {
  std::mutex mutex;
  bool inTest = false;
  std::vector<Expected> expected;
  std::vector<std::pair<LogType, std::string>> lines;
};

LogCheck& State() {
  static LogCheck* s = new LogCheck();  // outlives every thread that may still log
  return *s;
}

bool IsExpected(const LogCheck& s, LogType type, const std::string& line) {
  for (const Expected& e : s.expected)
    if ((!e.type || *e.type == type) && line.find(e.text) != std::string::npos) return true;
  return false;
}

// Collects each test's warning and error lines and fails the test on those it did not declare.
class LogLineCheck : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    LogCheck& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.inTest = true;
    s.expected.clear();
    s.lines.clear();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::vector<std::string> unexpected;
    {
      LogCheck& s = State();
      std::lock_guard<std::mutex> lock(s.mutex);
      s.inTest = false;
      for (auto& [type, line] : s.lines)
        if (!IsExpected(s, type, line)) unexpected.push_back(std::string(type == LogType::Error ? "E " : "W ") + line);
    }
    // Runs before the result is printed (end events go to listeners in reverse order).
    for (size_t i = 0; i < unexpected.size() && i < 10; ++i)
      ADD_FAILURE() << "unexpected log line (declare it with engine::test::ExpectLog): " << unexpected[i];
    if (unexpected.size() > 10) ADD_FAILURE() << "... " << unexpected.size() - 10 << " more unexpected log lines";
  }
};

}  // namespace

void ExpectLog(std::string_view contains, std::optional<LogType> type) {
  LogCheck& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.expected.push_back({std::string(contains), type});
}

std::vector<std::string> LoggedLines() {
  LogCheck& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<std::string> out;
  for (auto& [type, line] : s.lines) out.push_back(std::string(type == LogType::Error ? "E " : "W ") + line);
  return out;
}

}  // namespace engine::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Lines go to the check below instead of stderr: a line a test expects stays quiet, one it
  // does not expect fails the test and is printed with the failure.
  engine::Log::SetEcho(false);
  engine::Log::AddListener([](const std::string& message, const std::string&, engine::LogType type) {
    if (type == engine::LogType::Info) return;
    auto& s = engine::test::State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.inTest) s.lines.emplace_back(type, message);
  });
  ::testing::UnitTest::GetInstance()->listeners().Append(new engine::test::LogLineCheck());
  return RUN_ALL_TESTS();
}
