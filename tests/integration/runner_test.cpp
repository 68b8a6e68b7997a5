// The runner executable run headless as a user would: exit codes, the summary line, and what it
// leaves in the data folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/prefs/prefs.h"

#include "run_runner.h"

namespace {

using runner_test::Result;
using runner_test::RunRunner;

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

// A flag outside its range ends the run at once with a message naming it and exit code 2,
// before anything is written (a NaN or tiny frame time or a negative limit would run for ever).
TEST(Runner, BadFlagValuesAreRefusedAtStart) {
  std::string data = TempDir("runner-bad");
  struct Row {
    const char* flags;
    const char* message;
  } rows[] = {
      {"--window banana", "--window \"banana\" is not WxH"},
      {"--window 10x10", "--window \"10x10\" is not WxH"},
      {"--fixed-dt 7", "--fixed-dt"},
      {"--fixed-dt nan", "--fixed-dt"},
      {"--fixed-dt 1e-300", "--fixed-dt"},
      {"--frames -1", "--frames must be 0 or more"},
      {"--seconds -1", "--seconds must be 0 or more"},
      {"--level -5", "--level -5 is not a level number"},
      {"--level 0", "--level 0 is not a level number"},
      {"--levels 0", "--levels must be 1 or more"},
      {"--seed -5", "--seed must be between 0 and 4294967295"},
      {"--seed 4294967296", "--seed must be between 0 and 4294967295"},
      {"--at-frame -3", "--at-frame must be 0 or more"},
      {"--screenshot /tmp/a.png --at-frame 1 --at-frame 2", "--at-frame is given 2 times for 1 --screenshot"},
      {"--data-dir /", "the file system root is refused"},
      {"--data-dir /etc/hostname", "exists and is not a folder"},
      {"--screenshot /etc/hostname/x.png", "--screenshot /etc/hostname/x.png: cannot write"},
      {"--report /proc/r.jsonl", "--report /proc/r.jsonl: cannot write"},
  };
  for (const Row& r : rows) {
    std::string dataFlag = std::string(r.flags).find("--data-dir") == std::string::npos ? " --data-dir " + data : "";
    std::string framesFlag = std::string(r.flags).find("--frames") == std::string::npos ? " --frames 5 " : " ";
    Result res = RunRunner(std::string("--headless") + framesFlag + r.flags + dataFlag);
    EXPECT_EQ(res.code, 2) << r.flags << ": " << res.out;
    EXPECT_NE(res.out.find(r.message), std::string::npos) << r.flags << ": " << res.out;
    EXPECT_EQ(res.out.find("frames,"), std::string::npos) << r.flags << ": nothing ran";
  }
  EXPECT_FALSE(std::filesystem::exists(data)) << "nothing was written";
  EXPECT_FALSE(std::filesystem::exists("/prefs.json"));

  // The edges of the ranges are accepted.
  Result edge = RunRunner("--headless --frames 0 --seconds 0 --fixed-dt 0.0001 --seed 4294967295 --data-dir " + data);
  EXPECT_EQ(edge.code, 0) << edge.out;
  Result bad = RunRunner("--headless --frames 5 --set nonsense --data-dir " + data);
  EXPECT_EQ(bad.code, 0) << bad.out;
  EXPECT_NE(bad.out.find("is not KEY=VALUE"), std::string::npos) << bad.out;
  Result missing = RunRunner("--headless --frames 5 --scene NoSuchScene --data-dir " + data);
  EXPECT_NE(missing.code, 0) << "a scene that does not exist is an error, said clearly: " << missing.out;
  EXPECT_NE(missing.out.find("NoSuchScene"), std::string::npos);
  std::filesystem::remove_all(data);
}

// A screenshot that cannot be written (here: a full device) fails the run instead of logging
// "written". (The name marks it as drawing through Mesa for the sanitizer run's leak rule.)
TEST(Runner, UnwritableScreenshotFailsTheRunThatDrawsThroughTheRenderer) {
  std::string data = TempDir("runner-shot");
  Result r = RunRunner("--frames 3 --screenshot /dev/full --at-frame 1 --data-dir " + data);
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("could not write the screenshot /dev/full"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("screenshot written"), std::string::npos) << r.out;
  std::filesystem::remove_all(data);
}

// A recorded run names its seed and settings; its replay runs the same frames; a replay that
// is cut short or of another kind is refused before anything runs.
TEST(Runner, RecordThenReplay) {
  std::string data = TempDir("runner-record");
  std::filesystem::create_directories(data);
  const std::string rec = data + "/run.replay";
  Result a = RunRunner("--headless --frames 40 --fixed-dt 0.02 --seed 77 --set audio.musicVolume=0.5 --record " + rec +
                       " --data-dir " + data + "/a");
  ASSERT_EQ(a.code, 0) << a.out;
  std::ifstream in(rec);
  std::string first, line, last;
  std::getline(in, first);
  while (std::getline(in, line)) last = line;
  EXPECT_NE(first.find("\"seed\":77"), std::string::npos) << first;
  EXPECT_NE(first.find("audio.musicVolume=0.5"), std::string::npos) << first;
  EXPECT_EQ(last, "{\"end\":{\"frames\":40,\"events\":0}}");
  Result b = RunRunner("--headless --replay " + rec + " --data-dir " + data + "/b");
  ASSERT_EQ(b.code, 0) << b.out;
  EXPECT_NE(b.out.find("40 frames, 0.80 s of game time"), std::string::npos) << b.out;

  // Cut the end line off: refused, exit 2, nothing run.
  std::string whole;
  {
    std::ifstream f(rec);
    whole.assign(std::istreambuf_iterator<char>(f), {});
  }
  std::ofstream(rec, std::ios::trunc) << whole.substr(0, whole.find("{\"end\""));
  Result c = RunRunner("--headless --replay " + rec + " --data-dir " + data + "/c");
  EXPECT_EQ(c.code, 2) << c.out;
  EXPECT_NE(c.out.find("truncated"), std::string::npos) << c.out;
  Result d = RunRunner("--headless --replay " + data + "/a/prefs.json --data-dir " + data + "/d");
  EXPECT_EQ(d.code, 2) << d.out;
  EXPECT_NE(d.out.find("not a replay file"), std::string::npos) << d.out;
  std::filesystem::remove_all(data);
}

TEST(Runner, DebugStartOpensTheLevelGivenAndStoresNothing) {
  std::string data = TempDir("runner-level");
  // Past the first scene's 5 s minimum (300 frames) with room for the background load.
  const std::string common = " --frames 480 --fixed-dt 0.0166667 --data-dir " + data;
  struct Row {
    const char* flags;
    const char* mark;     // the level-start mark the run must log
    const char* warning;  // null: none
  } rows[] = {
      {"--level 12", "== 标记打点: info:LevelStart, id:12 ", nullptr},
      {"--set game.debugLevel=-3", "== 标记打点: info:LevelStart, id:1 ", "\"game.debugLevel\" -3 is not a level number"},
  };
  for (const Row& r : rows) {
    Result res = RunRunner(std::string("--headless ") + r.flags + common);
    ASSERT_EQ(res.code, 0) << res.out;
    EXPECT_NE(res.out.find(r.mark), std::string::npos) << r.flags << ": " << res.out;
    if (r.warning) { EXPECT_NE(res.out.find(r.warning), std::string::npos) << r.flags << ": " << res.out; }
    if (!r.warning) { EXPECT_EQ(res.out.find("[W]"), std::string::npos) << r.flags << ": " << res.out; }
  }
  engine::PrefsStore store(data + "/prefs.json");
  ASSERT_EQ(store.Load(), engine::PrefsStore::LoadResult::Loaded);
  EXPECT_EQ(store.GetInt("Game_victoryLevelNumber", 0), 0) << "a debug start stores no progress";
  std::filesystem::remove_all(data);
}

}  // namespace
