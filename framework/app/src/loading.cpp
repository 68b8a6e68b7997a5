/*
 * Drives scene loads, background file reads and a logo overlay, with progress drawn on an optional
 * bar. A scene load activates the loader and its bar, so the subscriptions made on enabling are in
 * place when the scene arrives; the loaded or completed callback hides both again. File reads run
 * one at a time on worker jobs while the main thread animates an estimated progress, and a
 * generation counter tells a superseded read to stop. The logo fades only after another scene has
 * loaded and its minimum display time has passed, whichever comes last.
 */
#include "framework/app/loading.h"

#include <cmath>
#include <fstream>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene_manager_impl.h"
#include "engine/core/warmup.h"
#include "engine/render/camera.h"
#include "engine/tween/tween.h"
#include "engine/ui/components.h"
#include "engine/ui/graphics.h"

namespace framework {

using engine::ui::CanvasGroup;
using engine::ui::Image;
using engine::ui::Text;

// -- PanelProgressbar ---------------------------------------------------------------------------

void PanelProgressbar::Reflect(engine::TypeBuilder<PanelProgressbar>& t) {
  t.Field("m_imageMid", &PanelProgressbar::m_imageMid).Field("m_text", &PanelProgressbar::m_text);
}
// The fill is clamped to 0..1, so a ratio of 1.2 shows as full; a bar with no image assigned
// ignores the call.
void PanelProgressbar::SetProgress(float ratio) {
  if (Image* i = m_imageMid.get()) i->setFillAmount(engine::Mathf::Clamp01(ratio));
}
void PanelProgressbar::SetText(const std::string& textString) {
  if (Text* t = m_text.get()) t->text = textString;
}

// -- SceneLoader --------------------------------------------------------------------------------

void SceneLoader::Reflect(engine::TypeBuilder<SceneLoader>& t) {
  t.Field("isActiveSceneOnLoaded", &SceneLoader::isActiveSceneOnLoaded)
      .Field("m_panelProgressbar", &SceneLoader::m_panelProgressbar)
      .Field("m_cameraStart", &SceneLoader::m_cameraStart);
}

std::string SceneLoader::ProgressText(float p) {
  return "Loading " + std::to_string(static_cast<int>(std::floor(p * 100.0f))) + "%...";
}

void SceneLoader::SetActiveBoth(bool active) {
  gameObject()->SetActive(active);
  if (PanelProgressbar* bar = m_panelProgressbar.get()) bar->gameObject()->SetActive(active);
}

void SceneLoader::OnEnable() {
  loadedId_ = engine::SceneManager::sceneLoaded().Add(
      [this](engine::Scene* s, engine::LoadSceneMode m) { OnSceneLoaded(s, m); });
  activeId_ = engine::SceneManager::activeSceneChanged().Add(
      [this](engine::Scene* a, engine::Scene* b) { OnActiveSceneChanged(a, b); });
}

void SceneLoader::OnDisable() {
  engine::SceneManager::sceneLoaded().Remove(loadedId_);
  engine::SceneManager::activeSceneChanged().Remove(activeId_);
  loadedId_ = activeId_ = 0;
}

void SceneLoader::OnDestroy() {
  // The completed handler captures this, so it must be detached before the component goes away, as
  // others may still hold the operation.
  if (m_asyncOperation && completeId_) m_asyncOperation->completed.Remove(completeId_);
  m_asyncOperation.reset();
}

void SceneLoader::Load(const std::string& sceneName, engine::LoadSceneMode mode) {
  // Active first so that the scene-loaded notification reaches us.
  SetActiveBoth(true);
  if (PanelProgressbar* bar = m_panelProgressbar.get()) bar->SetProgress(1);
  engine::SceneManager::LoadScene(sceneName, mode);
}

void SceneLoader::LoadAsync(const std::string& sceneName, engine::LoadSceneMode mode) {
  // Activation comes before StartCoroutine because the routines run only as long as their object
  // stays active.
  SetActiveBoth(true);
  if (PanelProgressbar* bar = m_panelProgressbar.get()) {
    bar->SetProgress(0);
    bar->SetText("Loading 0%...");
  }
  StartCoroutine(LoadAsyncRoutine(sceneName, mode));
}

void SceneLoader::WarmAndLoadAsync(const std::string& sceneName, engine::LoadSceneMode mode) {
  SetActiveBoth(true);
  ShowProgress(0);
  StartCoroutine(WarmThenLoadRoutine(sceneName, mode));
}

void SceneLoader::ShowProgress(float p) {
  if (PanelProgressbar* bar = m_panelProgressbar.get()) {
    bar->SetProgress(p);
    bar->SetText(ProgressText(p));
  }
}

// The name is taken by value because the coroutine outlives the call that started it, and a
// reference could dangle after the first suspension.
engine::Routine SceneLoader::WarmThenLoadRoutine(std::string sceneName, engine::LoadSceneMode mode) {
  engine::Engine& e = engine::Engine::Get();
  engine::AssetWarmup warm(e.assets(), e.config().fixedFrameDt > 0);
  warm.StartFromFile(e.scenes().FileOf(sceneName));
  // Step does a slice of work and returns true when finished. Half-done warm-up shows 0.8 * 0.5 =
  // 0.4, "Loading 40%...".
  while (!warm.Step()) {
    ShowProgress(kWarmShare * warm.progress());
    co_await engine::NextFrame();
  }
  ShowProgress(kWarmShare);
  co_await LoadAsyncRoutine(std::move(sceneName), mode, kWarmShare);
}

engine::Routine SceneLoader::LoadAsyncRoutine(std::string sceneName, engine::LoadSceneMode mode, float barFrom) {
  co_await engine::NextFrame();
  m_asyncOperation = engine::SceneManager::LoadSceneAsync(sceneName, mode);
  // OnAsyncComplete resets m_asyncOperation, so this local copy keeps the operation alive for the
  // loop's next isDone check.
  auto op = m_asyncOperation;
  completeId_ = op->completed.Add([this](engine::AsyncOperation* o) { OnAsyncComplete(o); });
  // Activation is held back until the loop below allows it, which lets the bar reach 100% before
  // the scene opens.
  op->allowSceneActivation = false;
  // With a fixed frame time the frames are the clock: how far the background parse has got by
  // this frame must not decide the frame the scene opens in (the engine then finishes the load
  // on its next scene step, waiting for the parse).
  const bool framesAreTheClock = engine::Engine::Get().config().fixedFrameDt > 0;
  while (!op->isDone()) {
    float p = op->progress();
    PanelProgressbar* bar = m_panelProgressbar.get();
    if (p >= 0.9f || framesAreTheClock) {
      op->allowSceneActivation = true;
      if (bar) {
        bar->SetProgress(1);
        bar->SetText("Loading 100%...");
      }
    } else if (bar) {
      // Maps the operation's progress onto the part of the bar still unfilled: from 0.8, a
      // progress of 0.5 gives 0.8 + 0.2 * 0.5 = 0.9. A plain LoadAsync starts from 0 and shows p
      // itself.
      ShowProgress(barFrom + (1 - barFrom) * p);
    }
    co_await engine::NextFrame();
  }
}

void SceneLoader::OnSceneLoaded(engine::Scene* scene, engine::LoadSceneMode) {
  // The scene is made active before the loader is disabled, since OnDisable drops the
  // activeSceneChanged subscription that switches the start camera.
  if (isActiveSceneOnLoaded) engine::SceneManager::SetActiveScene(scene);
  SetActiveBoth(false);
}

void SceneLoader::OnAsyncComplete(engine::AsyncOperation* op) {
  SetActiveBoth(false);
  if (op && completeId_) op->completed.Remove(completeId_);
  // Zero marks the handler as gone, so OnDestroy does not remove it a second time.
  completeId_ = 0;
  m_asyncOperation.reset();
}

void SceneLoader::OnActiveSceneChanged(engine::Scene*, engine::Scene* next) {
  engine::Camera* cam = m_cameraStart.get();
  if (!cam || !next) return;
  engine::Scene* own = cam->gameObject()->scene();
  // The start camera is on only while its own scene is active. Equal build indices also count as a
  // match, but negative ones do not: two different scenes both at -1 stay distinct.
  bool mine = own && (next == own || (next->buildIndex() >= 0 && next->buildIndex() == own->buildIndex()));
  cam->gameObject()->SetActive(mine);
}

// -- FileLoader ---------------------------------------------------------------------------------

void FileLoader::Reflect(engine::TypeBuilder<FileLoader>& t) {
  t.Field("m_panelProgressbar", &FileLoader::m_panelProgressbar);
}

void FileLoader::LoadAsync(bool progressbarVisible, const std::vector<std::string>& filePaths) {
  m_progressValue = 0;
  m_isLoading = true;
  if (PanelProgressbar* bar = m_panelProgressbar.get()) {
    bar->SetProgress(0);
    bar->SetText("loading 0%...");
    bar->gameObject()->SetActive(progressbarVisible);
  }
  gameObject()->SetActive(true);
  StartCoroutine(ReadAll(filePaths));
}

engine::Routine FileLoader::ReadAll(std::vector<std::string> paths) {
  // Each read remembers its number. If load 1 is waiting when load 2 raises the counter to 2, load
  // 1 sees 1 != 2 on resuming and ends without touching the bar or raising the complete event.
  uint64_t gen = ++generation_;
  std::vector<std::vector<uint8_t>> result(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    // The job holds its own share of the buffer and a copy of the path, so it can finish on its
    // worker even if the routine has ended meanwhile.
    auto buffer = std::make_shared<std::vector<uint8_t>>();
    std::string path = paths[i];
    engine::JobHandle job = engine::RunInBackground([buffer, path] {
      // Opening at the end makes tellg return the file size; seekg(0) then rewinds before the
      // read.
      std::ifstream in(path, std::ios::binary | std::ios::ate);
      if (!in) return;  // a missing file leaves its entry empty
      std::streamsize size = in.tellg();
      if (size < 0) return;
      if (static_cast<size_t>(size) > kMaxFileBytes) {
        engine::Log::Error("FileLoader: {} is larger than {} bytes; its entry stays empty", path, kMaxFileBytes);
        return;
      }
      in.seekg(0);
      buffer->resize(static_cast<size_t>(size));
      in.read(reinterpret_cast<char*>(buffer->data()), size);
    });
    co_await engine::WaitForJob(job);
    // Deactivating the loader abandons the read (the routine stops with it); a newer load too.
    if (gen != generation_) co_return;
    // Entry i belongs to path i, so a failed file leaves a gap instead of shifting later results.
    result[i] = std::move(*buffer);
  }
  m_isLoading = false;
  m_progressValue = 1;
  if (PanelProgressbar* bar = m_panelProgressbar.get()) {
    bar->SetProgress(1);
    bar->SetText("loading 100%...");
    bar->gameObject()->SetActive(false);
  }
  gameObject()->SetActive(false);
  // Handlers receive a reference to this routine's local vector and must copy whatever they keep.
  // The loader is already inactive and m_isLoading is false here.
  onCompleteEvent.Invoke(result);
}

void FileLoader::Update() {
  if (!m_isLoading) return;
  // The value counts frames, not bytes: it rises 0.1 per update and waits at 0.9 until ReadAll
  // sets 1.
  m_progressValue = std::min(m_progressValue + 0.1f, 0.9f);
  if (PanelProgressbar* bar = m_panelProgressbar.get()) {
    bar->SetProgress(m_progressValue);
    // The small addition offsets float rounding, so 29.99999 prints as 30 and not 29.
    bar->SetText("loading " + std::to_string(static_cast<int>(std::floor(m_progressValue * 100.0f + 1e-4f))) + "%...");
  }
  onProgressEvent.Invoke(m_progressValue);
}

void FileLoader::OnDestroy() { ++generation_; }

// -- PanelLogoScreen ----------------------------------------------------------------------------

void PanelLogoScreen::Reflect(engine::TypeBuilder<PanelLogoScreen>& t) {
  t.Field("m_canvasGroup", &PanelLogoScreen::m_canvasGroup);
}

void PanelLogoScreen::Active() { gameObject()->SetActive(true); }

void PanelLogoScreen::OnEnable() {
  instance.set(this);
  time = engine::Clock::NowMs();
  if (CanvasGroup* g = m_canvasGroup.get()) g->alpha = 1;
  // Dropping any earlier subscription first keeps a repeated enable from registering the handler
  // twice.
  StopListening();
  loadedId_ = engine::SceneManager::sceneLoaded().Add(
      [this](engine::Scene* s, engine::LoadSceneMode m) { OnSceneLoaded(s, m); });
}

void PanelLogoScreen::StopListening() {
  if (loadedId_) engine::SceneManager::sceneLoaded().Remove(loadedId_);
  loadedId_ = 0;
}

void PanelLogoScreen::OnDisable() { StopListening(); }

void PanelLogoScreen::OnDestroy() {
  // Clears the slot only if it still holds this object, so a newer screen's registration survives
  // the destruction of an older one.
  if (instance == this) instance.set(nullptr);
}

// Measured from the last enable, boundary included: enabled at 1200 ms, it turns true at 6200 ms.
bool PanelLogoScreen::checkTime() const { return engine::Clock::NowMs() - time >= 5000; }

void PanelLogoScreen::OnSceneLoaded(engine::Scene* scene, engine::LoadSceneMode) {
  engine::Scene* own = gameObject()->scene();
  // The overlay's own scene, recognised by its path, does not count as the awaited load.
  if (!scene || (own && scene->path() == own->path()) || !gameObject()->activeInHierarchy()) return;
  isSceneLoaded = true;
  StopListening();
  if (!isFadeout && checkTime()) {
    isFadeout = true;
    StartFadeOut();
  }
}

void PanelLogoScreen::Update() {
  // Covers a scene that loaded too early: if it arrived after 2 s, OnSceneLoaded only set the
  // flag, and the fade starts here in the first update at or past 5 s. isFadeout keeps the two
  // paths from both starting it.
  if (isSceneLoaded && !isFadeout && checkTime()) {
    StopListening();
    isFadeout = true;
    StartFadeOut();
  }
}

void PanelLogoScreen::StartFadeOut() {
  onStartFadeOutEvent.Invoke();
  CanvasGroup* g = m_canvasGroup.get();
  // With nothing to fade the overlay finishes at once, still raising both events in order.
  if (!g) {
    OnFadeOut();
    return;
  }
  // The tween callbacks test this reference on each call, so they do nothing harmful to a group
  // that was destroyed during the fade.
  engine::Ref<CanvasGroup> ref = g;
  engine::Tween::To(engine::TweenTarget(g), [ref] { return ref ? ref->alpha : 0.0f; },
                    [ref](float a) {
                      if (ref) ref->alpha = a;
                    },
                    0.0f, 1.0f)
      .OnComplete([this] { OnFadeOut(); });
}

void PanelLogoScreen::OnFadeOut() {
  gameObject()->SetActive(false);
  onFadeOutEvent.Invoke();
}

}  // namespace framework
