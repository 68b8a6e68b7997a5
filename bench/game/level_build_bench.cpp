// Level build time at levels 1, 50 and 100, through the real level scene (tools/levelgen's
// level runner). Two figures per level:
//   BM_LevelBuild/<level>  the time of the whole round (scene load with the build, then its unload)
//   counters gen_p50_ms, gen_p99_ms, gen_max_ms: the generator's own stopwatch (the time it logs),
//   the budget being 2 ms at level 100 on one core.
// Item templates that the content does not have yet are stood in for by minimal ones, so that the
// item pass does its whole work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "generation_world.h"

namespace {

levelgen::LevelRunner& TheRunner() {
  static std::unique_ptr<levelgen::LevelRunner> runner = [] {
    auto i = std::make_unique<levelgen::LevelRunner>();
    gentest::AddStandIns(/*onlyMissing=*/true);
    engine::Log::SetEchoLevel(engine::LogType::Error);
    return i;
  }();
  return *runner;
}

void BM_LevelBuild(benchmark::State& state) {
  levelgen::LevelRunner& runner = TheRunner();
  int level = static_cast<int>(state.range(0));
  std::vector<double> ms;
  uint32_t seed = 1;
  size_t items = 0, lands = 0;
  for (auto _ : state) {
    levelgen::LevelBuild b = runner.Build(level, seed++);
    ms.push_back(b.record.buildMs);
    items += b.record.items.size();
    lands += b.record.lands.size();
  }
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
  state.counters["gen_p50_ms"] = at(0.5);
  state.counters["gen_p99_ms"] = at(0.99);
  state.counters["gen_max_ms"] = ms.empty() ? 0.0 : ms.back();
  state.counters["lands"] = static_cast<double>(lands) / std::max<size_t>(1, ms.size());
  state.counters["items"] = static_cast<double>(items) / std::max<size_t>(1, ms.size());
}
BENCHMARK(BM_LevelBuild)->Arg(1)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
