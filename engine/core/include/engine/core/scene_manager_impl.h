// The scene list behind the SceneManager facade. Owned by the Engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/scene.h"

namespace engine {

class SceneManagerImpl {
 public:
  SceneManagerImpl();
  ~SceneManagerImpl();

  // Loaded scenes, the DontDestroyOnLoad scene last.
  std::vector<Scene*> AllScenes() const;
  Scene* dontDestroyScene() const { return dontDestroy_.get(); }
  Scene* active() const { return active_; }
  bool SetActive(Scene* s);

  Scene* LoadNow(const std::string& nameOrPath, LoadSceneMode mode);
  Scene* LoadFromText(const std::string& name, const std::string& text, LoadSceneMode mode);
  AsyncOperationPtr LoadAsync(const std::string& nameOrPath, LoadSceneMode mode);
  AsyncOperationPtr UnloadAsync(Scene* s);
  Scene* Create(const std::string& name);
  Scene* Find(const std::string& nameOrPath) const;
  // Scene steps of the loop: finishes background loads that may activate, runs unloads.
  void Step();
  // Destroys every scene (engine shutdown).
  void DestroyAll();

  // "Level_0" or "Scenes/Level_0" -> "Scenes/Level_0"; returns the file path too.
  std::string NormalizePath(const std::string& nameOrPath) const;
  int BuildIndexOf(const std::string& nameOrPath) const;
  // The content file of a scene: "Level_0" -> <content>/scenes/Level_0.json.
  std::string FileOf(const std::string& nameOrPath) const;
  const std::vector<std::string>& buildList() const { return buildList_; }
  void SetBuildList(std::vector<std::string> list) { buildList_ = std::move(list); }

  Event<Scene*, LoadSceneMode> sceneLoaded;
  Event<Scene*> sceneUnloaded;
  Event<Scene*, Scene*> activeSceneChanged;

 private:
  struct PendingLoad;
  struct PendingUnload {
    Scene* scene;
    AsyncOperationPtr op;
  };
  std::unique_ptr<Scene> NewScene(const std::string& path);
  bool Finish(PendingLoad& p);
  void UnloadNow(Scene* s);

  std::vector<std::unique_ptr<Scene>> scenes_;
  std::unique_ptr<Scene> dontDestroy_;
  Scene* active_ = nullptr;
  std::vector<std::unique_ptr<PendingLoad>> loads_;
  std::vector<PendingUnload> unloads_;
  std::vector<std::string> buildList_;
  uint32_t nextId_ = 1;
};

}  // namespace engine
