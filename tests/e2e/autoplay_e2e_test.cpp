// The game playing two levels by itself in a real window (software GL under Xvfb), with
// screenshots at fixed frames: the run of level 1, its victory panel paying out, the run of
// level 2 and its victory panel. The pictures stay in the build folder (e2e-shots/) to be looked at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "run_runner.h"

namespace {

using runner_test::Result;
using runner_test::RunRunner;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Width and height from a PNG's header; false when it is not a PNG.
bool PngSize(const std::string& bytes, int& w, int& h) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return false;
  auto be = [&](size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
  };
  w = static_cast<int>(be(16));
  h = static_cast<int>(be(20));
  return true;
}

TEST(AutoplayE2E, TwoLevelsInAWindowWithScreenshotsAtFixedFrames) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  const std::string shots = E2E_SHOT_DIR;
  std::filesystem::remove_all(shots);
  std::filesystem::create_directories(shots);
  const std::string data = shots + "/data";
  // A small portrait window and a coarse frame time keep the software-rendered run short.
  const std::vector<int> frames = {200, 790, 1000, 1400};
  std::string args = "--window 270x480 --autoplay --levels 2 --fixed-dt 0.04 --seed 5 --set ads.sim.watchTime=2 "
                     "--set ads.sim.skipDelay=1 --data-dir " + data + " --report " + shots + "/report.jsonl --content " +
                     std::string(RUNNER_SOURCE_DIR) + "/content";
  for (int f : frames) args += " --screenshot " + shots + "/autoplay_" + std::to_string(f) + ".png --at-frame " + std::to_string(f);
  Result r = RunRunner(args);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("window mode"), std::string::npos) << "the run drew in a window: " << r.out;

  std::ifstream report(shots + "/report.jsonl");
  std::vector<std::string> lines;
  for (std::string line; std::getline(report, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_NE(lines[0].find("\"level\":1,"), std::string::npos) << lines[0];
  EXPECT_NE(lines[2].find("\"summary\":{\"levels\":2,"), std::string::npos) << lines[2];

  std::set<std::string> distinct;
  for (int f : frames) {
    const std::string png = ReadAll(shots + "/autoplay_" + std::to_string(f) + ".png");
    int w = 0, h = 0;
    ASSERT_TRUE(PngSize(png, w, h)) << "frame " << f << " was not written as a PNG";
    EXPECT_EQ(w, 270);
    EXPECT_EQ(h, 480);
    EXPECT_GT(png.size(), 10000u) << "frame " << f << " looks empty";
    distinct.insert(png);
  }
  EXPECT_EQ(distinct.size(), frames.size()) << "every screenshot shows another moment";
  std::filesystem::remove_all(data);
}

}  // namespace
