#include "engine/core/engine.h"
#include "engine/core/routine.h"

#include <sys/stat.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/core/assets.h"
#include "engine/core/clock.h"
#include "engine/core/component.h"
#include "engine/core/content.h"
#include "engine/core/frame_profile.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager_impl.h"
#include "engine/core/settings.h"
#include "engine/core/world.h"
#include "engine/core/json.h"

#ifndef RUNNER_DEFAULT_CONTENT_DIR
#define RUNNER_DEFAULT_CONTENT_DIR ""
#endif

namespace engine {

namespace {
// Returns free heap pages to the system (glibc keeps them otherwise, also in the middle of the
// heap); elsewhere the allocator's own policy stands.
void TrimHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// The one global: which engine is current (the newest that still exists) and its thread.
// Everything else a module keeps lives in an engine (its subsystems and Context<T>).
struct CurrentEngine {
  std::mutex mutex;  // held while it changes and by PostToMainThread
  // Atomic so that Get and TryGet can read it without taking the mutex.
  std::atomic<Engine*> engine{nullptr};
  std::thread::id mainThread;
};
CurrentEngine g_current;
thread_local Engine* t_bound = nullptr;  // a worker thread's engine (Engine::BindThread)

uint64_t NextSerial() {
  static std::atomic<uint64_t> next{0};  // engine numbers, not state
  // The first engine gets 1, so 0 is not an engine's number until the counter wraps.
  return ++next;
}

// The first match wins: the environment variable, a ./content folder holding settings.json, the
// folder set at build time, then plain "content". The variable is taken as given, without checking
// that the folder exists.
std::string FindContentDir() {
  namespace fs = std::filesystem;
  if (const char* env = std::getenv("RUNNER_CONTENT_DIR"); env && *env) return env;
  std::error_code ec;
  if (fs::is_regular_file("content/settings.json", ec)) return fs::absolute("content", ec).string();
  std::string builtIn = RUNNER_DEFAULT_CONTENT_DIR;
  if (!builtIn.empty() && fs::is_directory(builtIn, ec)) return builtIn;
  return "content";
}

// An environment variable that is set but empty counts as unset. With neither variable the folder
// is relative to the working directory.
std::string DefaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/runner";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/runner";
  return ".runner-data";
}

// Uses the steady clock, so changes to the system time do not disturb frame times. Only
// differences between two readings mean anything.
double RealSeconds() {
  using namespace std::chrono;
  return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

// Moves the loop to its next phase; with frame profiling on, the time since the last change goes
// to the phase that ends.
void EnterPhase(Engine& e, FramePhase next) {
  e.SetPhase(next);
  auto& p = e.Context<detail::FrameProfileState>();
  if (!p.on) return;
  const double now = RealSeconds();
  // Added rather than assigned, because a phase can be entered several times in one frame, as
  // FixedUpdate is. If MainQueue began at 10.000 s and Update is entered at 10.002 s, MainQueue
  // gains 2 ms.
  p.building.phaseMs[static_cast<size_t>(p.current)] += (now - p.lapStart) * 1000.0;
  p.current = next;
  p.lapStart = now;
}
}  // namespace

struct Engine::Queue {
  mutable std::mutex mutex;
  std::vector<std::function<void()>> items;
};

const char* FramePhaseName(FramePhase p) {
  switch (p) {
    case FramePhase::Idle: return "Idle";
    case FramePhase::Input: return "Input";
    case FramePhase::MainQueue: return "MainQueue";
    case FramePhase::FixedUpdate: return "FixedUpdate";
    case FramePhase::PhysicsStep: return "PhysicsStep";
    case FramePhase::Update: return "Update";
    case FramePhase::LateUpdate: return "LateUpdate";
    case FramePhase::Interface: return "Interface";
    case FramePhase::Flush: return "Flush";
    case FramePhase::SceneSteps: return "SceneSteps";
    case FramePhase::Render: return "Render";
  }
  return "?";
}

Engine::Engine(EngineConfig config)
    : serial_(NextSerial()), config_(std::move(config)), queue_(std::make_unique<Queue>()) {
  {
    std::lock_guard<std::mutex> lock(g_current.mutex);
    previous_ = g_current.engine.load();
    g_current.engine = this;
    g_current.mainThread = std::this_thread::get_id();
  }
  if (config_.contentDir.empty()) config_.contentDir = FindContentDir();
  if (config_.dataDir.empty()) config_.dataDir = DefaultDataDir();
  std::error_code ec;
  std::filesystem::create_directories(config_.dataDir, ec);
  if (ec) Log::Warning("Cannot create the data folder {}: {}", config_.dataDir, ec.message());
  if (config_.writeLogFile) Log::SetFile(config_.dataDir + "/runner.log");

  Clock::UseFixed(config_.fixedFrameDt > 0);
  Clock::ResetStart();
  if (config_.seed) Random::InitState(*config_.seed);
  else Random::Randomize();

  settings_ = std::make_unique<Settings>();
  settings_->Load(config_.contentDir, config_.dataDir, config_.settingOverrides);

  Layers::ResetToBuiltIn();
  if (const Json* layers = settings_->GetJson("layers"); layers && layers->is_object()) {
    for (auto it = layers->begin(); it != layers->end(); ++it) {
      char* end = nullptr;
      long idx = std::strtol(it.key().c_str(), &end, 10);
      if (!end || *end || idx < 8 || idx >= Layers::Count || !it.value().is_string()) {
        Log::Warning("Settings: layer entry \"{}\" skipped (index 8..31 with a name expected)", it.key());
        continue;
      }
      Layers::SetName(static_cast<int>(idx), it.value().get<std::string>());
    }
  }

  assets_ = std::make_unique<AssetDatabase>();
  assets_->SetContentDir(config_.contentDir);
  assets_->RegisterLoader<Template>(
      [this](const std::string& name, std::string& error) -> std::shared_ptr<Template> {
        std::string file = assets_->ContentPath("templates/" + name + ".json");
        std::shared_ptr<Json> doc = assets_->TakePrepared<Template, Json>(name);
        if (!doc) {
          doc = std::make_shared<Json>();
          if (!ContentLoader::ReadJsonFile(file, *doc, error)) return nullptr;
        }
        std::vector<std::string> errors;
        auto t = ContentLoader::BuildTemplate(name, *doc, file, &errors);
        if (!t) error = errors.empty() ? "refused" : errors.front();
        return t;
      },
      "", "");
  // A warm-up reads and parses template files on workers; the objects are built on this thread.
  assets_->RegisterPreparer<Template>([dir = config_.contentDir](const std::string& name) {
    AssetDatabase::Prepared p;
    auto doc = std::make_shared<Json>();
    std::string error;
    if (!ContentLoader::ReadJsonFile(dir + "/templates/" + name + ".json", *doc, error)) return p;
    detail::CollectAssetRefs(*doc, p.refs);
    p.value = std::move(doc);
    return p;
  });
  world_ = std::make_unique<World>();
  scenes_ = std::make_unique<SceneManagerImpl>();
  scenes_->SetBuildList(settings_->GetStringList("scenes"));
  time_.targetFrameRate = settings_->GetInt("app.targetFrameRate", -1);
}

Engine::~Engine() {
  assert(g_current.engine.load() == this && "engines are destroyed newest first");
  Shutdown();
  // Work handed to the job workers may still be reading this engine's content (a warm-up, a
  // scene read ahead): let it finish before anything it uses goes.
  if (!WaitForBackgroundWork(serial_, 10.0)) Log::Warning("Engine: background work still running at shutdown");
  // Subsystems in reverse order of adding, then what they used, then the modules' state.
  for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) {
    for (auto& slot : subsystems_)
      if (slot.load() == it->get()) slot.store(nullptr);
    it->reset();
  }
  owned_.clear();
  for (auto& slot : subsystems_) slot.store(nullptr);
  scenes_.reset();
  world_.reset();
  assets_.reset();
  {
    std::lock_guard<std::mutex> lock(g_current.mutex);
    g_current.engine = previous_;
  }
  // Nothing of this engine runs any more: its modules' state goes last, newest first.
  for (auto& c : contexts_) c.store(nullptr);
  while (!contextOrder_.empty()) contextOrder_.pop_back();
  handles_.reset();  // objects kept past the engine no longer point at its table
  // The log file and the clock are the process's: hand them back to the engine before.
  Log::SetFile(previous_ && previous_->config_.writeLogFile ? previous_->config_.dataDir + "/runner.log" : "");
  Clock::UseFixed(previous_ && previous_->config_.fixedFrameDt > 0);
}

