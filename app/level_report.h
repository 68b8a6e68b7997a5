// What a run's levels came to: LevelWatcher follows the level scenes of a run (when each begins,
// when its result panel opens, what it held by then) and LevelReport writes one JSON line per
// finished level and a closing summary line.
//
// A level begins when the game root registers a new level controller and is finished when its
// victory or failure panel opens. Fields of a level line, in this order:
//   level        the level number played
//   seed         the run's seed (--seed, or the one drawn for the run)
//   outcome      "victory" or "failure"
//   roses        roses picked up in the level
//   multiplier   the victory multiplier the end area decided (0 on a failure)
//   womenAtEndArea  women on the arms when the character reached the end area (0 if it did not)
//   keys         treasure-chest keys picked up in the level
//   seconds      game time from the level's start to its result (3 decimals)
//   frames       frames from the level's start to its result
//   buildMs      the level builder's own measure of its build
//   frameMsP50, frameMsP99  wall-clock cost of the level's frames
//   rssMiB       resident memory when the result opened
// The last four are timings: they differ between runs; everything else is the same for the same
// seed and fixed frame time.
// Summary: {"summary": {"levels", "victories", "failures", "roseBalance", "victoryLevelNumber"}}
// with the saved balance and the saved last level passed at the end of the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/handle.h"
#include "engine/math/math.h"

namespace engine {
class Engine;
}
namespace game {
class Level;
class Player;
}

namespace app {

struct LevelResult {
  int level = 0;
  uint32_t seed = 0;
  bool victory = false;
  int roses = 0;
  int multiplier = 0;
  int womenAtEndArea = 0;
  int keys = 0;
  double seconds = 0;
  int64_t frames = 0;
  double buildMs = 0;
  double frameMsP50 = 0;
  double frameMsP99 = 0;
  double rssMiB = 0;
};

struct RunSummary {
  int levels = 0;
  int victories = 0;
  int failures = 0;
  int roseBalance = 0;
  int victoryLevelNumber = 0;
};

// The JSON lines of one result and of the summary (no newline).
std::string FormatLevelLine(const LevelResult& r);
std::string FormatSummaryLine(const RunSummary& s);

// Resident memory of this process in MiB (0 when it cannot be read).
double ResidentMiB();
// The same, with the part of it that maps files (the program's and the libraries' code and
// read-only data, a GL driver's included); both 0 when they cannot be read.
void ResidentSplitMiB(double& resident, double& fileBacked);

// The p-th percentile (0..100) of `values` by the nearest-rank rule; 0 for none. Reorders them.
double Percentile(std::vector<double>& values, double p);

class LevelWatcher {
 public:
  explicit LevelWatcher(uint32_t seed) : seed_(seed) {}
  // Call once after every frame.
  void AfterFrame(engine::Engine& e);
  // Called when a level's result panel opens.
  std::function<void(const LevelResult&)> onLevelFinished;

  int finishedLevels() const { return summary_.levels; }
  // Whether a level is being played (begun and not finished).
  bool inLevel() const { return inLevel_; }
  // Frame count at which the latest level began (-1 before the first).
  int64_t levelStartFrame() const { return startFrame_; }
  // Counts and saved values as of now.
  RunSummary summary() const;

 private:
  void Begin(engine::Engine& e, game::Level* level);
  void Finish(engine::Engine& e, bool victory);

  uint32_t seed_;
  engine::Ref<game::Level> level_;
  bool inLevel_ = false;
  int levelNumber_ = 0;
  int64_t startFrame_ = -1;
  double startTime_ = 0;
  double buildMs_ = 0;
  int keys_ = 0;
  int lastKeyCount_ = 0;
  int womenAtEndArea_ = 0;
  bool reachedEndArea_ = false;
  static constexpr double kLongLevelSeconds = 240;
  bool longLevelSaid_ = false;
  // Headway: where the character last moved on from, and when; a character that makes none for
  // kHeldUpSeconds while it should be running is reported once per level with its recent trail.
  static constexpr double kHeldUpSeconds = 5;
  struct Sample {
    double time = 0;
    engine::Vector3 position{0};
    int flags = 0;
  };
  std::vector<Sample> trail_;  // a ring of the latest samples, one per frame
  size_t trailNext_ = 0;
  engine::Vector3 headwayAt_{0};
  double headwayTime_ = 0;
  bool heldUpSaid_ = false;
  void WatchHeadway(engine::Engine& e, game::Player* p);
  std::vector<double> frameMs_;
  RunSummary summary_;
};

// Writes the lines to a file, each flushed as it is written.
class LevelReport {
 public:
  // The path that names the process's standard output.
  static constexpr const char* kStandardOutput = "-";
  ~LevelReport();
  bool Open(const std::string& path, std::string& error);
  bool isOpen() const { return file_ != nullptr; }
  void Write(const LevelResult& r);
  void WriteSummary(const RunSummary& s);
  // False when a write failed.
  bool Close();

 private:
  void Line(const std::string& text);
  FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace app
