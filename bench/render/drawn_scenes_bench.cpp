// bench_drawn_scenes: the drawn frame of each scene as the player gets it (a real window with
// every module of the application runtime: the game, the interface, the anti-aliasing of the
// settings), and of a running generated level (the first scene opens Scenes/Level_0, a tap starts
// the run, frames are timed while the character runs). Each frame is one RunFrame with a fixed
// 1/60 s step; its wall time is taken, and the figures printed per scene are the median, p99 and
// worst over the timed frames, with the draw calls and triangles of the last one. With
// `--set render.countFragments=true` it also prints the last frame's overdraw per pass (the
// counting stalls every frame: take the times from a run without it).
//
//   bench_drawn_scenes [--size WxH] [--frames N] [--warmup N] [--level N] [--content DIR]
//                      [--set KEY=VALUE]... [SCENE | level]...
// No scene named: every scene of the content folder, then the running level. Run it under Xvfb
// (or SDL_VIDEODRIVER=offscreen) with LP_NUM_THREADS=2 for the software rasteriser's figures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/module.h"
#include "engine/render/module.h"
#include "engine/render/screen.h"
#include "game/player/player.h"
#include "runtime.h"

namespace {

struct Args {
  int width = 540, height = 960, frames = 300, warmup = 90, level = 1;
  std::string content = std::string(RUNNER_SOURCE_DIR) + "/content";
  std::vector<std::string> sets, scenes;
};

double Pct(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

constexpr double kDt = 1.0 / 60.0;

double CpuMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

app::RuntimeOptions Options(const Args& a, const std::string& data) {
  app::RuntimeOptions o;
  o.engine.contentDir = a.content;
  o.engine.dataDir = data;
  o.engine.headless = false;
  o.engine.fixedFrameDt = kDt;
  o.engine.seed = 12345;
  o.engine.writeLogFile = false;
  o.engine.settingOverrides = a.sets;
  o.engine.settingOverrides.push_back("platform.network=none");
  o.width = a.width;
  o.height = a.height;
  o.scriptedInput = true;
  return o;
}

// Opens the first scene with level `level` and starts the run; false when the level does not open.
bool StartLevel(app::Runtime& rt, int level) {
  engine::Engine& e = rt.engine();
  if (!rt.LoadFirstScene("")) return false;
  game::Player* player = nullptr;
  for (int i = 0; i < 3000 && !player; ++i) {
    e.RunFrame(kDt);
    engine::Scene* s = engine::SceneManager::GetSceneByName("Scenes/Level_0");
    engine::Object* po = engine::Object::Find("Level/Player");
    if (s && s->isLoaded() && po && !engine::Object::Find("CanvasApp/PanelLogoScreen")) player = po->GetComponent<game::Player>();
  }
  if (!player) return false;
  (void)level;
  for (int i = 0; i < 10; ++i) e.RunFrame(kDt);
  auto* input = static_cast<engine::InputSystem*>(e.subsystem(engine::SubsystemSlot::Input));
  input->scripted()->Tap(engine::Time::frameCount() + 1, {static_cast<float>(engine::Screen::width()) * 0.5f,
                                                          static_cast<float>(engine::Screen::height()) * 0.4f});
  for (int i = 0; i < 5; ++i) e.RunFrame(kDt);
  if (!player->isStarting()) player->StartRun();
  return true;
}

bool Measure(const Args& a, const std::string& scene) {
  const bool level = scene == "level";
  std::string data = "/tmp/bench_drawn_scenes_" + std::to_string(::getpid());
  std::filesystem::remove_all(data);
  Args args = a;
  if (level) args.sets.push_back("game.debugLevel=" + std::to_string(a.level));
  bool ok = true;
  {
    app::Runtime rt(Options(args, data));
    engine::Engine& e = rt.engine();
    auto* rs = static_cast<engine::RenderSystem*>(e.subsystem(engine::SubsystemSlot::Render));
    if (!rt.windowed() || !rs) {
      std::fprintf(stderr, "bench_drawn_scenes: no window\n");
      return false;
    }
    if (level ? !StartLevel(rt, a.level) : !rt.LoadFirstScene(scene)) {
      std::fprintf(stderr, "bench_drawn_scenes: %s did not open\n", scene.c_str());
      ok = false;
    } else {
      for (int i = 0; i < a.warmup; ++i) e.RunFrame(kDt);
      // Wall time per frame, and the CPU time the frame took on the main thread and on all threads
      // (the rasteriser's included): on a busy machine the CPU times move less than the wall time.
      std::vector<double> ms, mainCpu, allCpu;
      ms.reserve(a.frames);
      for (int i = 0; i < a.frames; ++i) {
        const double m0 = CpuMs(CLOCK_THREAD_CPUTIME_ID), a0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
        auto t0 = std::chrono::steady_clock::now();
        e.RunFrame(kDt);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        mainCpu.push_back(CpuMs(CLOCK_THREAD_CPUTIME_ID) - m0);
        allCpu.push_back(CpuMs(CLOCK_PROCESS_CPUTIME_ID) - a0);
      }
      const auto& st = rs->lastFrame();
      std::printf("%-26s %4dx%-4d median %6.2f ms  p99 %6.2f ms  worst %6.2f ms  draws %4d  tris %6d  "
                  "cpu median: main %5.2f ms, all threads %5.2f ms\n",
                  level ? ("running level " + std::to_string(a.level)).c_str() : scene.c_str(), a.width, a.height,
                  Pct(ms, 0.5), Pct(ms, 0.99), Pct(ms, 1.0), st.drawCalls, st.triangles, Pct(mainCpu, 0.5), Pct(allCpu, 0.5));
      const int64_t px = static_cast<int64_t>(engine::Screen::width()) * engine::Screen::height();
      if (px > 0 && st.skyFragments + st.opaqueFragments + st.interfaceFragments + st.postFragments > 0) {
        auto o = [px](int64_t n) { return static_cast<double>(n) / static_cast<double>(px); };
        std::printf("%-26s overdraw (fragments per pixel): sky %.2f  opaque %.2f  transparent %.2f  particles %.2f  "
                    "interface %.2f  post %.2f\n",
                    "", o(st.skyFragments), o(st.opaqueFragments), o(st.transparentFragments), o(st.particleFragments),
                    o(st.interfaceFragments), o(st.postFragments));
      }
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(data);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (s == "--size") {
      std::string v = next();
      if (std::sscanf(v.c_str(), "%dx%d", &a.width, &a.height) != 2 || a.width < 16 || a.height < 16) {
        std::fprintf(stderr, "--size WxH\n");
        return 2;
      }
    } else if (s == "--frames") {
      a.frames = std::max(10, std::atoi(next().c_str()));
    } else if (s == "--warmup") {
      a.warmup = std::max(0, std::atoi(next().c_str()));
    } else if (s == "--level") {
      a.level = std::max(1, std::atoi(next().c_str()));
    } else if (s == "--content") {
      a.content = next();
    } else if (s == "--set") {
      a.sets.push_back(next());
    } else if (!s.empty() && s[0] == '-') {
      std::fprintf(stderr, "unknown flag %s\n", s.c_str());
      return 2;
    } else {
      a.scenes.push_back(s);
    }
  }
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("LP_NUM_THREADS", "2", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  engine::Log::SetEchoLevel(engine::LogType::Error);
  if (a.scenes.empty()) {
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(a.content + "/scenes"))
      if (f.path().extension() == ".json") names.push_back("Scenes/" + f.path().stem().string());
    std::sort(names.begin(), names.end());
    a.scenes = names;
    a.scenes.push_back("level");
  }
  bool ok = true;
  for (const auto& s : a.scenes) ok = Measure(a, s) && ok;
  return ok ? 0 : 1;
}
