// The runner playing by itself (--autoplay) with its level report (--report), run as a user
// would run it: the report's lines against what the run saved, the same report for the same
// seed and frame time, and the same report again from a replay of the run's recording.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/prefs/prefs.h"

#include "run_runner.h"

namespace {

using runner_test::Result;
using runner_test::RunRunner;

std::string TempDir(const char* name) {
  auto d = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d.string();
}

std::vector<nlohmann::json> ReadLines(const std::string& path) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(nlohmann::json::parse(line, nullptr, false));
  return lines;
}

// The report without its timing fields (they differ from run to run).
std::string WithoutTimings(std::vector<nlohmann::json> lines) {
  std::string s;
  for (auto& j : lines) {
    for (const char* k : {"buildMs", "frameMsP50", "frameMsP99", "rssMiB"}) j.erase(k);
    s += j.dump() + "\n";
  }
  return s;
}

const std::string kContent = std::string(" --content ") + RUNNER_SOURCE_DIR + "/content";

// A data folder whose saved balance is `roses` (and nothing else saved yet).
void SeedBalance(const std::string& dataDir, int roses) {
  std::filesystem::create_directories(dataDir);
  engine::PrefsStore seed(dataDir + "/prefs.json");
  seed.SetInt("Game_roseCount", roses);
  ASSERT_TRUE(seed.Save());
}

// Ten levels from an empty data folder. The simulated ad network fills nothing, so every reward
// is the plain one and every failure is restarted: the saved balance must then be the roses
// picked up plus each victory's roses times its multiplier.
TEST(Autoplay, TenLevelsFromAFreshDataFolderAreReportedInOrderAndMatchWhatWasSaved) {
  const std::string dir = TempDir("autoplay-ten");
  const std::string report = dir + "/report.jsonl";
  Result r = RunRunner("--headless --autoplay --levels 10 --fixed-dt 0.02 --seed 11 --set ads.sim.fillRate=0 --report " +
                       report + " --data-dir " + dir + "/data" + kContent);
  ASSERT_EQ(r.code, 0) << r.out;
  std::vector<nlohmann::json> lines = ReadLines(report);
  ASSERT_EQ(lines.size(), 11u) << r.out;
  const char* fields[] = {"level",   "seed",    "outcome", "roses",     "multiplier", "womenAtEndArea", "keys",
                          "seconds", "frames",  "buildMs", "frameMsP50", "frameMsP99", "rssMiB"};
  long long expectedBalance = 0;
  int victories = 0, lastVictoryLevel = 0, previous = 0;
  bool previousWon = true;
  for (size_t i = 0; i < 10; ++i) {
    const nlohmann::json& j = lines[i];
    ASSERT_TRUE(j.is_object()) << i;
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    ASSERT_EQ(keys.size(), std::size(fields)) << j.dump();
    for (const char* f : fields) EXPECT_TRUE(j.contains(f)) << f << " in " << j.dump();
    const int level = j["level"];
    // The first level after a fresh start is 1; a victory leads to the next, a failure repeats.
    EXPECT_EQ(level, i == 0 ? 1 : (previousWon ? previous + 1 : previous)) << "line " << i << ": " << j.dump();
    EXPECT_EQ(j["seed"], 11);
    EXPECT_GT(j["frames"].get<long long>(), 0);
    const bool won = j["outcome"] == "victory";
    EXPECT_TRUE(won || j["outcome"] == "failure") << j.dump();
    expectedBalance += j["roses"].get<long long>();
    if (won) {
      EXPECT_GE(j["multiplier"].get<int>(), 1) << j.dump();
      expectedBalance += j["roses"].get<long long>() * j["multiplier"].get<long long>();
      ++victories;
      lastVictoryLevel = level;
    } else {
      EXPECT_EQ(j["multiplier"], 0) << j.dump();
    }
    previous = level;
    previousWon = won;
  }
  EXPECT_GE(victories, 1) << r.out;
  const nlohmann::json& summary = lines[10]["summary"];
  ASSERT_TRUE(summary.is_object()) << lines[10].dump();
  EXPECT_EQ(summary["levels"], 10);
  EXPECT_EQ(summary["victories"], victories);
  EXPECT_EQ(summary["failures"], 10 - victories);

  engine::PrefsStore store(dir + "/data/prefs.json");
  ASSERT_EQ(store.Load(), engine::PrefsStore::LoadResult::Loaded);
  // Treasure chests (three keys at a victory) pay 30..110 roses per chest opened, three chests an
  // opening (the first opening ever gives a shop item from one of them).
  const long long chestOpenings = store.GetInt("PanelTreasureChest_OpenCount", 0);
  const long long chestRoses = store.GetInt("Game_roseCount", -1) - expectedBalance;
  EXPECT_GE(chestRoses, chestOpenings > 0 ? 60 : 0) << "roses picked up plus the victories' payouts";
  EXPECT_LE(chestRoses, chestOpenings * 3 * 110) << "roses picked up plus the victories' and chests' payouts";
  EXPECT_EQ(summary["roseBalance"], store.GetInt("Game_roseCount", -1));
  EXPECT_EQ(store.GetInt("Game_victoryLevelNumber", -1), lastVictoryLevel);
  EXPECT_EQ(summary["victoryLevelNumber"], lastVictoryLevel);
  std::filesystem::remove_all(dir);
}

