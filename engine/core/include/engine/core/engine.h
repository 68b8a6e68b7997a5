// The engine instance and the frame loop.
//
// The Engine is the one context of a running game: it owns the settings, assets, world, scenes
// and the subsystems, and the per-engine state of every module (Context<T>). Static facades
// (Time, Input, Physics, Layers, Random, ...) reach their state through the current engine.
//
// The one global is the current engine (Engine::TryGet): the engine made last that still
// exists. Engines may nest (a test may make a second one while the first lives); the newest is
// current until it is destroyed, then the one before it is again. Nothing else keeps game state
// in a global: two engines in one process share none.
//
// Subsystems are added with Add<S>(...) in dependency order (a subsystem that uses another is
// added after it); each registers its own component types and asset loaders when it is made, and
// the engine destroys them in reverse order after the scenes are torn down. The order in which
// the loop calls them lives in one function, Engine::RunFrame (engine.cpp), with one named call
// per phase:
//   1. input and window events, then AfterInput (the interface hit-tests new pointers, so that
//      "is the pointer over the interface" is right from the first Update); the main-thread queue
//   2. physics steps from the accumulator: FixedUpdate calls, then the physics slot (push moved
//      transforms, simulate, pull bodies, contacts), then routines waiting for a physics step
//   3. Start calls due, Update calls, named delayed calls, routines, tweens, animators
//   4. LateUpdate calls, camera brain, interface layout and pointer events
//   5. destruction flush, scene load/unload steps
//   6. draw and present (nothing when headless)
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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

// A module plugged into the loop. Each hook is called only in its phase (see RunFrame). A
// subsystem type names its slot: `static constexpr SubsystemSlot kSlot = SubsystemSlot::Physics;`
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

  static Engine& Get();        // the current engine; asserts that one exists
  // The current engine, or null. On a thread bound to an engine (BindThread) that engine.
  static Engine* TryGet();
  // Binds the calling thread to `engine` (null unbinds): TryGet answers it there whichever engine
  // is current. A module's worker thread binds to the engine that made it and is joined before
  // that engine is gone, so it never reads another engine's state.
  static void BindThread(Engine* engine);
  // A number of its own for each engine the process makes (never reused, unlike an address).
  uint64_t serial() const { return serial_; }
  // The handle table of this engine's objects and components.
  HandleTable& handles() { return *handles_; }

  const EngineConfig& config() const { return config_; }
  const std::string& contentDir() const { return config_.contentDir; }
  const std::string& dataDir() const { return config_.dataDir; }
  bool headless() const { return config_.headless; }

  // Makes S(*this, args...) and plugs it into S::kSlot; the engine owns it and destroys it (in
  // reverse order of adding, after the scenes) when it is destroyed. Adding to a slot that holds
  // an owned subsystem destroys that one first.
  template <typename S, typename... A>
  S& Add(A&&... args) {
    auto s = std::make_unique<S>(*this, std::forward<A>(args)...);
    S& ref = *s;
    Adopt(S::kSlot, std::move(s));
    return ref;
  }
  void Adopt(SubsystemSlot slot, std::unique_ptr<Subsystem> s);
  // Destroys the owned subsystem of `slot` (or unplugs one that is not owned).
  void Remove(SubsystemSlot slot);
  // The subsystem in S's slot, or null.
  template <typename S>
  S* Find() const {
    return static_cast<S*>(subsystem(S::kSlot));
  }
  // The subsystem of type S of the current engine, or null (what a module's static facade uses).
  template <typename S>
  static S* FindCurrent() {
    Engine* e = TryGet();
    return e ? e->Find<S>() : nullptr;
  }
  // Plugs in a subsystem that the caller owns and keeps alive until it is removed or the engine
  // is gone (benchmarks that time one subsystem); null unplugs.
  void SetSubsystem(SubsystemSlot slot, Subsystem* s);
  Subsystem* subsystem(SubsystemSlot slot) const;

  // Per-engine state of a module (its lists, caches and switches): made on first use, destroyed
  // with the engine after the subsystems and the world, newest first. T needs a default
  // constructor. Main thread unless T guards itself.
  template <typename T>
  T& Context() {
    const size_t id = ContextId<T>();
    ContextBase* c = id < kMaxContexts ? contexts_[id].load(std::memory_order_acquire) : nullptr;
    if (!c) c = MakeContext(id, [] { return std::unique_ptr<ContextBase>(new ContextBox<T>()); });
    return static_cast<ContextBox<T>*>(c)->value;
  }
  // The current engine's T, or null when there is no engine.
  template <typename T>
  static T* CurrentContext() {
    Engine* e = TryGet();
    return e ? &e->Context<T>() : nullptr;
  }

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
  // Hands memory freed so far back to the system at the end of this frame (after it is drawn).
  // Asked for when a scene has loaded: building it allocates and frees far more than it keeps,
  // and the allocator would otherwise hold on to those pages for the rest of the run.
  void RequestHeapTrim() { heapTrimPending_ = true; }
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
  // Posts to the current engine (on a bound thread: its engine) from any thread; false (and `fn`
  // dropped) when there is none.
  static bool PostToMainThread(std::function<void()> fn);
  // Posts to the engine numbered `serial` if it still exists; false (and `fn` dropped) otherwise.
  static bool PostTo(uint64_t serial, std::function<void()> fn);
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

  struct ContextBase {
    virtual ~ContextBase() = default;
  };
  template <typename T>
  struct ContextBox : ContextBase {
    T value{};
  };
  static size_t NextContextId();
  template <typename T>
  static size_t ContextId() {
    static const size_t id = NextContextId();  // a number per type, the same for every engine
    return id;
  }

  // Made once under a lock (any thread may ask); read without one.
  ContextBase* MakeContext(size_t id, std::unique_ptr<ContextBase> (*make)());
  static constexpr size_t kMaxContexts = 128;

  Engine* previous_ = nullptr;  // the engine that was current before this one
  uint64_t serial_ = 0;
  std::unique_ptr<HandleTable> handles_ = std::make_unique<HandleTable>();
  std::atomic<ContextBase*> contexts_[kMaxContexts] = {};
  std::vector<std::unique_ptr<ContextBase>> contextOrder_;  // owners, in the order made
  std::unique_ptr<std::mutex> contextMutex_ = std::make_unique<std::mutex>();
  std::vector<std::unique_ptr<Subsystem>> owned_;  // in the order they were added
  EngineConfig config_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<AssetDatabase> assets_;
  std::unique_ptr<World> world_;
  std::unique_ptr<SceneManagerImpl> scenes_;
  // Read from worker threads too (a bound SDK thread asks for its platform).
  std::atomic<Subsystem*> subsystems_[static_cast<int>(SubsystemSlot::Count)] = {};
  TimeState time_;
  FramePhase phase_ = FramePhase::Idle;
  bool quit_ = false;
  bool heapTrimPending_ = false;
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
