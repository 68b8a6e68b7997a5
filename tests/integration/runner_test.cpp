// The runner executable run headless as a user would: exit codes, the summary line, and what it
// leaves in the data folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/prefs/prefs.h"

namespace {

struct Result {
  int code;
  std::string out;
};

Result RunRunner(const std::string& args) {
  std::string cmd = std::string(RUNNER_EXE) + " " + args + " 2>&1";
  Result r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string TempDir(const char* name) {
  auto d = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(d);
  return d.string();
}

TEST(Runner, TwoHeadlessRunsCountTwoOpeningsAndLoadTheLevel) {
  std::string data = TempDir("runner-open");
  std::string args = "--headless --frames 900 --fixed-dt 0.0166667 --data-dir " + data + " --content " +
                     std::string(RUNNER_SOURCE_DIR) + "/content";
  Result a = RunRunner(args);
  ASSERT_EQ(a.code, 0) << a.out;
  EXPECT_NE(a.out.find("900 frames"), std::string::npos) << a.out;
  EXPECT_NE(a.out.find("Scenes/Level_0"), std::string::npos) << "the level scene loads: " << a.out;
  Result b = RunRunner(args);
  ASSERT_EQ(b.code, 0) << b.out;
  engine::PrefsStore store(data + "/prefs.json");
  ASSERT_EQ(store.Load(), engine::PrefsStore::LoadResult::Loaded);
  EXPECT_EQ(store.GetInt("ApplicationOpenCount"), 2);
  EXPECT_EQ(store.GetInt("Game_roseCount", -1), 0);
  std::filesystem::remove_all(data);
}

TEST(Runner, BadCommandLineValuesFallBackWithAMessage) {
  std::string data = TempDir("runner-bad");
  Result r = RunRunner("--headless --frames 5 --window banana --fixed-dt 7 --set nonsense --data-dir " + data);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("--window \"banana\" is not WxH"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--fixed-dt 7 is outside"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("is not KEY=VALUE"), std::string::npos) << r.out;
  Result missing = RunRunner("--headless --frames 5 --scene NoSuchScene --data-dir " + data);
  EXPECT_NE(missing.code, 0) << "a scene that does not exist is an error, said clearly: " << missing.out;
  EXPECT_NE(missing.out.find("NoSuchScene"), std::string::npos);
  std::filesystem::remove_all(data);
}

TEST(Runner, DebugStartOpensTheLevelGivenAndStoresNothing) {
  std::string data = TempDir("runner-level");
  const std::string common = " --frames 300 --fixed-dt 0.0166667 --data-dir " + data;
  struct Row {
    const char* flags;
    const char* mark;     // the level-start mark the run must log
    const char* warning;  // null: none
  } rows[] = {
      {"--level 12", "== 标记打点: info:LevelStart, id:12 ", nullptr},
      {"--level 0", "== 标记打点: info:LevelStart, id:1 ", "--level 0 is not a level number"},
      {"--set game.debugLevel=-3", "== 标记打点: info:LevelStart, id:1 ", "\"game.debugLevel\" -3 is not a level number"},
  };
  for (const Row& r : rows) {
    Result res = RunRunner(std::string("--headless ") + r.flags + common);
    ASSERT_EQ(res.code, 0) << res.out;
    EXPECT_NE(res.out.find(r.mark), std::string::npos) << r.flags << ": " << res.out;
    EXPECT_NE(res.out.find("Scenes/Level_0"), std::string::npos) << r.flags << ": " << res.out;
    if (r.warning) EXPECT_NE(res.out.find(r.warning), std::string::npos) << r.flags << ": " << res.out;
    if (!r.warning) EXPECT_EQ(res.out.find("[W]"), std::string::npos) << r.flags << ": " << res.out;
  }
  engine::PrefsStore store(data + "/prefs.json");
  ASSERT_EQ(store.Load(), engine::PrefsStore::LoadResult::Loaded);
  EXPECT_EQ(store.GetInt("Game_victoryLevelNumber", 0), 0) << "a debug start stores no progress";
  std::filesystem::remove_all(data);
}

TEST(Runner, FlagsNotActedOnYetSayEachOnce) {
  std::string data = TempDir("runner-later");
  Result r = RunRunner("--headless --frames 5 --autoplay --levels 3 --report " + data + "/r.jsonl --data-dir " + data);
  ASSERT_EQ(r.code, 0) << r.out;
  for (const char* flag : {"--autoplay", "--levels", "--report"}) {
    const std::string line = std::string(flag) + " is accepted but not acted on yet";
    size_t at = r.out.find(line);
    EXPECT_NE(at, std::string::npos) << r.out;
    if (at != std::string::npos) EXPECT_EQ(r.out.find(line, at + 1), std::string::npos) << "once: " << r.out;
  }
  std::filesystem::remove_all(data);
}

}  // namespace