// A balance that covers a shop price at the start: before its first run the bot opens the shop and
// buys the first item the balance covers. The item is saved as bought and worn, nothing else is
// unlocked, and the saved balance is the start balance less exactly the price plus what the level
// paid (no videos fill, and no chest opens in one level from no keys).
TEST(Autoplay, ABalanceThatCoversAPriceBuysAnItemInTheShopForExactlyItsPrice) {
  const std::string dir = TempDir("autoplay-shop");
  const std::string report = dir + "/report.jsonl";
  constexpr int kStart = 1700, kPrice = 1500;
  SeedBalance(dir + "/data", kStart);
  Result r = RunRunner("--headless --autoplay --levels 1 --fixed-dt 0.02 --seed 5 --set ads.sim.fillRate=0 --report " +
                       report + " --data-dir " + dir + "/data" + kContent);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("autoplay: shop:pay"), std::string::npos) << r.out;
  std::vector<nlohmann::json> lines = ReadLines(report);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  const nlohmann::json& level = lines[0];
  const long long roses = level["roses"].get<long long>();
  const long long paid = roses + (level["outcome"] == "victory" ? roses * level["multiplier"].get<long long>() : 0);

  engine::PrefsStore store(dir + "/data/prefs.json");
  ASSERT_EQ(store.Load(), engine::PrefsStore::LoadResult::Loaded);
  EXPECT_EQ(store.GetInt("PanelShop_openCount"), 1) << "one visit of the shop";
  int unlocked = 0;
  const int items[] = {8, 8, 7};
  for (int page = 0; page < 3; ++page)
    for (int item = 0; item < items[page]; ++item)
      unlocked += store.GetInt("PanelShop_" + std::to_string(page) + "_" + std::to_string(item) + "_unlocked") > 0;
  EXPECT_EQ(unlocked, 1) << "one item bought, the balance left covers no second one";
  EXPECT_EQ(store.GetInt("PanelShop_0_0_unlocked"), 1) << "the first priced item of the first page";
  EXPECT_EQ(store.GetInt("PlayerSkinManager_headwearId", -1), 0) << "the bought item is worn";
  ASSERT_EQ(store.GetInt("PanelTreasureChest_OpenCount"), 0);
  EXPECT_EQ(store.GetInt("Game_roseCount", -1), kStart - kPrice + paid) << level.dump();
  EXPECT_EQ(lines[1]["summary"]["roseBalance"], kStart - kPrice + paid);
  std::filesystem::remove_all(dir);
}

