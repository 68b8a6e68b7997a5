// 200 animated characters: one animator each, four animated children, a state change every
// 30 frames (so cross-fades are always running somewhere). Measures AnimationSystem::Update.
#include <benchmark/benchmark.h>

#include "engine/anim/animator.h"
#include "engine/anim/module.h"
#include "engine/core/log.h"
#include "test_world.h"
#include "engine/core/json.h"

using namespace engine;

namespace {

// Curve paths such as "Body/Head" name children by their place under the animated object, so they
// have to match the hierarchy spawned in the benchmark. Each curve ends on its starting value, so
// a repeated clip has no jump. The single bool "Run" drives both transitions: true leads from Idle
// to Run, false leads back.
const char* kController = R"({
  "parameters": [{"name": "Run", "type": "bool"}],
  "clips": [
    {"name": "Idle", "length": 1, "curves": [
      {"path": "Body", "property": "position", "interpolation": "smooth", "keys": [[0, [0, 1, 0]], [0.5, [0, 1.05, 0]], [1, [0, 1, 0]]]},
      {"path": "Body/Head", "property": "rotation", "keys": [[0, [0, -10, 0]], [0.5, [0, 10, 0]], [1, [0, -10, 0]]]}]},
    {"name": "Run", "length": 0.6, "curves": [
      {"path": "LeftLeg", "property": "rotation", "keys": [[0, [30, 0, 0]], [0.3, [-30, 0, 0]], [0.6, [30, 0, 0]]]},
      {"path": "RightLeg", "property": "rotation", "keys": [[0, [-30, 0, 0]], [0.3, [30, 0, 0]], [0.6, [-30, 0, 0]]]},
      {"path": "Body", "property": "position", "keys": [[0, [0, 1, 0]], [0.15, [0, 1.1, 0]], [0.3, [0, 1, 0]], [0.45, [0, 1.1, 0]], [0.6, [0, 1, 0]]]},
      {"path": "Body/Head", "property": "scale", "keys": [[0, [1, 1, 1]], [0.6, [1, 1, 1]]]}]}
  ],
  "layers": [{"name": "Base", "states": [{"name": "Idle", "clip": "Idle"}, {"name": "Run", "clip": "Run"}],
    "transitions": [
      {"from": "Idle", "to": "Run", "conditions": [{"param": "Run", "mode": "If"}], "duration": 0.2},
      {"from": "Run", "to": "Idle", "conditions": [{"param": "Run", "mode": "IfNot"}], "duration": 0.2}]}]
})";

void BM_Animators200(benchmark::State& state) {
  Log::SetEchoLevel(LogType::Warning);
  test::TestWorld w;
  auto& sys = w.Add<AnimationSystem>(SubsystemSlot::Animation);
  // Has to precede the spawns, whose JSON names the "Animator" component by its type.
  RegisterAnimationTypes(w.engine());
  std::string error;
  // Parsed once, outside the timed loop, then given to all 200 animators.
  auto ctrl = AnimatorController::FromJson("bench", Json::parse(kController), error);
  std::vector<Animator*> animators;
  for (int i = 0; i < 200; ++i) {
    Object* o = w.Spawn(R"({"name": "Character", "components": [{"type": "Animator"}], "children": [
        {"name": "Body", "children": [{"name": "Head"}]}, {"name": "LeftLeg"}, {"name": "RightLeg"}]})");
    auto* a = o->GetComponent<Animator>();
    a->setController(ctrl);
    animators.push_back(a);
  }
  w.Frames(1);  // the frame time the system reads: 0.02 s
  int frame = 0;
  for (auto _ : state) {
    // Every third animator is switched, 67 of the 200 (indices 0, 3, ... 198), and the value
    // alternates: frame 30 gives 30 / 30 = 1, so true; frame 60 gives 2, so false.
    if (++frame % 30 == 0)
      for (size_t i = 0; i < animators.size(); i += 3) animators[i]->SetBool("Run", (frame / 30) % 2 == 1);
    // Calling the system directly keeps the rest of the engine's frame out of the measurement.
    sys.Update(0.02f);
  }
  state.counters["animators"] = static_cast<double>(sys.animatorCount());
}
// The reported time is for one update of the whole crowd; divide by 200 for the cost per
// character.
BENCHMARK(BM_Animators200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
