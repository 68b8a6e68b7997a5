/*
 * Drives play from one level to the next and keeps the saved counters behind it. On start it loads
 * those counters, begins the music and, unless the app is in debug mode, asks for the first level.
 * Restart, next and skip all end in GotoLevelScene, which stores the level number, pauses the
 * music and waits for the scene-loaded event to resume it. Progress lives in engine prefs, while
 * the rose and key counts also have in-memory copies that are read back only at start.
 */
#include "game/flow/game.h"
#include "framework/util/saturate.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "framework/app/audio_manager.h"
#include "framework/app/debug_helper.h"
#include "framework/app/loading.h"
#include "game/flow/game_services.h"

namespace game {

using framework::App;

void Game::Reflect(engine::TypeBuilder<Game>& t) { t.Field("m_bgAudioClip", &Game::m_bgAudioClip); }

Level* Game::currentLevel() const { return currentLevel_.get(); }
void Game::setCurrentLevel(Level* l) { currentLevel_ = l; }

int Game::GetLocalVictoryLevelNumber() { return engine::Prefs::GetInt("Game_victoryLevelNumber", 0); }
void Game::SetLocalVictoryLevelNumber(int value, bool isWriteToDisk) {
  engine::Prefs::SetInt("Game_victoryLevelNumber", value);
  if (isWriteToDisk) engine::Prefs::Save();
}
int Game::GetLocalRoseCount() { return engine::Prefs::GetInt("Game_roseCount", 0); }
void Game::SetLocalRoseCount(int value, bool isWriteToDisk) {
  engine::Prefs::SetInt("Game_roseCount", value);
  if (isWriteToDisk) engine::Prefs::Save();
}
int Game::GetLocalTreasureChestKeyCount() { return engine::Prefs::GetInt("Game_treasureChestKeyCount", 0); }
void Game::SetLocalTreasureChestKeyCount(int value, bool isWriteToDisk) {
  engine::Prefs::SetInt("Game_treasureChestKeyCount", value);
  if (isWriteToDisk) engine::Prefs::Save();
}

// With isSetToLocal false only the in-memory count changes, so the next start brings back the
// older saved value.
void Game::SetRoseCount(int value, bool isSetToLocal) {
  roseCount_ = value;
  if (isSetToLocal) SetLocalRoseCount(value, true);
}

void Game::SetTreasureChestKeyCount(int value, bool isSetToLocal) {
  treasureChestKeyCount_ = value;
  if (isSetToLocal) SetLocalTreasureChestKeyCount(value, true);
}

void Game::Start() {
  engine::Application::setTargetFrameRate(300);
  engine::Physics::setGravity({0, -15, 0});
  roseCount_ = GetLocalRoseCount();
  // Writes back what was just read, so a first run stores the default 0 on disk.
  SetLocalRoseCount(roseCount_, true);
  treasureChestKeyCount_ = GetLocalTreasureChestKeyCount();

  App* app = App::instance;
  if (app && app->debugHelper())
    app->debugHelper()->onAddMoneysEvent.Add([this] { OnDebugHelperAddMoneys(); }, this);
  if (app && app->audioManager() && m_bgAudioClip)
    m_bgAudioSource = app->audioManager()->PlayMusic(m_bgAudioClip.asset, transform(), 0.5f);

  engine::Engine* e = engine::Engine::TryGet();
  // Warming is on when there is no engine or the setting is absent.
  const bool warm = !e || e->settings().GetBool(WarmFirstLevelSetting, true);
  if (!(app && app->isDebug())) GotoLevelScene(FirstLevelNumber(), warm);

  if (GameServices* services = GameServices::installed()) {
    services->StartAnalytics();
    services->StartAds();
  }
}

// A saved victory number of 4 gives level 5; the debug setting, when it is 1 or more, wins over
// that. The saturating add keeps the largest int from wrapping to a negative level.
int Game::FirstLevelNumber() {
  const int next = framework::SaturatingAdd(GetLocalVictoryLevelNumber(), 1);
  engine::Engine* e = engine::Engine::TryGet();
  if (!e || !e->settings().Has(DebugLevelSetting)) return next;
  const int level = e->settings().GetInt(DebugLevelSetting, 0);
  if (level < 1) {
    engine::Log::Warning("Game: \"{}\" {} is not a level number (1 or more); starting at level {}", DebugLevelSetting,
                         e->settings().GetString(DebugLevelSetting, "?"), next);
    return next;
  }
  engine::Log::Info("Game: debug start at level {}", level);
  return level;
}

void Game::GotoLevelScene(int levelNum, bool warmFirst) {
  levelNumber_ = levelNum;
  AdsBridge::MarkPoint(AdsBridge::LevelStart, levelNum);
  if (engine::AudioSource* music = m_bgAudioSource.get()) music->Pause();
  // A second request before the first load ends would otherwise overwrite the id and leave the
  // older handler impossible to remove.
  if (loadedId_) engine::SceneManager::sceneLoaded().Remove(loadedId_);
  // Subscribed before the load begins, so its completion can't be missed.
  loadedId_ = engine::SceneManager::sceneLoaded().Add(
      [this](engine::Scene* s, engine::LoadSceneMode m) { OnLevelSceneLoaded(s, m); });
  App* app = App::instance;
  if (app && app->sceneLoader()) {
    if (warmFirst) app->sceneLoader()->WarmAndLoadAsync(LevelSceneName);
    else app->sceneLoader()->LoadAsync(LevelSceneName);
  } else {
    engine::Log::Error("Game: no scene loader on the application root; loading {} directly", LevelSceneName);
    engine::SceneManager::LoadSceneAsync(LevelSceneName, engine::LoadSceneMode::Additive);
  }
}

// One-shot: it drops its own subscription, so later scene loads don't touch the music until
// GotoLevelScene subscribes again.
void Game::OnLevelSceneLoaded(engine::Scene*, engine::LoadSceneMode) {
  if (loadedId_) engine::SceneManager::sceneLoaded().Remove(loadedId_);
  loadedId_ = 0;
  if (engine::AudioSource* music = m_bgAudioSource.get()) music->UnPause();
}

void Game::RestartCurrentLevel(engine::Scene* sceneUnload) {
  if (sceneUnload) engine::SceneManager::UnloadSceneAsync(sceneUnload);
  GotoLevelScene(levelNumber_);
}

// Saves no progress itself; a null scene just skips the unloading.
void Game::NextLevel(engine::Scene* sceneUnload) {
  if (sceneUnload) engine::SceneManager::UnloadSceneAsync(sceneUnload);
  GotoLevelScene(framework::SaturatingAdd(levelNumber_, 1));
}

void Game::SkipCurrentLevel(engine::Scene* sceneUnload) {
  // Must come before NextLevel, which moves levelNumber_ on. Skipping level 7 saves 7 and loads 8,
  // and a later normal start also begins at 8.
  SetLocalVictoryLevelNumber(levelNumber_, true);
  NextLevel(sceneUnload);
}

void Game::GotoTitleScene() {
  App* app = App::instance;
  if (app && app->sceneLoader()) app->sceneLoader()->Load(TitleSceneName);
}

void Game::OnDebugHelperAddMoneys() { SetRoseCount(roseCount_ + 1000, true); }

void Game::Update() {
  if (!engine::Input::GetKeyUp(engine::KeyCode::Escape)) return;
  if (!quitConfirm_) {  // made once, reused for every press
    quitConfirm_ = [] { engine::Application::Quit(); };
    quitCancel_ = [] {};
  }
  if (GameServices* services = GameServices::installed()) services->ShowQuitDialog(quitConfirm_, quitCancel_);
}

void Game::OnApplicationPause(bool paused) {
  if (paused) return;
  if (GameServices* services = GameServices::installed()) services->OnAppActive();
}

void Game::OnDestroy() {
  currentLevel_ = nullptr;
  // The handler captures this, so it must not outlive the object. The engine check covers
  // teardown, when the engine may already be gone.
  if (loadedId_ && engine::Engine::TryGet()) engine::SceneManager::sceneLoaded().Remove(loadedId_);
  loadedId_ = 0;
}

// -- UITitle ------------------------------------------------------------------------------------

void UITitle::Reflect(engine::TypeBuilder<UITitle>& t) { t.Method("ClearLocalData", &UITitle::ClearLocalData); }

// Wipes every pref, not just the counters above. A live Game keeps its in-memory counts, and its
// next saving setter writes that count back.
void UITitle::ClearLocalData() {
  engine::Prefs::DeleteAll();
  engine::Prefs::Save();
}

}  // namespace game
