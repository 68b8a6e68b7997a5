// 1000 running tweens per frame: the cost of one Tweens::Update.
//   bench_tween --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/tween/tween.h"

namespace {

using namespace engine;

std::unique_ptr<Engine> MakeEngine() {
  Log::SetEchoLevel(LogType::Error);
  EngineConfig c;
  c.contentDir = std::string(RUNNER_SOURCE_DIR) + "/content";
  c.dataDir = (std::filesystem::temp_directory_path() / "runner-bench-tween").string();
  c.headless = true;
  c.fixedFrameDt = 1.0 / 60;
  c.writeLogFile = false;
  auto e = std::make_unique<Engine>(c);
  SceneManager::CreateScene("Bench");
  return e;
}

constexpr float kDt = 1.0f / 60;

// Float tweens through a getter/setter, looping forever (yoyo) so the count stays at N.
void BM_FloatTweens(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Tweens::KillAll();
  Tweens::SetCapacity(n, 10);
  std::vector<float> values(n, 0.0f);
  for (int i = 0; i < n; ++i)
    Tween::To([&values, i] { return values[i]; }, [&values, i](float v) { values[i] = v; }, 1.0f, 0.5f + 0.001f * i)
        .SetLoops(-1, LoopType::Yoyo)
        .SetEase(Ease::InOutSine);
  for (auto _ : state) {
    Tweens::Update(kDt, kDt);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  Tweens::KillAll();
}
BENCHMARK(BM_FloatTweens)->Arg(1000);

// Local-position tweens on N objects (each update checks the target is alive and writes the transform).
void BM_TransformTweens(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto engine = MakeEngine();
  Tweens::KillAll();
  Tweens::SetCapacity(n, 10);
  for (int i = 0; i < n; ++i) {
    Object* o = Object::Create("T" + std::to_string(i));
    Tween::LocalMove(&o->transform(), {float(i % 7), 1, float(i % 5)}, 0.5f + 0.001f * i).SetLoops(-1, LoopType::Yoyo);
  }
  for (auto _ : state) Tweens::Update(kDt, kDt);
  state.SetItemsProcessed(state.iterations() * n);
  Tweens::KillAll();
  engine->Shutdown();
}
BENCHMARK(BM_TransformTweens)->Arg(1000);

// N/2 looping sequences of two transform tweens each (N tweens running in all).
void BM_Sequences(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto engine = MakeEngine();
  Tweens::KillAll();
  Tweens::SetCapacity(n, n / 2);
  for (int i = 0; i < n / 2; ++i) {
    Object* o = Object::Create("S" + std::to_string(i));
    Tween::Sequence()
        .Append(Tween::LocalMove(&o->transform(), {1, 0, 0}, 0.3f))
        .Append(Tween::Scale(&o->transform(), 2.0f, 0.3f))
        .SetLoops(-1, LoopType::Yoyo);
  }
  for (auto _ : state) Tweens::Update(kDt, kDt);
  state.SetItemsProcessed(state.iterations() * n);
  Tweens::KillAll();
  engine->Shutdown();
}
BENCHMARK(BM_Sequences)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
