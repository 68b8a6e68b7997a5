// Scene loading and the loading overlays: SceneLoader adds scenes at once or in the background
// with the progress bar, FileLoader reads files on worker threads, PanelProgressbar is the bar,
// PanelLogoScreen the logo overlay shown at start for at least 5 seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/engine_instance.h"
#include "engine/core/event.h"
#include "engine/core/reflect.h"
#include "engine/core/scene.h"

namespace engine {
class Camera;
namespace ui {
class Image;
class Text;
class CanvasGroup;
}  // namespace ui
}  // namespace engine

namespace framework {

class PanelProgressbar : public engine::Component {
  ENGINE_COMPONENT(PanelProgressbar)
 public:
  engine::Ref<engine::ui::Image> m_imageMid;
  engine::Ref<engine::ui::Text> m_text;
  static void Reflect(engine::TypeBuilder<PanelProgressbar>& t);
  void SetProgress(float ratio);
  void SetText(const std::string& textString);
};

class SceneLoader : public engine::Component {
  ENGINE_COMPONENT(SceneLoader)
 public:
  bool isActiveSceneOnLoaded = true;
  engine::Ref<PanelProgressbar> m_panelProgressbar;
  engine::Ref<engine::Camera> m_cameraStart;
  engine::AsyncOperationPtr m_asyncOperation;

  static void Reflect(engine::TypeBuilder<SceneLoader>& t);
  void Load(const std::string& sceneName, engine::LoadSceneMode mode = engine::LoadSceneMode::Additive);
  void LoadAsync(const std::string& sceneName, engine::LoadSceneMode mode = engine::LoadSceneMode::Additive);
  // As LoadAsync, but first loads what the scene's file names (templates, sprites, sounds,
  // meshes) a little per frame, decoding on workers (engine::AssetWarmup), so that the frame that
  // builds the scene finds them loaded. The bar shows that work as the first part of the load.
  void WarmAndLoadAsync(const std::string& sceneName, engine::LoadSceneMode mode = engine::LoadSceneMode::Additive);
  // The share of the bar the warm-up fills.
  static constexpr float kWarmShare = 0.8f;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // "Loading 45%..." for a progress of 0.456.
  static std::string ProgressText(float progress);

 private:
  engine::Routine LoadAsyncRoutine(std::string sceneName, engine::LoadSceneMode mode, float barFrom = 0);
  engine::Routine WarmThenLoadRoutine(std::string sceneName, engine::LoadSceneMode mode);
  void ShowProgress(float p);
  void OnSceneLoaded(engine::Scene* scene, engine::LoadSceneMode mode);
  void OnActiveSceneChanged(engine::Scene* current, engine::Scene* next);
  void OnAsyncComplete(engine::AsyncOperation* op);
  void SetActiveBoth(bool active);
  engine::EventId loadedId_ = 0, activeId_ = 0, completeId_ = 0;
};

class FileLoader : public engine::Component {
  ENGINE_COMPONENT(FileLoader)
 public:
  engine::Ref<PanelProgressbar> m_panelProgressbar;
  engine::Event<float> onProgressEvent;
  engine::Event<const std::vector<std::vector<uint8_t>>&> onCompleteEvent;
  bool m_isLoading = false;
  float m_progressValue = 0;

  static void Reflect(engine::TypeBuilder<FileLoader>& t);
  void LoadAsync(bool progressbarVisible, const std::vector<std::string>& filePaths);
  void Update() override;
  void OnDestroy() override;

  // Largest file read (bytes); a larger file leaves its entry empty with a log line.
  static constexpr size_t kMaxFileBytes = 256u << 20;

 private:
  engine::Routine ReadAll(std::vector<std::string> paths);
  uint64_t generation_ = 0;  // a newer LoadAsync abandons an older one
};

class PanelLogoScreen : public engine::Component {
  ENGINE_COMPONENT(PanelLogoScreen)
 public:
  static constexpr engine::EngineInstance<PanelLogoScreen> instance{};  // one per engine
  engine::Event<> onFadeOutEvent;
  engine::Event<> onStartFadeOutEvent;
  engine::Ref<engine::ui::CanvasGroup> m_canvasGroup;
  int64_t time = 0;  // engine clock, ms, when last enabled
  bool isSceneLoaded = false;
  bool isFadeout = false;

  static void Reflect(engine::TypeBuilder<PanelLogoScreen>& t);
  void Active();
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;

 private:
  bool checkTime() const;
  void StartFadeOut();
  void OnFadeOut();
  void OnSceneLoaded(engine::Scene* scene, engine::LoadSceneMode mode);
  void StopListening();
  engine::EventId loadedId_ = 0;
};

}  // namespace framework