// Two levels with the ads on (the bot watches the videos and closes the ads), from a balance that
// buys two shop items (the shop visit with its purchases and videos is part of the run): the same
// seed and frame time give the same report and saved items, and the replay of the run's recording
// ends in them too.
TEST(Autoplay, TheSameSeedGivesTheSameReportAndItsReplayEndsInIt) {
  const std::string dir = TempDir("autoplay-replay");
  for (const char* data : {"/a", "/b", "/c"}) SeedBalance(dir + data, 3200);
  const std::string common = " --headless --fixed-dt 0.02 --set ads.sim.loadDelay=0.2 --report ";
  Result a = RunRunner("--autoplay --levels 2 --seed 23 --record " + dir + "/run.replay" + common + dir + "/a.jsonl" +
                       " --data-dir " + dir + "/a" + kContent);
  ASSERT_EQ(a.code, 0) << a.out;
  Result b = RunRunner("--autoplay --levels 2 --seed 23" + common + dir + "/b.jsonl" + " --data-dir " + dir + "/b" +
                       kContent);
  ASSERT_EQ(b.code, 0) << b.out;
  Result c = RunRunner("--replay " + dir + "/run.replay" + common + dir + "/c.jsonl" + " --data-dir " + dir + "/c" +
                       kContent);
  ASSERT_EQ(c.code, 0) << c.out;
  const std::string ra = WithoutTimings(ReadLines(dir + "/a.jsonl"));
  EXPECT_EQ(std::count(ra.begin(), ra.end(), '\n'), 3) << ra;
  EXPECT_EQ(WithoutTimings(ReadLines(dir + "/b.jsonl")), ra);
  EXPECT_EQ(WithoutTimings(ReadLines(dir + "/c.jsonl")), ra);
  // What the shop visit saved: the same items in the three folders, two of them bought.
  std::string saved[3];
  int i = 0;
  for (const char* data : {"/a", "/b", "/c"}) {
    engine::PrefsStore store(dir + data + "/prefs.json");
    ASSERT_EQ(store.Load(), engine::PrefsStore::LoadResult::Loaded) << data;
    for (int page = 0; page < 3; ++page)
      for (int item = 0; item < 8; ++item) {
        const std::string key = "PanelShop_" + std::to_string(page) + "_" + std::to_string(item);
        saved[i] += std::to_string(store.GetInt(key + "_unlocked")) + std::to_string(store.GetInt(key + "_adCount"));
      }
    ++i;
  }
  EXPECT_EQ(saved[1], saved[0]);
  EXPECT_EQ(saved[2], saved[0]);
  EXPECT_EQ(saved[0].substr(0, 4), "1010") << "the first two items of the first page bought: " << saved[0];

  // The same recording said to come from another game version is refused before anything runs.
  std::string whole;
  {
    std::ifstream f(dir + "/run.replay");
    whole.assign(std::istreambuf_iterator<char>(f), {});
  }
  const size_t at = whole.find("\"version\":\"");
  ASSERT_NE(at, std::string::npos);
  whole.insert(at + 11, "0.0.0-");
  std::ofstream(dir + "/other.replay", std::ios::trunc) << whole;
  Result d = RunRunner("--replay " + dir + "/other.replay --headless --data-dir " + dir + "/d" + kContent);
  EXPECT_EQ(d.code, 2) << d.out;
  EXPECT_NE(d.out.find("recorded by game version 0.0.0-"), std::string::npos) << d.out;
  std::filesystem::remove_all(dir);
}

}  // namespace

// "--report -" writes the report to the process's standard output: redirected to a file together
// with the log, the report's lines sit among the log's, whole and in order, and nothing of the log
// is written over (opening /dev/stdout anew truncated the file and wrote from its start).
TEST(Autoplay, AReportOnStandardOutputKeepsItsPlaceInARedirectedLog) {
  const std::string dir = TempDir("autoplay-stdout");
  const std::string log = dir + "/play.log";
  Result r = RunRunner("--headless --autoplay --levels 2 --fixed-dt 0.02 --seed 5 --set ads.sim.fillRate=0 --report -"
                       " --data-dir " + dir + "/data" + kContent + " > " + log);
  ASSERT_EQ(r.code, 0) << r.out;
  std::ifstream in(log, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find('\0'), std::string::npos) << "a hole in the log";
  std::vector<nlohmann::json> report;
  size_t firstLevelStart = std::string::npos, reportAt = std::string::npos;
  std::istringstream lines(text);
  size_t at = 0;
  for (std::string line; std::getline(lines, line); at += line.size() + 1) {
    if (firstLevelStart == std::string::npos && line.find("autoplay: start") != std::string::npos) firstLevelStart = at;
    if (line.empty() || line[0] != '{') continue;
    if (reportAt == std::string::npos) reportAt = at;
    report.push_back(nlohmann::json::parse(line, nullptr, false));
    EXPECT_FALSE(report.back().is_discarded()) << line;
  }
  ASSERT_EQ(report.size(), 3u) << text;
  EXPECT_EQ(report[0]["level"], 1);
  EXPECT_EQ(report[1]["level"], 2);
  EXPECT_EQ(report[2]["summary"]["levels"], 2);
  ASSERT_NE(firstLevelStart, std::string::npos) << text;
  EXPECT_LT(firstLevelStart, reportAt) << "the log's start is still there, before the report";
  std::filesystem::remove_all(dir);
}
