// The game root: lives across all levels of a run beside App, keeps the player's progress (the
// level being played, the last level passed, roses, treasure-chest keys) in memory and in the
// preference store, and moves between levels by unloading the level scene and loading it again.
#pragma once

#include <functional>
#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/core/scene.h"
#include "framework/app/app.h"
#include "game/flow/level.h"

namespace game {

class Level;

class Game : public framework::BaseGame {
  ENGINE_COMPONENT(Game)
 public:
  static constexpr const char* LevelSceneName = "Scenes/Level_0";
  static constexpr const char* TitleSceneName = "Scenes/Title";
  // Setting of a debug start (the runner's --level N): the first level opened is N instead of
  // the one after the last level passed. Nothing is stored by it.
  static constexpr const char* DebugLevelSetting = "game.debugLevel";
  // false: the first level loads its assets in the frame that builds it instead of ahead, while
  // the logo screen holds (default true).
  static constexpr const char* WarmFirstLevelSetting = "game.warmFirstLevel";

  engine::AssetRef<engine::AudioClip> m_bgAudioClip;
  engine::Ref<engine::AudioSource> m_bgAudioSource;

  static void Reflect(engine::TypeBuilder<Game>& t);

  int levelNumber() const { return levelNumber_; }
  void setLevelNumber(int v) { levelNumber_ = v; }
  Level* currentLevel() const;
  void setCurrentLevel(Level* l);
  int roseCount() const { return roseCount_; }
  void setRoseCount(int v) { roseCount_ = v; }
  int treasureChestKeyCount() const { return treasureChestKeyCount_; }
  void setTreasureChestKeyCount(int v) { treasureChestKeyCount_ = v; }

  static int GetLocalVictoryLevelNumber();
  static void SetLocalVictoryLevelNumber(int value, bool isWriteToDisk);
  static int GetLocalRoseCount();
  static void SetLocalRoseCount(int value, bool isWriteToDisk);
  static int GetLocalTreasureChestKeyCount();
  static void SetLocalTreasureChestKeyCount(int value, bool isWriteToDisk);

  void SetRoseCount(int value, bool isSetToLocal);
  void SetTreasureChestKeyCount(int value, bool isSetToLocal);
  void SetCurrentLevel(Level* level) { setCurrentLevel(level); }
  // The level opened on start: the debug start when set, else the one after the last level passed.
  static int FirstLevelNumber();
  // `warmFirst`: load what the level scene names ahead, a little per frame (the first level of a
  // run, while the logo screen holds); later levels find it all loaded.
  void GotoLevelScene(int levelNum, bool warmFirst = false);
  void RestartCurrentLevel(engine::Scene* sceneUnload);
  void NextLevel(engine::Scene* sceneUnload);
  void SkipCurrentLevel(engine::Scene* sceneUnload);
  void GotoTitleScene();
  void OnLevelSceneLoaded(engine::Scene* scene, engine::LoadSceneMode mode);
  void OnDebugHelperAddMoneys();

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;

 private:
  int levelNumber_ = 0;
  engine::Ref<Level> currentLevel_;
  int roseCount_ = 0;
  int treasureChestKeyCount_ = 0;
  engine::EventId loadedId_ = 0;
  std::function<void()> quitConfirm_, quitCancel_;
};

// The title scene's interface: one operation, bound to a button.
class UITitle : public engine::Component {
  ENGINE_COMPONENT(UITitle)
 public:
  static void Reflect(engine::TypeBuilder<UITitle>& t);
  void ClearLocalData();
};

}  // namespace game