// Can be called early; the destructor's call then does nothing. Quit callbacks run first, while
// scenes, world and assets are all still in place.
void Engine::Shutdown() {
  if (shutDown_) return;
  NotifyQuit();
  shutDown_ = true;
  scenes_->DestroyAll();
  // The huge time lies past any delayed destruction, so those still waiting are due as well.
  world_->FlushDestroyed(1e300);
  assets_->Clear();
}

Engine& Engine::Get() {
  Engine* e = g_current.engine.load(std::memory_order_relaxed);
  assert(e && "no Engine exists: create one first");
  return *e;
}

// A thread bound to an engine gets that one, even while a newer engine is current. Other threads
// get the current engine, or null when there is none.
Engine* Engine::TryGet() {
  if (Engine* bound = t_bound) return bound;
  return g_current.engine.load(std::memory_order_relaxed);
}

// The binding is a plain pointer for the calling thread only, so the thread must finish or bind
// null before the engine is destroyed.
void Engine::BindThread(Engine* engine) { t_bound = engine; }

bool Engine::IsMainThread() { return std::this_thread::get_id() == g_current.mainThread; }

size_t Engine::NextContextId() {
  static std::atomic<size_t> next{0};  // type numbers, not state: the same in every engine
  return next++;
}

Engine::ContextBase* Engine::MakeContext(size_t id, std::unique_ptr<ContextBase> (*make)()) {
  assert(id < kMaxContexts && "Engine::Context: more module state types than kMaxContexts");
  // Asserts can be compiled out, so this check keeps `id` inside the contexts_ array in those
  // builds too.
  if (id >= kMaxContexts) std::abort();
  std::lock_guard<std::mutex> lock(*contextMutex_);
  // Another thread may have made this context while we waited for the lock, so look again before
  // making a second one.
  if (ContextBase* c = contexts_[id].load()) return c;
  contextOrder_.push_back(make());
  ContextBase* c = contextOrder_.back().get();
  // The release store publishes the pointer only after the object is fully built, for readers that
  // do not take the lock.
  contexts_[id].store(c, std::memory_order_release);
  return c;
}

