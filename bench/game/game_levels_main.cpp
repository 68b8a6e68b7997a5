// bench_game_levels: the whole game played headless by the autoplay bot, level by level, with the
// CPU cost of every frame and what happened in it.
//
// For each level asked for, a fresh game (new data folder, every engine module, the first scene)
// starts at that level with frames of a fixed 0.02 s. The bot plays it to its result, takes the
// result panel's offer, and the game builds the next level; once that one is playable the game
// restarts it (as the failure panel's restart button does) and the run ends when the restarted
// level is playable. Every frame is timed around Engine::RunFrame: the thread CPU clock is read
// just outside the wall-clock window. The frame profile names each frame's events ("scene load",
// "level build", "fracture", "reward fly-in", ...) and its slowest loop phase, so the worst
// frames say what made them.
//
// Prints per level: the frames of the level (from the frame that loads its scene to the restarted
// level being playable) as median, p99 and worst thread CPU, the worst frame of each kind, the
// slowest frames, and the next-level and restart times from the request (the frame whose end
// unloads the old level) to the first frame that shows the start button. The loading frames (the
// first scene with its logo and loading bar, which loads ahead what the first level needs, up to
// the frame that builds the level) are summed up apart with their worst frame.
//
//   bench_game_levels [--levels 1,20,100] [--seed N] [--repeat R] [--restarts N] [--content DIR]
//                     [--json FILE] [--window WxH] [--frames N] [--top K] [--set KEY=VALUE]...
//
// --window opens a real window (needs a display) and prints the resident memory: when the level
// first shows its start button, the most seen (every 10th frame) from the level build to the end
// of the run, and the process's peak; --frames caps the frames per level (default 20000); --restarts N restarts the next level
// N times (default 1) for more samples of a warm level build.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "autoplay.h"
#include "engine/core/engine.h"
#include "engine/core/frame_profile.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/input/module.h"
#include "framework/app/app.h"
#include "game/flow/game.h"
#include "game/flow/level.h"
#include "level_report.h"
#include "runtime.h"

namespace {

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// Peak resident memory of the process (VmHWM) in MiB.
double PeakResidentMiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

double Pct(std::vector<double> v, double p) { return app::Percentile(v, p); }

struct Frame {
  int64_t frame = 0;
  double cpuMs = 0, wallMs = 0;
  std::string cause;       // the events of the frame, or "play" / "first frame after load"
  std::string phases;      // the slowest phases with their wall time
};

struct Transition {
  const char* what;        // "next level", "restart"
  int frames = 0;
  double wallMs = 0, cpuMs = 0;
};

struct LevelRun {
  int level = 0;
  uint32_t seed = 0;
  std::string outcome = "unfinished";
  std::vector<Frame> frames;        // the level's frames (after start-up)
  int startupFrames = 0;
  double startupCpuMs = 0;
  Frame startupWorst;                // the slowest frame of the first scene's hold
  std::vector<Transition> transitions;
  double rssPlayingMiB = 0, rssPeakMiB = 0;
  double rssLevelMaxMiB = 0;  // the most resident memory seen (every 10th frame) once the level is built
  double rssLevelMaxFileMiB = 0;  // of it, the pages that map files
};

std::string PhaseSummary(const engine::FrameProfile& p) {
  std::vector<std::pair<double, int>> order;
  for (int i = 0; i < engine::kFramePhaseCount; ++i) order.emplace_back(p.phaseMs[static_cast<size_t>(i)], i);
  std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::string s;
  for (size_t i = 0; i < 3 && i < order.size(); ++i) {
    if (order[i].first < 0.01) break;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%s %.2f", s.empty() ? "" : ", ",
                  engine::FramePhaseName(static_cast<engine::FramePhase>(order[i].second)), order[i].first);
    s += buf;
  }
  return s;
}

std::string MarksOf(const engine::FrameProfile& p) {
  std::vector<std::string> seen;
  for (const char* m : p.marks)
    if (std::find(seen.begin(), seen.end(), m) == seen.end()) seen.emplace_back(m);
  std::string s;
  for (auto& m : seen) s += (s.empty() ? "" : " + ") + m;
  return s;
}

bool StartButtonUp() {
  engine::Object* o = engine::Object::Find("CanvasLevel/PanelStart/ButtonFullScreen");
  return o && o->activeInHierarchy() && engine::Object::Find("Level/Player");
}

game::Game* TheGame() { return framework::App::instance ? framework::App::instance->GetGame<game::Game>() : nullptr; }

