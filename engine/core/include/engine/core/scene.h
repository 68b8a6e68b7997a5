// Scenes: loaded by name ("Scenes/Level_0" is content/scenes/Level_0.json), at once or in the
// background, single or additive; unloaded in the background. The scene named
// "DontDestroyOnLoad" holds objects that survive scene changes. Build indices follow the
// setting "scenes" (a list of scene paths).
//
// Background loads read and parse the file on a worker thread; progress climbs to 0.9 and stays
// there until allowSceneActivation is true; then the objects are built and activated during the
// loop's scene step, progress becomes 1 and isDone true, and `completed` fires.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"

namespace engine {

enum class LoadSceneMode { Single, Additive };

class Scene {
 public:
  const std::string& name() const { return name_; }   // "Level_0"
  const std::string& path() const { return path_; }   // "Scenes/Level_0"
  int buildIndex() const { return buildIndex_; }
  bool isLoaded() const { return loaded_; }
  int rootCount() const { return static_cast<int>(roots_.size()); }
  const std::vector<std::unique_ptr<Object>>& rootObjects() const { return roots_; }
  // A root object by name (inactive ones included).
  Object* FindRoot(std::string_view name) const;
  uint32_t id() const { return id_; }

 private:
  friend class SceneManagerImpl;
  friend class Object;
  friend class Transform;
  friend class World;
  friend class ContentLoader;
  friend class ObjectFactory;
  std::string name_, path_;
  int buildIndex_ = -1;
  bool loaded_ = false;
  bool unloading_ = false;
  uint32_t id_ = 0;
  std::vector<std::unique_ptr<Object>> roots_;
};

class AsyncOperation {
 public:
  float progress() const;
  bool isDone() const { return done_; }
  bool allowSceneActivation = true;
  Event<AsyncOperation*> completed;
  Scene* scene() const { return scene_; }
  bool failed() const { return failed_; }

 private:
  friend class SceneManagerImpl;
  struct Shared;
  std::shared_ptr<Shared> shared_;
  bool done_ = false;
  bool failed_ = false;
  float finalProgress_ = 0;
  Scene* scene_ = nullptr;
};

using AsyncOperationPtr = std::shared_ptr<AsyncOperation>;

class SceneManager {
 public:
  // Loads at once (the objects are there when this returns, activated at once). Null on failure.
  static Scene* LoadScene(std::string_view nameOrPath, LoadSceneMode mode = LoadSceneMode::Single);
  static AsyncOperationPtr LoadSceneAsync(std::string_view nameOrPath, LoadSceneMode mode = LoadSceneMode::Single);
  static AsyncOperationPtr UnloadSceneAsync(Scene* scene);
  static AsyncOperationPtr UnloadSceneAsync(std::string_view nameOrPath);
  static Scene* GetActiveScene();
  static bool SetActiveScene(Scene* scene);
  static Scene* GetSceneByName(std::string_view nameOrPath);
  static Scene* GetSceneByBuildIndex(int index);
  static int sceneCount();  // loaded scenes, the DontDestroyOnLoad scene excluded
  static Scene* GetSceneAt(int index);
  static int BuildIndexOf(std::string_view nameOrPath);
  static Event<Scene*, LoadSceneMode>& sceneLoaded();
  static Event<Scene*>& sceneUnloaded();
  static Event<Scene*, Scene*>& activeSceneChanged();
  // A new empty scene (tests, generated content).
  static Scene* CreateScene(std::string_view name);
  // Loads a scene document given as JSON text (tests, tools), as LoadScene does with a file.
  static Scene* LoadSceneFromText(std::string_view name, const std::string& jsonText,
                                  LoadSceneMode mode = LoadSceneMode::Additive);
};

}  // namespace engine