// Registers a subsystem without taking ownership; Adopt is the owning variant.
void Engine::SetSubsystem(SubsystemSlot slot, Subsystem* s) {
  subsystems_[static_cast<int>(slot)].store(s, std::memory_order_release);
}
Subsystem* Engine::subsystem(SubsystemSlot slot) const {
  return subsystems_[static_cast<int>(slot)].load(std::memory_order_acquire);
}

// Any earlier occupant of the slot is removed first, so an owned one is destroyed before the new
// one becomes visible. The pointer is stored before the move, which empties `s`.
void Engine::Adopt(SubsystemSlot slot, std::unique_ptr<Subsystem> s) {
  Remove(slot);
  subsystems_[static_cast<int>(slot)].store(s.get(), std::memory_order_release);
  owned_.push_back(std::move(s));
}

void Engine::Remove(SubsystemSlot slot) {
  // The slot is emptied before the owner is searched, so nothing finds the subsystem while it is
  // being destroyed. One registered by SetSubsystem is not in owned_ and is only unregistered.
  Subsystem* old = subsystems_[static_cast<int>(slot)].exchange(nullptr);
  if (!old) return;
  for (auto it = owned_.begin(); it != owned_.end(); ++it)
    if (it->get() == old) {
      owned_.erase(it);  // destroys it
      return;
    }
}

void Engine::Post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(queue_->mutex);
  queue_->items.push_back(std::move(fn));
}

bool Engine::PostToMainThread(std::function<void()> fn) {
  if (Engine* bound = t_bound) {
    bound->Post(std::move(fn));  // a bound thread is joined before its engine goes
    return true;
  }
  // Held until the function is queued, so the engine cannot leave the global between being read
  // and being used. Returns false, dropping the function, when no engine exists.
  std::lock_guard<std::mutex> lock(g_current.mutex);
  Engine* e = g_current.engine.load();
  if (!e) return false;
  e->Post(std::move(fn));
  return true;
}

// Takes a serial number and not a pointer, because a destroyed engine's address can be reused.
// Returns false when that engine is gone, so late results of a worker do not land in another
// engine.
bool Engine::PostTo(uint64_t serial, std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(g_current.mutex);
  // The engines that exist are the current one and the ones it nests in.
  for (Engine* e = g_current.engine.load(); e; e = e->previous_)
    if (e->serial_ == serial) {
      e->Post(std::move(fn));
      return true;
    }
  return false;
}

size_t Engine::pendingPosts() const {
  std::lock_guard<std::mutex> lock(queue_->mutex);
  return queue_->items.size();
}

void Engine::DrainMainQueue() {
  std::vector<std::function<void()>> items;
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    // The list is taken out and run without the lock, so a function may call Post itself. What it
    // posts waits for the next drain, which keeps one frame from looping forever.
    items.swap(queue_->items);
  }
  for (auto& fn : items) fn();
}

void Engine::Quit() { quit_ = true; }