struct Options {
  std::vector<int> levels{1, 20, 100};
  uint32_t seed = 1;
  int repeat = 1;
  std::string content = std::string(RUNNER_SOURCE_DIR) + "/content";
  std::string json;
  bool windowed = false;
  int width = 540, height = 960;
  int maxFrames = 20000;
  int top = 5;
  int restarts = 1;
  std::vector<std::string> sets;
};

LevelRun PlayLevel(const Options& opt, int level, uint32_t seed) {
  LevelRun run;
  run.level = level;
  run.seed = seed;
  const std::string data = "/tmp/bench_game_levels_" + std::to_string(::getpid());
  std::filesystem::remove_all(data);
  {
    app::RuntimeOptions o;
    o.engine.contentDir = opt.content;
    o.engine.dataDir = data;
    o.engine.headless = !opt.windowed;
    o.engine.fixedFrameDt = 0.02;
    o.engine.seed = seed;
    o.engine.settingOverrides = opt.sets;
    o.engine.settingOverrides.push_back("game.debugLevel=" + std::to_string(level));
    o.width = opt.width;
    o.height = opt.height;
    o.scriptedInput = true;
    app::Runtime rt(o);
    engine::Engine& e = rt.engine();
    engine::Log::SetEchoLevel(engine::LogType::Error);
    auto* input = e.Find<engine::InputSystem>();
    if (!input || !input->scripted()) {
      std::fprintf(stderr, "bench_game_levels: no scripted input\n");
      std::exit(1);
    }
    input->scripted()->setTouchSupported(true);
    app::Autoplay bot(e, *input->scripted());
    app::LevelWatcher watcher(seed);
    watcher.onLevelFinished = [&](const app::LevelResult& r) { run.outcome = r.victory ? "victory" : "failure"; };
    engine::FrameProfiling(true);
    if (!rt.LoadFirstScene("")) {
      std::fprintf(stderr, "bench_game_levels: the first scene did not load\n");
      std::exit(1);
    }

    // Where the run is: start-up until the frame that builds the level, then the level; a transition runs
    // from the frame that unloads a level to the frame that shows the next one's start button.
    bool inLevel = false;
    engine::Ref<game::Level> current;
    bool waitingPlayable = false;
    int restartsAsked = 0;
    Transition pending{"", 0, 0, 0};
    bool afterLoad = false;
    int settle = 0;  // frames the latest level has been playable since a next level or restart
    int levelNumber = 0;
    for (int i = 0; i < opt.maxFrames && !e.quitRequested(); ++i) {
      bot.BeforeFrame();
      const double c0 = ThreadCpuMs();
      const auto t0 = std::chrono::steady_clock::now();
      e.RunFrame();
      const auto t1 = std::chrono::steady_clock::now();
      const double c1 = ThreadCpuMs();
      watcher.AfterFrame(e);
      const engine::FrameProfile& prof = engine::LastFrameProfile();
      Frame f;
      f.frame = prof.frame;
      f.cpuMs = c1 - c0;
      f.wallMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
      f.cause = MarksOf(prof);
      const bool loadedNow = f.cause.find("scene load") != std::string::npos;
      if (f.cause.empty()) f.cause = afterLoad ? "first frame after load" : "play";
      f.phases = PhaseSummary(prof);
      afterLoad = loadedNow;

      game::Game* g = TheGame();
      game::Level* lv = g ? g->currentLevel() : nullptr;
      if (!inLevel) {
        if (f.cause.find("level build") != std::string::npos) inLevel = true;
        else {
          ++run.startupFrames;
          run.startupCpuMs += f.cpuMs;
          if (f.cpuMs > run.startupWorst.cpuMs) run.startupWorst = f;
          continue;
        }
      }
      run.frames.push_back(f);
      if (opt.windowed && run.frames.size() % 10 == 0) {
        double resident = 0, fileBacked = 0;
        app::ResidentSplitMiB(resident, fileBacked);
        if (resident > run.rssLevelMaxMiB) {
          run.rssLevelMaxMiB = resident;
          run.rssLevelMaxFileMiB = fileBacked;
        }
      }
      if (!current.get() && lv && !waitingPlayable) {
        current = lv;
        levelNumber = g->levelNumber();
      }
      // The level went away: a next level or a restart was asked for in this frame.
      if (current.get() == nullptr && !waitingPlayable && run.frames.size() > 1) {
        waitingPlayable = true;
        pending = Transition{"", 0, 0, 0};
      }
      if (waitingPlayable) {
        ++pending.frames;
        pending.wallMs += f.wallMs;
        pending.cpuMs += f.cpuMs;
        if (StartButtonUp()) {  // the new scene is up with its character and start button
          waitingPlayable = false;
          current = lv;
          pending.what = g->levelNumber() == levelNumber ? "restart" : "next level";
          levelNumber = g->levelNumber();
          run.transitions.push_back(pending);
          settle = 0;
        }
      }
      if (opt.windowed && run.rssPlayingMiB == 0 && StartButtonUp()) run.rssPlayingMiB = app::ResidentMiB();
      // The next level is playable: a few frames later the game restarts it, as the failure
      // panel's restart button does (--restarts times), then the run ends.
      if (!run.transitions.empty() && !waitingPlayable && current.get() && ++settle >= 10) {
        if (restartsAsked >= opt.restarts) break;
        ++restartsAsked;
        settle = 0;
        bot.Release();
        g->RestartCurrentLevel(current.get()->gameObject()->scene());
      }
    }
    if (opt.windowed && run.rssPlayingMiB == 0) run.rssPlayingMiB = app::ResidentMiB();
    run.rssPeakMiB = PeakResidentMiB();
    engine::FrameProfiling(false);
    e.NotifyQuit();
  }
  std::filesystem::remove_all(data);
  return run;
}

