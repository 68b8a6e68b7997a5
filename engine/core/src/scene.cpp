/*
 * Loads, activates and unloads scenes, with SceneManager as a static front to the engine's
 * SceneManagerImpl. Immediate loads read the file on the calling thread, while asynchronous ones
 * parse in a background job and wait in loads_ until Step picks them up; both end in Finish, which
 * builds the objects and raises the events. Asynchronous unloads likewise wait in unloads_ for
 * Step. The persistent scene lives outside scenes_, so single-mode loads leave it alone.
 */
#include "engine/core/scene.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/core/content.h"
#include "engine/core/engine.h"
#include "engine/core/frame_profile.h"
#include "engine/core/json_limits.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/core/scene_manager_impl.h"
#include "engine/core/world.h"
#include "engine/core/json.h"

namespace engine {

// Looks at root objects only; with duplicate names the first in roots_ wins.
Object* Scene::FindRoot(std::string_view name) const {
  for (auto& r : roots_)
    if (r->name() == name) return r.get();
  return nullptr;
}

// Shared between the worker that reads and parses and the main thread.
struct AsyncOperation::Shared {
  std::atomic<float> progress{0};
  // Stored last by the background job. Step reads doc and error only after it has seen true here,
  // so those two need no lock.
  std::atomic<bool> parsed{false};
  Json doc;
  std::string error;
};

float AsyncOperation::progress() const {
  if (done_) return finalProgress_;
  if (!shared_) return 0.0f;
  // Stays at 0.9 at most until Finish sets done_, because building the objects is still to come
  // even when parsing is over.
  return std::min(0.9f, shared_->progress.load());
}

// One requested load on its way to Finish. Asynchronous loads are queued in loads_, while the
// immediate ones make it as a local and finish it at once.
struct SceneManagerImpl::PendingLoad {
  std::string path;  // "Scenes/Level_0"
  std::string file;
  LoadSceneMode mode;
  AsyncOperationPtr op;
};

SceneManagerImpl::SceneManagerImpl() {
  dontDestroy_ = std::make_unique<Scene>();
  dontDestroy_->name_ = "DontDestroyOnLoad";
  dontDestroy_->path_ = "DontDestroyOnLoad";
  dontDestroy_->loaded_ = true;
  dontDestroy_->id_ = nextId_++;
}

SceneManagerImpl::~SceneManagerImpl() = default;

std::vector<Scene*> SceneManagerImpl::AllScenes() const {
  std::vector<Scene*> out;
  for (auto& s : scenes_) out.push_back(s.get());
  // The persistent scene goes last; sceneCount and GetSceneAt rely on that when they leave out the
  // final entry.
  out.push_back(dontDestroy_.get());
  return out;
}

std::string SceneManagerImpl::NormalizePath(const std::string& nameOrPath) const {
  // A bare "Level_0" becomes "Scenes/Level_0", while a name that contains a slash is taken as a
  // full path.
  if (nameOrPath.find('/') != std::string::npos) return nameOrPath;
  return "Scenes/" + nameOrPath;
}

int SceneManagerImpl::BuildIndexOf(const std::string& nameOrPath) const {
  std::string p = NormalizePath(nameOrPath);
  // Both sides are normalized, so the build list may hold bare names or paths. The first match
  // wins, and -1 means the scene is not listed.
  for (size_t i = 0; i < buildList_.size(); ++i)
    if (NormalizePath(buildList_[i]) == p) return static_cast<int>(i);
  return -1;
}

namespace {
std::string SceneFile(const std::string& path) {
  // "Scenes/Level_0" -> <content>/scenes/Level_0.json
  std::string rest = path;
  if (rest.rfind("Scenes/", 0) == 0) rest = rest.substr(7);
  return Engine::Get().assets().ContentPath("scenes/" + rest + ".json");
}
std::string LastSegment(const std::string& path) {
  size_t s = path.rfind('/');
  return s == std::string::npos ? path : path.substr(s + 1);
}
}  // namespace

std::string SceneManagerImpl::FileOf(const std::string& nameOrPath) const { return SceneFile(NormalizePath(nameOrPath)); }

namespace {
// The name becomes part of a file path, so only letters, digits, '_', '-' and '/' pass, up to 200
// characters and without a leading slash. Subfolders such as "Scenes/a/b" are accepted.
bool ValidSceneName(const std::string& path) {
  if (path.empty() || path.size() > 200) return false;
  for (char c : path)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '/')) return false;
  return path.find("..") == std::string::npos && path[0] != '/';
}
}  // namespace

