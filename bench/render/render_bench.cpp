// A frame of 300 lit, fogged objects at 540 x 960: drawn with GL (llvmpipe in CI) with the default
// 4 samples (kept even on a software rasteriser), with the FXAA pass (what a software rasteriser
// gets by default), without anti-aliasing, and with the null renderer
// (headless). Each iteration is one whole engine frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/render/module.h"
#include "test_world.h"

namespace {

// Writes a scene as JSON text, loads it into a test world and times RunFrame on it. Entry produces
// one object of a grid, and Run is the shared body that the four registered benchmarks call with
// their own headless flag and anti-aliasing choice. Run writes the settings before it adds the
// render system, loads the scene after that, and runs a few untimed frames ahead of the measured
// loop. A failed setup is reported through SkipWithError and returns before a frame is timed.
std::string Entry(int i) {
  static const char* meshes[] = {"box", "sphere", "capsule", "cylinder", "torus"};
  static const char* materials[] = {"showroom_red", "showroom_blue", "showroom_yellow", "showroom_green", "showroom_pink"};
  float x = static_cast<float>((i % 10) - 5) * 0.9f, z = 2.0f + static_cast<float>(i / 10) * 1.5f;
  // The mesh changes with each object and the material after every five, so 25 pairs come up
  // before one repeats. Object 37 stands at x 1.8, z 6.5 and gets the capsule in yellow.
  return "{\"name\": \"O" + std::to_string(i) + "\", \"position\": [" + std::to_string(x) + ", 0.5, " + std::to_string(z) +
         "], \"rotation\": [0, " + std::to_string(i * 17 % 360) + ", 0], \"components\": [{\"type\": \"MeshRenderer\", \"mesh\": \"mesh:" +
         meshes[i % 5] + "\", \"material\": \"material:" + materials[(i / 5) % 5] + "\"}]}";
}

enum class Aa { Msaa4, Fxaa, Off };

void Run(benchmark::State& state, bool headless, Aa aa = Aa::Msaa4) {
  // The last argument 0 keeps a value that the environment already has, so a caller can still
  // choose another driver or thread count.
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  engine::test::TestWorldOptions o;
  o.frameDt = 1.0 / 60.0;
  engine::test::TestWorld w(o);
  engine::RegisterRenderTypes(w.engine());
  if (aa == Aa::Fxaa) w.engine().settings().Set("render.fxaa", "true");
  if (aa == Aa::Off) w.engine().settings().Set("render.msaa", "0");
  if (aa == Aa::Msaa4) w.engine().settings().Set("render.msaaOnSoftware", "true");
  engine::RenderOptions ro;
  ro.headless = headless;
  ro.vsync = false;
  auto& rs = w.Add<engine::RenderSystem>(engine::SubsystemSlot::Render, ro);
  if (!rs.ok()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  std::string doc = R"({"objects": [
    {"name": "Cam", "tag": "MainCamera", "position": [0, 5, -8], "rotation": [20, 0, 0], "components": [{"type": "Camera"}]},
    {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light"}]},
    {"name": "Fx", "position": [0, 1, 3], "components": [{"type": "ParticleSystem", "loop": true, "rateOverTime": 100, "startLifetime": 1}]},
    {"name": "Settings", "components": [{"type": "SceneRenderSettings", "fog": true, "fogDensity": 0.03, "skybox": "material:showroom_sky"}]})";
  // The text above leaves the objects array open. Each entry brings its own leading comma, and the
  // brackets are closed after the loop.
  for (int i = 0; i < 300; ++i) doc += ",\n" + Entry(i);
  doc += "]}";
  if (!w.LoadScene(doc)) {
    state.SkipWithError("scene refused");
    return;
  }
  w.Frames(5);  // uploads and first-use costs
  for (auto _ : state) w.engine().RunFrame();
  // Both counters describe the last frame alone, not a sum over the iterations.
  state.counters["drawCalls"] = rs.lastFrame().drawCalls;
  state.counters["triangles"] = rs.lastFrame().triangles;
}

void BM_DrawnFrame300(benchmark::State& state) { Run(state, false); }
void BM_DrawnFrame300Fxaa(benchmark::State& state) { Run(state, false, Aa::Fxaa); }
void BM_DrawnFrame300NoAa(benchmark::State& state) { Run(state, false, Aa::Off); }
void BM_HeadlessFrame300(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_DrawnFrame300)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DrawnFrame300Fxaa)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DrawnFrame300NoAa)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HeadlessFrame300)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