// Handles of every component on an active object of the loaded scenes (handles, because the
// calls made on them may destroy or create objects).
std::vector<Handle> Engine::ActiveComponents() const {
  std::vector<Handle> comps;
  for (Scene* s : scenes_->AllScenes()) {
    std::vector<Object*> stack;
    for (auto& r : s->rootObjects()) stack.push_back(r.get());
    while (!stack.empty()) {
      Object* o = stack.back();
      stack.pop_back();
      // An inactive object is skipped together with everything below it. Objects come off a stack,
      // so the last root is visited first and callers should not rely on hierarchy order.
      if (!o->activeInHierarchy()) continue;
      for (auto& c : o->components()) comps.push_back(c->handle());
      for (auto& ch : o->children()) stack.push_back(ch.get());
    }
  }
  return comps;
}

void Engine::NotifyQuit() {
  if (quitNotified_) return;
  // Set before the callbacks, so one that leads back here does not start a second round.
  quitNotified_ = true;
  for (Handle h : ActiveComponents())
    if (Component* c = detail::ResolveComponent(h)) c->OnApplicationQuit();
  for (Subsystem* s : subsystems_)
    if (s) s->OnQuit();
}

// Acts only on a change, so repeated reports of the same state reach components and subsystems
// once.
void Engine::SetApplicationPaused(bool paused) {
  if (appPaused_ == paused) return;
  appPaused_ = paused;
  for (Handle h : ActiveComponents())
    if (Component* c = detail::ResolveComponent(h)) c->OnApplicationPause(paused);
  for (Subsystem* s : subsystems_)
    if (s) s->OnApplicationPause(paused);
}

// Lets the operation through when there is no engine, or in any phase except the physics step
// itself. A refusal is logged and returned as false, so the caller must then skip the operation.
bool CheckPhaseAllows(const char* operation) {
  Engine* e = Engine::TryGet();
  if (!e) return true;
  if (e->phase() == FramePhase::PhysicsStep) {
    Log::Error("{} is not allowed during the physics step (phase {}); use Destroy, which waits for the end of the frame",
               operation, FramePhaseName(e->phase()));
    return false;
  }
  return true;
}

// -- the frame ---------------------------------------------------------------------------------

void Engine::RunFrame(double dt) {
  double frameStart = RealSeconds();
  if (dt < 0) {
    if (config_.fixedFrameDt > 0) {
      dt = config_.fixedFrameDt;
    } else {
      dt = lastRealFrameStart_ < 0 ? 1.0 / 60.0 : frameStart - lastRealFrameStart_;
    }
  }
  lastRealFrameStart_ = frameStart;
  if (auto& prof = Context<detail::FrameProfileState>(); prof.on) {
    prof.current = FramePhase::Idle;
    prof.lapStart = frameStart;
  }
  if (Clock::IsFixed()) Clock::Advance(dt);

  TimeState& t = time_;
  t.unscaledDeltaTime = static_cast<float>(dt);
  t.deltaTime = static_cast<float>(std::min<double>(dt, t.maximumDeltaTime) * t.timeScale);
  t.time += t.deltaTime;
  t.unscaledTime += dt;
  ++t.frameCount;

  // 1. Input and window events first: everything after reads this frame's input.
  EnterPhase(*this, FramePhase::Input);
  if (auto* s = subsystem(SubsystemSlot::Input)) s->PollInput();
  for (Subsystem* s : subsystems_)
    if (s) s->AfterInput();
  // Results posted by worker threads (file loads, HTTP, SDK callbacks) reach game code here.
  EnterPhase(*this, FramePhase::MainQueue);
  DrainMainQueue();

  // 2. Fixed steps, so the character and physics advance at 50 Hz whatever the frame rate.
  RunPhysicsSteps();

  // 3. Per-frame game code, then the systems that animate what it asked for this frame.
  RunUpdates();

  // 4. After-frame work reads the final poses: cameras follow, the interface lays out.
  RunLateUpdates();

  // 5. Destruction waits until nobody iterates; scene changes happen between frames.
  FlushAndSceneSteps();

  // 6. Draw what this frame produced.
  RenderFrame();

  // 7. After a scene load: the pages its building freed go back to the system.
  if (heapTrimPending_) {
    heapTrimPending_ = false;
    TrimHeap();
  }

  EnterPhase(*this, FramePhase::Idle);
  t.lastFrameMs = static_cast<float>((RealSeconds() - frameStart) * 1000.0);
  if (auto& prof = Context<detail::FrameProfileState>(); prof.on) {
    prof.building.frame = t.frameCount;
    prof.building.totalMs = t.lastFrameMs;
    std::swap(prof.last, prof.building);
    prof.building.phaseMs.fill(0);
    prof.building.marks.clear();
  }
}

