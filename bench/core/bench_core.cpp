// Core costs: cloning and destroying a 50-object template, one frame of 10,000 active
// components that each override Update (plus FixedUpdate on a fifth of them), and tearing down
// N root objects (destroyed in one frame in the order made, or unloaded with their scene): the
// time per root stays flat as N grows.
#include <benchmark/benchmark.h>

#include "engine/core/component.h"
#include "engine/core/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"
#include "test_world.h"
#include "engine/core/json.h"

using namespace engine;

namespace {

class Spinner : public Component {
  ENGINE_COMPONENT(Spinner)
 public:
  float m_speed = 1;
  Ref<Transform> m_target;
  float angle = 0;
  static void Reflect(TypeBuilder<Spinner>& t) { t.Field("m_speed", &Spinner::m_speed).Field("m_target", &Spinner::m_target); }
  void Update() override { angle += m_speed * 0.016f; }
};

class Stepper : public Component {
  ENGINE_COMPONENT(Stepper)
 public:
  int steps = 0;
  void FixedUpdate() override { ++steps; }
  void Update() override { ++steps; }
};

// A template of 50 objects: a root with 7 branches of 7 leaves, each with a component.
std::string FiftyObjectTemplate() {
  std::string children;
  for (int b = 0; b < 7; ++b) {
    std::string leaves;
    for (int l = 0; l < 6; ++l)
      leaves += std::string(l ? "," : "") + "{\"name\": \"L" + std::to_string(l) +
                "\", \"components\": [{\"type\": \"Spinner\", \"m_speed\": 2, \"m_target\": \"..\"}]}";
    children += std::string(b ? "," : "") + "{\"name\": \"B" + std::to_string(b) +
                "\", \"components\": [{\"type\": \"Spinner\", \"m_target\": \"L0\"}], \"children\": [" + leaves + "]}";
  }
  return "{\"root\": {\"name\": \"Root\", \"components\": [{\"type\": \"Spinner\"}], \"children\": [" + children + "]}}";
}

void BM_InstantiateDestroy50(benchmark::State& state) {
  TypeRegistry::Register<Spinner>();
  test::TestWorld w;
  auto tmpl = ContentLoader::BuildTemplate("Fifty", Json::parse(FiftyObjectTemplate()), "<bench>");
  if (!tmpl) {
    state.SkipWithError("template refused");
    return;
  }
  int objects = 0;
  for (auto _ : state) {
    Object* o = Object::Instantiate(*tmpl);
    Object::Destroy(o);
    w.engine().world().FlushDestroyed(w.engine().time().time);
    ++objects;
  }
  state.counters["objects/clone"] = 50;
  state.SetItemsProcessed(objects);
}
BENCHMARK(BM_InstantiateDestroy50)->Unit(benchmark::kMicrosecond);

void BM_Frame10kComponents(benchmark::State& state) {
  TypeRegistry::Register<Spinner>();
  TypeRegistry::Register<Stepper>();
  test::TestWorld w({.frameDt = 1.0 / 60.0});
  for (int i = 0; i < 10000; ++i) {
    Object* o = Object::Create("o" + std::to_string(i));
    if (i % 5 == 0) o->AddComponent<Stepper>();
    else o->AddComponent<Spinner>();
  }
  w.Frames(2);
  for (auto _ : state) w.engine().RunFrame();
  state.counters["components"] = 10000;
}
BENCHMARK(BM_Frame10kComponents)->Unit(benchmark::kMicrosecond);

// Tears down `roots` root objects, each with a component, per iteration: arg 1 = 0 destroys them
// all in one frame (Object::Destroy in the order made), 1 unloads their scene.
void BM_TeardownRoots(benchmark::State& state) {
  TypeRegistry::Register<Stepper>();
  test::TestWorld w;
  const int roots = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Scene* scene = SceneManager::CreateScene("Crowd");
    SceneManager::SetActiveScene(scene);
    std::vector<Object*> made;
    made.reserve(roots);
    for (int i = 0; i < roots; ++i) {
      made.push_back(Object::Create("R"));
      made.back()->AddComponent<Stepper>();
    }
    state.ResumeTiming();
    if (state.range(1) == 0) {
      for (Object* o : made) Object::Destroy(o);
      w.Frames(1);
    }
    SceneManager::UnloadSceneAsync(scene);
    w.Frames(2);
  }
  state.counters["ns/root"] =
      benchmark::Counter(static_cast<double>(roots), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TeardownRoots)
    ->ArgsProduct({{25000, 50000, 100000, 200000}, {0, 1}})
    ->ArgNames({"roots", "unload"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Log::SetEchoLevel(LogType::Warning);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
