// The engine instance and the frame loop.
//
// One Engine exists at a time (tests make a fresh one per test). Modules above the core
// (physics, input, rendering, tweens, ...) plug in as Subsystems in fixed slots; the order in
// which the loop calls them lives in one function, Engine::RunFrame (engine.cpp), with one
// named call per phase:
//   1. input and window events, then AfterInput (the interface hit-tests new pointers, so that
//      "is the pointer over the interface" is right from the first Update); the main-thread queue
//   2. physics steps from the accumulator: FixedUpdate calls, then the physics slot (push moved
//      transforms, simulate, pull bodies, contacts), then routines waiting for a physics step
//   3. Start calls due, Update calls, named delayed calls, routines, tweens, animators
//   4. LateUpdate calls, camera brain, interface layout and pointer events
//   5. destruction flush, scene load/unload steps
//   6. draw and present (nothing when headless)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/handle.h"

namespace engine {

class Settings;
class SceneManagerImpl;
class World;
class AssetDatabase;

enum class FramePhase : uint8_t {
  Idle, Input, MainQueue, FixedUpdate, PhysicsStep, Update, LateUpdate, Interface, Flush, SceneSteps, Render
};
const char* FramePhaseName(FramePhase p);

enum class SubsystemSlot : uint8_t {
  Input, Physics, Animation, Tween, CameraRig, Interface, Audio, Prefs, Platform, Net, Render, Count
};

// A module plugged into the loop. Each hook is called only in its phase (see RunFrame).
class Subsystem {
 public:
  virtual ~Subsystem() = default;
  virtual void PollInput() {}                 // phase 1 (Input slot)
  virtual void AfterInput() {}                // phase 1, right after the input was read (every slot)
  virtual void PhysicsStep(float dt) {}       // phase 2 (Physics slot), once per step
  virtual void Update(float dt) {}            // phase 3, after component Update calls
  virtual void LateUpdate(float dt) {}        // phase 4, after component LateUpdate calls
  virtual void Render() {}                    // phase 6
  virtual void OnApplicationPause(bool paused) {}
  virtual void OnQuit() {}                    // before scenes are torn down
};

struct EngineConfig {
  std::string contentDir;   // folder holding scenes/, templates/, settings.json; empty: found from the cwd
  std::string dataDir;      // persistent data; empty: $XDG_DATA_HOME/runner or ~/.local/share/runner
  bool headless = true;
  double fixedFrameDt = 0;  // > 0: every frame lasts exactly this long and the clock is fixed
  std::optional<uint32_t> seed;
  bool writeLogFile = true;
  std::vector<std::string> settingOverrides;  // "KEY=VALUE" from --set
};

struct RunLimits {
  int64_t maxFrames = -1;     // < 0: no limit
  double maxSeconds = -1;     // game time (unscaled); < 0: no limit
};

class Engine {
 public:
  explicit Engine(EngineConfig config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Get();        // asserts that an engine exists
  static Engine* TryGet();

  const EngineConfig& config() const { return config_; }
  const std::string& contentDir() const { return config_.contentDir; }
  const std::string& dataDir() const { return config_.dataDir; }
  bool headless() const { return config_.headless; }

  // Not owned; the caller keeps the subsystem alive until it is removed or the engine is gone.
  void SetSubsystem(SubsystemSlot slot, Subsystem* s);
  Subsystem* subsystem(SubsystemSlot slot) const;

  // One frame of `dt` seconds (unscaled; capped at the maximum frame duration for physics).
  // With dt < 0 the frame lasts the configured fixed duration or the measured real time.
  void RunFrame(double dt = -1);
  // Frames until Quit() or a limit, paced to the target frame rate in real-time mode; returns the
  // number of frames run. The caller sends the quit notification (NotifyQuit or Shutdown).
  int64_t Run(const RunLimits& limits = {});
  void Quit();
  bool quitRequested() const { return quit_; }
  // Calls OnApplicationQuit on components and OnQuit on subsystems (once).
  void NotifyQuit();
  // The application went to the background (true) or came back (false).
  void SetApplicationPaused(bool paused);
  bool applicationPaused() const { return appPaused_; }
  // The application window gained or lost focus.
  Event<bool>& onFocusChanged() { return onFocusChanged_; }

  FramePhase phase() const { return phase_; }
  void SetPhase(FramePhase p) { phase_ = p; }

  Settings& settings() { return *settings_; }
  World& world() { return *world_; }
  SceneManagerImpl& scenes() { return *scenes_; }
  AssetDatabase& assets() { return *assets_; }

  // Frame timing (read through the Time facade).
  struct TimeState {
    double time = 0, unscaledTime = 0, fixedTime = 0, realStart = 0;
    float deltaTime = 0, unscaledDeltaTime = 0, timeScale = 1, fixedDeltaTime = 0.02f, maximumDeltaTime = 0.3333f;
    double accumulator = 0;
    int64_t frameCount = 0;
    int targetFrameRate = -1;
    bool inFixedStep = false;
    float lastFrameMs = 0;  // wall-clock cost of the last RunFrame
  };
  TimeState& time() { return time_; }

  // The main-thread queue: any thread may post; drained once per frame before the physics steps.
  void Post(std::function<void()> fn);
  // Posts to the current engine from any thread; false (and `fn` dropped) when there is none.
  static bool PostToMainThread(std::function<void()> fn);
  static bool IsMainThread();
  size_t pendingPosts() const;

  // Tears the game down: quit notifications, every scene destroyed (with their disable and destroy
  // calls), assets released. Call it before destroying the subsystems; the destructor calls it too.
  void Shutdown();

 private:
  void DrainMainQueue();
  std::vector<Handle> ActiveComponents() const;
  void RunPhysicsSteps();
  void RunUpdates();
  void RunLateUpdates();
  void FlushAndSceneSteps();
  void RenderFrame();

  EngineConfig config_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<AssetDatabase> assets_;
  std::unique_ptr<World> world_;
  std::unique_ptr<SceneManagerImpl> scenes_;
  Subsystem* subsystems_[static_cast<int>(SubsystemSlot::Count)] = {};
  TimeState time_;
  FramePhase phase_ = FramePhase::Idle;
  bool quit_ = false;
  bool quitNotified_ = false;
  bool shutDown_ = false;
  bool appPaused_ = false;
  Event<bool> onFocusChanged_;
  struct Queue;
  std::unique_ptr<Queue> queue_;
  double lastRealFrameStart_ = -1;
};

// Checks a structural change against the current phase; logs an error naming the phase and
// returns false when it is not allowed (e.g. destroying immediately during a physics step).
bool CheckPhaseAllows(const char* operation);

}  // namespace engine
