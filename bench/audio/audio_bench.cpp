// The silent device's cost per 0.02 s frame with a few sources playing (music, footsteps, an
// engine loop and one-shots), as in a headless run of a level.
#include <benchmark/benchmark.h>

#include "engine/audio/audio.h"
#include "engine/audio/module.h"
#include "engine/core/log.h"
#include "test_world.h"

using namespace engine;

namespace {

void BM_SilentDeviceFrame(benchmark::State& state) {
  Log::SetEchoLevel(LogType::Warning);
  test::TestWorld w;
  auto& audio = w.Add<AudioSystem>(SubsystemSlot::Audio, true);
  RegisterAudioTypes(w.engine());
  std::vector<AudioSource*> sources;
  for (const char* clip : {"bg_music", "walk", "using_car"}) {
    Object* o = w.Spawn(std::string(R"({"name": "S", "components": [{"type": "AudioSource", "loop": true, "clip": "clip:)") +
                        clip + "\"}]}");
    sources.push_back(o->GetComponent<AudioSource>());
  }
  auto pop = w.engine().assets().Load<AudioClip>("get_rose");
  w.Frames(1);
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 10 == 0) sources[0]->PlayOneShot(pop);
    audio.Update(0.02f);
  }
  state.counters["sources"] = 3;
}
BENCHMARK(BM_SilentDeviceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