void Engine::RunPhysicsSteps() {
  TimeState& t = time_;
  t.accumulator += t.deltaTime;
  int steps = 0;
  const double step = t.fixedDeltaTime;
  // The small tolerance keeps rounding from delaying a step that is due. With a step of 0.02, a
  // 0.05 s frame runs two steps and carries about 0.01 to the next.
  while (t.accumulator + 1e-7 >= step && steps < 16) {
    t.inFixedStep = true;
    t.fixedTime += step;
    EnterPhase(*this, FramePhase::FixedUpdate);
    world_->RunStarts();
    world_->RunFixedUpdates();
    // Only the physics call runs in this phase, where CheckPhaseAllows refuses operations. Going
    // back to FixedUpdate before the routines lets them use those operations again.
    EnterPhase(*this, FramePhase::PhysicsStep);
    if (auto* s = subsystem(SubsystemSlot::Physics)) s->PhysicsStep(static_cast<float>(step));
    EnterPhase(*this, FramePhase::FixedUpdate);
    world_->RunRoutines(true);
    t.accumulator -= step;
    ++steps;
  }
  // At a step of 0.02 the cap is 0.32 s of game time in one frame. A remainder of more than one
  // step is dropped, so a slow frame does not make the following ones slower still.
  if (steps == 16 && t.accumulator > step) t.accumulator = 0;  // never carry a backlog past the cap
  t.inFixedStep = false;
}

void Engine::RunUpdates() {
  EnterPhase(*this, FramePhase::Update);
  float dt = time_.deltaTime;
  world_->RunStarts();
  world_->RunUpdates();
  world_->RunInvokes(time_.time);
  world_->RunRoutines(false);
  // The list sets the order of updates. They run after the game code above and get the scaled
  // time, so a time scale of 0 gives them a dt of 0.
  for (SubsystemSlot s : {SubsystemSlot::Tween, SubsystemSlot::Animation, SubsystemSlot::Audio, SubsystemSlot::Platform,
                          SubsystemSlot::Net, SubsystemSlot::Prefs})
    if (auto* sub = subsystem(s)) sub->Update(dt);
}

void Engine::RunLateUpdates() {
  EnterPhase(*this, FramePhase::LateUpdate);
  float dt = time_.deltaTime;
  world_->RunLateUpdates();
  // The camera moves after the components' late updates and before the interface, which can then
  // lay out against the final view.
  if (auto* s = subsystem(SubsystemSlot::CameraRig)) s->LateUpdate(dt);
  EnterPhase(*this, FramePhase::Interface);
  if (auto* s = subsystem(SubsystemSlot::Interface)) s->LateUpdate(dt);
  if (auto* s = subsystem(SubsystemSlot::Platform)) s->LateUpdate(dt);
}

void Engine::FlushAndSceneSteps() {
  EnterPhase(*this, FramePhase::Flush);
  world_->FlushDestroyed(time_.time);
  EnterPhase(*this, FramePhase::SceneSteps);
  scenes_->Step();
}

void Engine::RenderFrame() {
  EnterPhase(*this, FramePhase::Render);
  if (auto* s = subsystem(SubsystemSlot::Render)) s->Render();
}

// Returns the number of frames run. A negative limit means no limit, and maxFrames 0 runs nothing.
// Quit is looked at between frames, so a frame that calls it still finishes.
int64_t Engine::Run(const RunLimits& limits) {
  int64_t frames = 0;
  while (!quit_) {
    if (limits.maxFrames >= 0 && frames >= limits.maxFrames) break;
    // The tolerance absorbs rounding in the summed frame times, which could otherwise cost one
    // extra frame.
    if (limits.maxSeconds >= 0 && time_.unscaledTime >= limits.maxSeconds - 1e-9) break;
    double start = RealSeconds();
    RunFrame();
    ++frames;
    // With a fixed frame time there is no waiting, and frames run as fast as they can.
    if (config_.fixedFrameDt <= 0) {
      // Real time: keep to the target frame rate (the renderer's vsync may already have waited).
      int fps = time_.targetFrameRate > 0 ? time_.targetFrameRate : 60;
      double budget = 1.0 / fps;
      double spent = RealSeconds() - start;
      // Sleeps only for what is left: at 30 frames per second the budget is 33.3 ms, so a 10 ms
      // frame waits about 23.3 ms. A frame over budget is followed at once by the next.
      if (spent < budget) std::this_thread::sleep_for(std::chrono::duration<double>(budget - spent));
    }
  }
  return frames;
}

}  // namespace engine
