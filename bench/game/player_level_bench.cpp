// bench_player_level: one generated level running headless through the application runtime
// (every engine module, the game, the interface; no drawing): the first scene opens the level,
// a scripted tap starts the run, and each frame of the run is timed (one frame = one 0.02 s
// physics step: the character, the lands and items, physics and contacts, animators, camera rig,
// interface). Prints the frame time median, p99 and worst (wall and thread CPU), over the frames
// from the start tap until the level ends or the frame budget is spent.
//   bench_player_level [level] [frames]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/module.h"
#include "engine/prefs/prefs.h"
#include "framework/app/app.h"
#include "game/flow/game.h"
#include "game/player/player.h"
#include "runtime.h"

namespace {
double CpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec * 1e-3;
}
double Pct(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
}
}  // namespace

int main(int argc, char** argv) {
  int level = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int maxFrames = argc > 2 ? std::max(10, std::atoi(argv[2])) : 3000;
  std::string data = "/tmp/bench_player_level";
  std::filesystem::remove_all(data);
  app::RuntimeOptions o;
  o.engine.contentDir = std::string(RUNNER_SOURCE_DIR) + "/content";
  o.engine.dataDir = data;
  o.engine.headless = true;
  o.engine.fixedFrameDt = 0.02;
  o.engine.seed = 12345;
  o.engine.writeLogFile = false;
  o.engine.settingOverrides.push_back("game.debugLevel=" + std::to_string(level));
  o.scriptedInput = true;
  app::Runtime rt(o);
  engine::Engine& e = rt.engine();
  if (!rt.LoadFirstScene("")) return 1;
  auto* input = static_cast<engine::InputSystem*>(e.subsystem(engine::SubsystemSlot::Input));
  game::Player* player = nullptr;
  for (int i = 0; i < 3000 && !player; ++i) {
    e.RunFrame(0.02);
    engine::Scene* s = engine::SceneManager::GetSceneByName("Scenes/Level_0");
    engine::Object* po = engine::Object::Find("Level/Player");
    if (s && s->isLoaded() && po && !engine::Object::Find("CanvasApp/PanelLogoScreen")) player = po->GetComponent<game::Player>();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (!player) {
    std::fprintf(stderr, "bench_player_level: the level did not open\n");
    return 1;
  }
  for (int i = 0; i < 3; ++i) e.RunFrame(0.02);
  input->scripted()->Tap(engine::Time::frameCount() + 1, {270, 600});
  for (int i = 0; i < 3; ++i) e.RunFrame(0.02);
  if (!player->isStarting()) player->StartRun();  // the start panel may sit elsewhere on this screen
  std::vector<double> wall, cpu;
  wall.reserve(maxFrames);
  cpu.reserve(maxFrames);
  engine::Ref<game::Player> ref(player);
  for (int i = 0; i < maxFrames; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = CpuMicros();
    e.RunFrame(0.02);
    cpu.push_back(CpuMicros() - c0);
    wall.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    game::Player* p = ref.get();
    if (!p || p->isDead() || p->HasFlag(game::Player::Flag::OnMovedAllWomenToChair)) break;
  }
  game::Player* p = ref.get();
  std::printf("bench_player_level: level %d, %zu running frames (%s), z %.1f\n", level, wall.size(),
              !p ? "level gone" : p->isDead() ? "died" : p->HasFlag(game::Player::Flag::OnMovedAllWomenToChair) ? "reached the end" : "still running",
              p ? p->transform()->position().z : 0.0f);
  std::printf("frame wall  us: median %.1f  p99 %.1f  worst %.1f\n", Pct(wall, 0.5), Pct(wall, 0.99), Pct(wall, 1.0));
  std::printf("frame cpu   us: median %.1f  p99 %.1f  worst %.1f\n", Pct(cpu, 0.5), Pct(cpu, 0.99), Pct(cpu, 1.0));
  return 0;
}