// The result is neither loaded nor in scenes_ yet; the caller does both once the scene is ready.
std::unique_ptr<Scene> SceneManagerImpl::NewScene(const std::string& path) {
  auto s = std::make_unique<Scene>();
  s->path_ = path;
  s->name_ = LastSegment(path);
  s->buildIndex_ = BuildIndexOf(path);
  s->id_ = nextId_++;
  return s;
}

Scene* SceneManagerImpl::Create(const std::string& name) {
  // The name is stored as the path just as given, without adding "Scenes/".
  auto s = NewScene(name);
  s->loaded_ = true;
  Scene* raw = s.get();
  scenes_.push_back(std::move(s));
  if (!active_) SetActive(raw);
  return raw;
}

Scene* SceneManagerImpl::Find(const std::string& nameOrPath) const {
  // Scenes marked for unloading are passed over, so a lookup between UnloadAsync and the next Step
  // does not return one that is about to go.
  for (auto& s : scenes_)
    if (!s->unloading_ && (s->name_ == nameOrPath || s->path_ == nameOrPath)) return s.get();
  if (nameOrPath == "DontDestroyOnLoad") return dontDestroy_.get();
  return nullptr;
}

bool SceneManagerImpl::SetActive(Scene* s) {
  // Callers must set loaded_ first, or the scene is refused here.
  if (!s || !s->loaded_ || s == dontDestroy_.get()) return false;
  if (s == active_) return true;
  Scene* old = active_;
  // Switched before the event, so listeners that ask for the active scene already get the new one.
  active_ = s;
  activeSceneChanged.Invoke(old, s);
  return true;
}

void SceneManagerImpl::UnloadNow(Scene* s) {
  FrameMark("scene unload");
  // Hides the scene from Find while its objects are being destroyed.
  s->unloading_ = true;
  Engine::Get().world().DestroySceneObjects(*s);
  s->loaded_ = false;
  auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](auto& p) { return p.get() == s; });
  // Holds the scene until the function returns, so the pointer passed to both events below is
  // still valid although the list no longer contains it.
  std::unique_ptr<Scene> owned;
  if (it != scenes_.end()) {
    owned = std::move(*it);
    scenes_.erase(it);
  }
  if (active_ == s) {
    active_ = nullptr;
    // The longest-loaded remaining scene takes over. When none remains, active_ stays null and
    // activeSceneChanged is not raised.
    Scene* next = scenes_.empty() ? nullptr : scenes_.front().get();
    if (next) {
      active_ = next;
      activeSceneChanged.Invoke(s, next);
    }
  }
  sceneUnloaded.Invoke(s);
}

Scene* SceneManagerImpl::LoadNow(const std::string& nameOrPath, LoadSceneMode mode) {
  std::string path = NormalizePath(nameOrPath);
  if (!ValidSceneName(path)) {
    Log::Error("LoadScene: \"{}\" is not a valid scene name", nameOrPath);
    return nullptr;
  }
  std::string file = SceneFile(path);
  Json doc;
  std::string error;
  // A file that cannot be read or parsed returns before Finish, so the scenes already loaded are
  // untouched even in single mode.
  if (!ContentLoader::ReadJsonFile(file, doc, error)) {
    Log::Error("LoadScene: cannot load scene \"{}\": {}", path, error);
    return nullptr;
  }
  PendingLoad p{path, file, mode, std::make_shared<AsyncOperation>()};
  p.op->shared_ = std::make_shared<AsyncOperation::Shared>();
  p.op->shared_->doc = std::move(doc);
  // The document is already here, so the operation is marked parsed and takes the same path as a
  // background load.
  p.op->shared_->parsed = true;
  if (!Finish(p)) return nullptr;
  return p.op->scene();
}

Scene* SceneManagerImpl::LoadFromText(const std::string& name, const std::string& text, LoadSceneMode mode) {
  // There is no file behind the text, so the name in angle brackets stands in its place.
  PendingLoad p{NormalizePath(name), "<" + name + ">", mode, std::make_shared<AsyncOperation>()};
  p.op->shared_ = std::make_shared<AsyncOperation::Shared>();
  std::string why;
  if (!JsonDepthWithin(text, why)) {
    Log::Error("LoadSceneFromText: \"{}\" is {}", name, why);
    return nullptr;
  }
  try {
    p.op->shared_->doc = Json::parse(text);
  } catch (const std::exception& ex) {
    Log::Error("LoadSceneFromText: malformed JSON for \"{}\": {}", name, ex.what());
    return nullptr;
  }
  p.op->shared_->parsed = true;
  if (!Finish(p)) return nullptr;
  return p.op->scene();
}

