// bench_running_level: 3000 fixed 0.02 s steps of the running-level workload, headless, through
// Engine::RunFrame (one frame = one physics step: component calls, physics, contacts, queries).
// Prints per-step median and p99, total wall time, peak RSS and the workload's counts.
//   bench_running_level [STEPS=3000] [--per-step FILE]
// --per-step writes one line per step: step, wall us, thread CPU us, instructions (user space, -1
// when the kernel gives no counter), to find which steps make the p99.
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/physics/module.h"
#include "workload.h"

namespace {
// Thread CPU time: on a shared machine it leaves out the time other processes took the core.
double CpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec * 1e-3;
}

// This thread's user-space instruction counter, or -1 when perf events are not allowed.
int OpenInstructionCounter() {
  perf_event_attr attr{};
  attr.type = PERF_TYPE_HARDWARE;
  attr.size = sizeof(attr);
  attr.config = PERF_COUNT_HW_INSTRUCTIONS;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  return static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
}

long long ReadCounter(int fd) {
  long long value = -1;
  if (fd < 0 || read(fd, &value, sizeof(value)) != sizeof(value)) return -1;
  return value;
}
}  // namespace

int main(int argc, char** argv) {
  int steps = 3000;
  std::string perStepFile;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--per-step") == 0 && i + 1 < argc) {
      perStepFile = argv[++i];
    } else if (int n = std::atoi(argv[i]); n > 0) {
      steps = n;
    } else {
      std::fprintf(stderr, "usage: bench_running_level [STEPS] [--per-step FILE]\n");
      return 2;
    }
  }
  engine::EngineConfig config;
  config.contentDir = std::string(RUNNER_SOURCE_DIR) + "/content";
  config.dataDir = "/tmp/bench_running_level";
  config.headless = true;
  config.fixedFrameDt = 0.02;
  config.seed = 12345;
  config.writeLogFile = false;
  engine::Engine engine(config);
  {
    engine::PhysicsSystem physics(engine);
    engine.SetSubsystem(engine::SubsystemSlot::Physics, &physics);
    engine::RegisterPhysicsTypes();
    engine::SceneManager::SetActiveScene(engine::SceneManager::CreateScene("RunningLevel"));
    runner_bench::RunningLevel level;

    std::vector<double> micros, cpu;
    std::vector<long long> instructions;
    micros.reserve(steps);
    cpu.reserve(steps);
    // Only with --per-step: reading the counter is a system call outside the timed window, but
    // it still costs the run some cache.
    const int counter = perStepFile.empty() ? -1 : OpenInstructionCounter();
    if (!perStepFile.empty()) instructions.reserve(steps);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) {
      // The thread CPU clock is a system call (about 1 us): read it outside the wall-clock window.
      long long n0 = counter >= 0 ? ReadCounter(counter) : -1;
      double c0 = CpuMicros();
      auto t0 = std::chrono::steady_clock::now();
      engine.RunFrame(0.02);
      auto t1 = std::chrono::steady_clock::now();
      cpu.push_back(CpuMicros() - c0);
      micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      if (!perStepFile.empty()) instructions.push_back(counter >= 0 ? ReadCounter(counter) - n0 : -1);
    }
    if (!perStepFile.empty()) {
      if (FILE* f = std::fopen(perStepFile.c_str(), "w")) {
        for (int i = 0; i < steps; ++i) std::fprintf(f, "%d %.2f %.2f %lld\n", i, micros[i], cpu[i], instructions[i]);
        std::fclose(f);
      } else {
        std::fprintf(stderr, "bench_running_level: cannot write %s\n", perStepFile.c_str());
      }
      if (counter >= 0) close(counter);
    }
    double total = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> sorted = micros;
    std::sort(sorted.begin(), sorted.end());
    std::sort(cpu.begin(), cpu.end());
    auto at = [](const std::vector<double>& v, double p) { return v[std::min(v.size() - 1, static_cast<size_t>(p * v.size()))]; };
    auto pct = [&](double p) { return at(sorted, p); };
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const auto& c = level.counts();
    engine::Vector3 p = level.characterPosition();
    std::printf("steps %d (physics steps %d)\n", steps, physics.stepCount());
    std::printf("step median %.1f us, p99 %.1f us, max %.1f us\n", pct(0.5), pct(0.99), sorted.back());
    std::printf("step CPU time median %.1f us, p99 %.1f us\n", at(cpu, 0.5), at(cpu, 0.99));
    std::printf("total wall time %.1f ms\n", total);
    std::printf("peak RSS %.1f MiB\n", ru.ru_maxrss / 1024.0);
    std::printf("trigger enters: items %d, walls %d\n", c.itemEnters, c.wallEnters);
    std::printf("character end position (%.3f, %.3f, %.3f)\n", p.x, p.y, p.z);
    std::printf("jumps %d, respawns %d\n", c.jumps, c.respawns);
    std::printf("ground hits: box sweeps on %d of %d steps, ray on %d\n", c.sweepGroundSteps, c.steps, c.rayGroundSteps);
    engine.Shutdown();
    engine.SetSubsystem(engine::SubsystemSlot::Physics, nullptr);
  }
  return 0;
}
