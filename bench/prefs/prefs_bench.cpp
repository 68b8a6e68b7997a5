// Saving and loading a store the size the game keeps (~60 keys), crash-safe save included.
//   bench_prefs --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/log.h"
#include "engine/prefs/prefs.h"

namespace {

// The process id in the folder name keeps simultaneous runs off each other's file. Each benchmark
// deletes the folder when it ends.
std::string BenchFile() {
  auto dir = std::filesystem::temp_directory_path() / ("runner-bench-prefs-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return (dir / "prefs.json").string();
}

// Writes 3 * 6 * 3 = 54 shop keys and 3 single ones, 57 in all; BM_Save adds "counter" as the
// 58th.
void Fill(engine::PrefsStore& s) {
  for (int page = 0; page < 3; ++page)
    for (int item = 0; item < 6; ++item) {
      std::string base = "PanelShop_" + std::to_string(page) + "_" + std::to_string(item);
      s.SetInt(base + "_adCount", item);
      s.SetInt(base + "_adTotal", 3);
      s.SetInt(base + "_unlocked", item & 1);
    }
  s.SetInt("Game_roseCount", 12345);
  s.SetInt("Game_victoryLevelNumber", 87);
  s.SetString("loadedImgTime", "20261222");
}

void BM_Save(benchmark::State& state) {
  engine::Log::SetEchoLevel(engine::LogType::Error);
  engine::PrefsStore s(BenchFile());
  Fill(s);
  int i = 0;
  for (auto _ : state) {
    // A new value each time means no two saves in a run write the same content.
    s.SetInt("counter", ++i);
    if (!s.Save()) state.SkipWithError("save failed");
  }
  // The store's path ends in prefs.json, so its parent is the folder made by BenchFile, removed
  // with whatever else saving left there.
  std::filesystem::remove_all(std::filesystem::path(s.path()).parent_path());
}
BENCHMARK(BM_Save)->Unit(benchmark::kMicrosecond);

void BM_Load(benchmark::State& state) {
  engine::Log::SetEchoLevel(engine::LogType::Error);
  engine::PrefsStore s(BenchFile());
  Fill(s);
  // Puts the file on disk before timing starts, since every iteration reads it back.
  s.Save();
  for (auto _ : state) {
    if (s.Load() != engine::PrefsStore::LoadResult::Loaded) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(s.size());
  }
  std::filesystem::remove_all(std::filesystem::path(s.path()).parent_path());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