std::vector<int> ParseLevels(const std::string& text) {
  std::vector<int> out;
  std::stringstream ss(text);
  std::string part;
  while (std::getline(ss, part, ',')) {
    int n = std::atoi(part.c_str());
    if (n < 1) {
      std::fprintf(stderr, "bench_game_levels: \"%s\" is not a level number; skipped\n", part.c_str());
      continue;
    }
    out.push_back(n);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "bench_game_levels: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--levels") opt.levels = ParseLevels(next());
    else if (a == "--seed") opt.seed = static_cast<uint32_t>(std::strtoul(next().c_str(), nullptr, 10));
    else if (a == "--repeat") opt.repeat = std::max(1, std::atoi(next().c_str()));
    else if (a == "--content") opt.content = next();
    else if (a == "--json") opt.json = next();
    else if (a == "--frames") opt.maxFrames = std::max(100, std::atoi(next().c_str()));
    else if (a == "--top") opt.top = std::max(0, std::atoi(next().c_str()));
    else if (a == "--restarts") opt.restarts = std::clamp(std::atoi(next().c_str()), 0, 1000);
    else if (a == "--set") opt.sets.push_back(next());
    else if (a == "--window") {
      opt.windowed = true;
      if (std::sscanf(next().c_str(), "%dx%d", &opt.width, &opt.height) != 2 || opt.width < 64 || opt.height < 64) {
        std::fprintf(stderr, "bench_game_levels: --window takes WxH\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "bench_game_levels: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (opt.levels.empty()) return 2;

  std::FILE* json = opt.json.empty() ? nullptr : std::fopen(opt.json.c_str(), "w");
  if (!opt.json.empty() && !json) {
    std::fprintf(stderr, "bench_game_levels: cannot write %s\n", opt.json.c_str());
    return 2;
  }
  std::vector<double> allCpu;
  double allWorst = 0, worstTransition = 0, loadingWorst = 0;
  for (int level : opt.levels) {
    for (int r = 0; r < opt.repeat; ++r) {
      LevelRun run = PlayLevel(opt, level, opt.seed + static_cast<uint32_t>(r));
      std::vector<double> cpu, wall;
      for (auto& f : run.frames) {
        cpu.push_back(f.cpuMs);
        wall.push_back(f.wallMs);
      }
      allCpu.insert(allCpu.end(), cpu.begin(), cpu.end());
      const double worst = cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end());
      allWorst = std::max(allWorst, worst);
      std::printf("level %d (seed %u, %s): %zu frames; frame CPU ms median %.3f  p99 %.3f  worst %.3f"
                  "  (wall median %.3f  p99 %.3f  worst %.3f)\n",
                  run.level, run.seed, run.outcome.c_str(), run.frames.size(), Pct(cpu, 50), Pct(cpu, 99), worst,
                  Pct(wall, 50), Pct(wall, 99), wall.empty() ? 0 : *std::max_element(wall.begin(), wall.end()));
      // The worst frame of each kind of event.
      std::map<std::string, const Frame*> byCause;
      std::map<std::string, int> countByCause;
      for (auto& f : run.frames) {
        ++countByCause[f.cause];
        const Frame*& w = byCause[f.cause];
        if (!w || f.cpuMs > w->cpuMs) w = &f;
      }
      std::vector<const Frame*> kinds;
      for (auto& [cause, f] : byCause) kinds.push_back(f);
      std::sort(kinds.begin(), kinds.end(), [](auto* a, auto* b) { return a->cpuMs > b->cpuMs; });
      for (const Frame* f : kinds)
        std::printf("  worst %-40s %7.3f ms CPU (%d frames; frame %lld: %s)\n", f->cause.c_str(), f->cpuMs,
                    countByCause[f->cause], static_cast<long long>(f->frame), f->phases.c_str());
      std::vector<const Frame*> order;
      for (auto& f : run.frames) order.push_back(&f);
      std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->cpuMs > b->cpuMs; });
      for (int k = 0; k < opt.top && k < static_cast<int>(order.size()); ++k)
        std::printf("  slow #%d: frame %lld %.3f ms CPU %.3f wall: %s [%s]\n", k + 1, static_cast<long long>(order[k]->frame),
                    order[k]->cpuMs, order[k]->wallMs, order[k]->cause.c_str(), order[k]->phases.c_str());
      // Each kind of transition: its count, frames, and median and worst wall and CPU.
      for (const char* kind : {"next level", "restart"}) {
        std::vector<double> tw, tc;
        int frames = 0;
        for (auto& t : run.transitions)
          if (std::strcmp(t.what, kind) == 0) {
            tw.push_back(t.wallMs);
            tc.push_back(t.cpuMs);
            frames = std::max(frames, t.frames);
          }
        if (tw.empty()) continue;
        const double worstWall = *std::max_element(tw.begin(), tw.end());
        worstTransition = std::max(worstTransition, worstWall);
        std::printf("  %s (x%zu): request to playable %d frames, wall median %.2f worst %.2f ms, CPU median %.2f worst %.2f ms\n",
                    kind, tw.size(), frames, Pct(tw, 50), worstWall, Pct(tc, 50), *std::max_element(tc.begin(), tc.end()));
      }
      loadingWorst = std::max(loadingWorst, run.startupWorst.cpuMs);
      std::printf("  loading (the first scene until the level builds): %d frames, %.2f ms CPU, worst %.3f ms CPU"
                  " (frame %lld: %s)\n",
                  run.startupFrames, run.startupCpuMs, run.startupWorst.cpuMs,
                  static_cast<long long>(run.startupWorst.frame), run.startupWorst.phases.c_str());
      if (opt.windowed)
        std::printf("  resident memory: %.1f MiB with the level playable, %.1f MiB at most while it plays (%.1f MiB of it"
                    " mapped files, %.1f MiB the process's own), peak %.1f MiB\n",
                    run.rssPlayingMiB, run.rssLevelMaxMiB, run.rssLevelMaxFileMiB,
                    run.rssLevelMaxMiB - run.rssLevelMaxFileMiB, run.rssPeakMiB);
      if (json) {
        std::fprintf(json,
                     "{\"level\":%d,\"seed\":%u,\"outcome\":\"%s\",\"frames\":%zu,\"cpuMsP50\":%.4f,\"cpuMsP99\":%.4f,"
                     "\"cpuMsMax\":%.4f,\"worstCause\":\"%s\"",
                     run.level, run.seed, run.outcome.c_str(), run.frames.size(), Pct(cpu, 50), Pct(cpu, 99), worst,
                     order.empty() ? "" : order[0]->cause.c_str());
        for (const char* kind : {"next level", "restart"}) {
          int count = 0;
          double wallMax = 0, cpuMax = 0;
          for (auto& t : run.transitions)
            if (std::strcmp(t.what, kind) == 0) {
              ++count;
              wallMax = std::max(wallMax, t.wallMs);
              cpuMax = std::max(cpuMax, t.cpuMs);
            }
          if (count)
            std::fprintf(json, ",\"%s\":{\"count\":%d,\"wallMsMax\":%.3f,\"cpuMsMax\":%.3f}",
                         std::strcmp(kind, "restart") == 0 ? "restart" : "nextLevel", count, wallMax, cpuMax);
        }
        if (opt.windowed)
          std::fprintf(json, ",\"rssMiB\":%.1f,\"rssLevelMaxMiB\":%.1f,\"rssPeakMiB\":%.1f", run.rssPlayingMiB,
                       run.rssLevelMaxMiB, run.rssPeakMiB);
        std::fprintf(json, "}\n");
      }
    }
  }
  std::printf("all levels: %zu frames; frame CPU ms median %.3f  p99 %.3f  worst %.3f; loading worst %.3f;"
              " slowest transition %.2f ms wall\n",
              allCpu.size(), Pct(allCpu, 50), Pct(allCpu, 99), allWorst, loadingWorst, worstTransition);
  if (json) std::fclose(json);
  return 0;
}