AsyncOperationPtr SceneManagerImpl::LoadAsync(const std::string& nameOrPath, LoadSceneMode mode) {
  auto op = std::make_shared<AsyncOperation>();
  op->shared_ = std::make_shared<AsyncOperation::Shared>();
  std::string path = NormalizePath(nameOrPath);
  auto pending = std::make_unique<PendingLoad>(PendingLoad{path, "", mode, op});
  if (!ValidSceneName(path)) {
    // A bad name is queued like any other load, so the caller still gets an operation and learns
    // of the failure through completed when Step reaches it.
    op->shared_->error = "not a valid scene name";
    op->shared_->parsed = true;
  } else {
    pending->file = SceneFile(path);
    // The job captures the shared state and a copy of the file name, not the PendingLoad, which
    // belongs to the main thread and may be gone before the job ends.
    auto shared = op->shared_;
    std::string file = pending->file;
    RunInBackground([shared, file] {
      shared->progress = 0.05f;
      Json doc;
      std::string error;
      // Reading and parsing are most of the work a scene load does off the main thread.
      bool ok = ContentLoader::ReadJsonFile(file, doc, error);
      shared->progress = 0.6f;
      if (ok) shared->doc = std::move(doc);
      else shared->error = error;
      shared->progress = 0.9f;
      shared->parsed = true;
    });
  }
  loads_.push_back(std::move(pending));
  return op;
}

bool SceneManagerImpl::Finish(PendingLoad& p) {
  auto& shared = *p.op->shared_;
  // A failed read is reported before anything is unloaded, so the current scenes survive it.
  if (!shared.error.empty()) {
    Log::Error("LoadSceneAsync: cannot load scene \"{}\": {}", p.path, shared.error);
    p.op->failed_ = true;
    p.op->done_ = true;
    p.op->finalProgress_ = 1.0f;
    p.op->completed.Invoke(p.op.get());
    return false;
  }
  if (p.mode == LoadSceneMode::Single) {
    std::vector<Scene*> old;
    // UnloadNow erases from scenes_, so the loop below walks a copy of the pointers.
    for (auto& s : scenes_) old.push_back(s.get());
    for (Scene* s : old) UnloadNow(s);
  }
  auto scene = NewScene(p.path);
  Scene* raw = scene.get();
  std::vector<std::string> errors;
  if (!ContentLoader::BuildSceneObjects(*raw, shared.doc, p.file, &errors)) {
    p.op->failed_ = true;
    p.op->done_ = true;
    p.op->finalProgress_ = 1.0f;
    p.op->completed.Invoke(p.op.get());
    return false;
  }
  // The caller may hold the operation for long, and with it the shared state, so the parsed
  // document is freed now.
  shared.doc = Json();
  // Must come before SetActive, which turns away scenes that are not loaded.
  raw->loaded_ = true;
  scenes_.push_back(std::move(scene));
  if (!active_ || p.mode == LoadSceneMode::Single) SetActive(raw);
  // Activate the roots now that the scene is in the list (lookups by path work in Awake).
  std::vector<Handle> roots;
  // Activating one root can run code that destroys another. Handles are therefore kept and
  // resolved again in turn, and roots that no longer exist are skipped.
  for (auto& r : raw->roots_) roots.push_back(r->handle());
  for (Handle h : roots)
    if (Object* r = detail::ResolveObject(h))
      if (r->activeSelf() && !r->activeInHierarchy()) Engine::Get().world().ActivateTree(r);
  // The result and the done flag are set before either event, so listeners see a finished
  // operation. sceneLoaded comes first, then the operation's own completed.
  p.op->scene_ = raw;
  FrameMark("scene load");
  Engine::Get().RequestHeapTrim();
  p.op->done_ = true;
  p.op->finalProgress_ = 1.0f;
  sceneLoaded.Invoke(raw, p.mode);
  p.op->completed.Invoke(p.op.get());
  return true;
}

AsyncOperationPtr SceneManagerImpl::UnloadAsync(Scene* s) {
  auto op = std::make_shared<AsyncOperation>();
  if (!s || s == dontDestroy_.get() || s->unloading_ || !s->loaded_) {
    Log::Error("UnloadSceneAsync: scene is not loaded");
    return nullptr;
  }
  // Marked at once, although the objects live until the next Step. A second request for the same
  // scene is refused by the check above.
  s->unloading_ = true;
  unloads_.push_back({s, op});
  return op;
}

