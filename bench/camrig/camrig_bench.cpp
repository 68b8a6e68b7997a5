// The character's per-step path query: the closest point on a 20-waypoint curved track path
// (whole path, 4 steps per segment), then the orientation there.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cmath>

#include "engine/camrig/module.h"
#include "engine/camrig/path.h"
#include "engine/core/log.h"
#include "test_world.h"

using namespace engine;

namespace {

void BM_TrackPathClosestPointAndOrientation(benchmark::State& state) {
  Log::SetEchoLevel(LogType::Warning);
  test::TestWorld w;
  RegisterCameraRigTypes();
  std::string wps;
  for (int i = 0; i < 20; ++i)
    wps += (i ? "," : "") + fmt::format(R"({{"position": [{}, 0, {}]}})", 3 * std::sin(i * 0.4f), i * 2.0f);
  Object* o = w.Spawn(R"({"name": "Land", "components": [{"type": "SmoothPath", "waypoints": [)" + wps + "]}]}");
  auto* path = o->GetComponent<SmoothPath>();
  float z = 0;
  for (auto _ : state) {
    z = z > 38 ? 0 : z + 0.06f;
    float u = path->FindClosestPoint(Vector3(0.5f, 0.6f, z), 0, -1, 4);
    u = Mathf::Clamp(u, path->MinPos() + 0.01f, path->MaxPos() - 0.01f);
    benchmark::DoNotOptimize(path->EvaluateOrientation(u));
  }
}
BENCHMARK(BM_TrackPathClosestPointAndOrientation)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