void SceneManagerImpl::Step() {
  // Unloads first: a reload (unload, then load of the same scene) then never sees two copies.
  std::vector<PendingUnload> unloads;
  // The list is taken over first, so an unload requested by a listener goes into a fresh unloads_
  // for the next Step and does not disturb this loop.
  unloads.swap(unloads_);
  for (auto& u : unloads) {
    UnloadNow(u.scene);
    u.op->done_ = true;
    u.op->finalProgress_ = 1.0f;
    u.op->completed.Invoke(u.op.get());
  }
  // Loads finish in the order they were asked for.
  // With a fixed frame time the run must not depend on how fast this machine parses: a load then
  // finishes on the first step after it was asked for, waiting for its background parse.
  const bool framesAreTheClock = Engine::Get().config().fixedFrameDt > 0;
  while (!loads_.empty()) {
    PendingLoad& p = *loads_.front();
    // Only the load at the front is waited for. The sleep gives the background job time to run
    // instead of spinning.
    if (framesAreTheClock)
      while (!p.op->shared_->parsed.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    // Stopping here rather than skipping keeps the order: a second load that is already parsed
    // waits for the first.
    if (!p.op->shared_->parsed.load()) break;
    // The caller can hold back a parsed scene, and with it the loads queued behind. A failed load
    // has nothing to activate, so it is finished regardless.
    if (!p.op->allowSceneActivation && p.op->shared_->error.empty()) break;
    // Taken off the queue before Finish, because listeners called there may queue further loads
    // and change loads_. The local owner keeps the entry alive meanwhile.
    auto owned = std::move(loads_.front());
    loads_.erase(loads_.begin());
    Finish(*owned);
  }
}

// Tears down from the newest scene to the oldest without raising unload or active-scene events.
// The persistent scene's objects go last, and the scene itself stays allocated.
void SceneManagerImpl::DestroyAll() {
  while (!scenes_.empty()) {
    Scene* s = scenes_.back().get();
    s->unloading_ = true;
    Engine::Get().world().DestroySceneObjects(*s);
    scenes_.pop_back();
  }
  Engine::Get().world().DestroySceneObjects(*dontDestroy_);
  active_ = nullptr;
}

// -- facade -----------------------------------------------------------------------------------

Scene* SceneManager::LoadScene(std::string_view n, LoadSceneMode mode) {
  return Engine::Get().scenes().LoadNow(std::string(n), mode);
}
AsyncOperationPtr SceneManager::LoadSceneAsync(std::string_view n, LoadSceneMode mode) {
  return Engine::Get().scenes().LoadAsync(std::string(n), mode);
}
AsyncOperationPtr SceneManager::UnloadSceneAsync(Scene* s) { return Engine::Get().scenes().UnloadAsync(s); }
AsyncOperationPtr SceneManager::UnloadSceneAsync(std::string_view n) {
  auto& sm = Engine::Get().scenes();
  // An unknown name makes Find return null, which UnloadAsync logs and answers with a null
  // operation.
  return sm.UnloadAsync(sm.Find(std::string(n)));
}
Scene* SceneManager::GetActiveScene() {
  // Gives null when there is no engine, whereas the other calls here go through Engine::Get.
  Engine* e = Engine::TryGet();
  return e ? e->scenes().active() : nullptr;
}
bool SceneManager::SetActiveScene(Scene* s) { return Engine::Get().scenes().SetActive(s); }
Scene* SceneManager::GetSceneByName(std::string_view n) { return Engine::Get().scenes().Find(std::string(n)); }
Scene* SceneManager::GetSceneByBuildIndex(int index) {
  auto& sm = Engine::Get().scenes();
  if (index < 0 || index >= static_cast<int>(sm.buildList().size())) return nullptr;
  // The index refers to the build list, not to the loaded scenes, so a valid index still gives
  // null while that scene is not loaded.
  return sm.Find(sm.NormalizePath(sm.buildList()[index]));
}
int SceneManager::sceneCount() { return static_cast<int>(Engine::Get().scenes().AllScenes().size()) - 1; }
Scene* SceneManager::GetSceneAt(int index) {
  auto all = Engine::Get().scenes().AllScenes();
  // With two loaded scenes AllScenes holds three, so indices 0 and 1 are valid and 2, the
  // persistent scene, is refused.
  if (index < 0 || index >= static_cast<int>(all.size()) - 1) return nullptr;
  return all[index];
}
int SceneManager::BuildIndexOf(std::string_view n) { return Engine::Get().scenes().BuildIndexOf(std::string(n)); }
Event<Scene*, LoadSceneMode>& SceneManager::sceneLoaded() { return Engine::Get().scenes().sceneLoaded; }
Event<Scene*>& SceneManager::sceneUnloaded() { return Engine::Get().scenes().sceneUnloaded; }
Event<Scene*, Scene*>& SceneManager::activeSceneChanged() { return Engine::Get().scenes().activeSceneChanged; }
Scene* SceneManager::CreateScene(std::string_view name) { return Engine::Get().scenes().Create(std::string(name)); }
Scene* SceneManager::LoadSceneFromText(std::string_view name, const std::string& text, LoadSceneMode mode) {
  return Engine::Get().scenes().LoadFromText(std::string(name), text, mode);
}

}  // namespace engine
