/*
 * Sets up a running level and handles its two outcomes. Start looks up the end area, the canvas
 * and the game, and registers this level as the game's current one. Victory and Failure use what
 * Start found to report the result, play a sound and open the matching panel, and OnDestroy
 * withdraws the registration. Scene objects that are absent only cause the steps needing them to
 * be skipped.
 */
#include "game/flow/level.h"

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/render/camera.h"
#include "engine/render/lighting.h"
#include "engine/render/material.h"
#include "framework/app/app.h"
#include "framework/app/audio_manager.h"
#include "game/flow/game.h"
#include "game/flow/game_services.h"
#include "game/generation/end_area.h"
#include "game/ui/canvas_level.h"
#include "game/ui/panel_failure.h"
#include "game/ui/panel_victory.h"

namespace game {

using framework::App;

void Level::Reflect(engine::TypeBuilder<Level>& t) {
  t.Field("failureAudioClip", &Level::failureAudioClip)
      .Field("victoryAudioClip", &Level::victoryAudioClip)
      .Field("itemWomanDropAudioClip", &Level::itemWomanDropAudioClip)
      .Field("getItemAudioClip", &Level::getItemAudioClip)
      .Field("breakAudioClip", &Level::breakAudioClip)
      .Field("tweenToChairAudioClip", &Level::tweenToChairAudioClip)
      .Field("m_skyboxMaterial", &Level::m_skyboxMaterial);
  t.Method("Victory", &Level::Victory).Method("Failure", &Level::Failure);
}

CanvasLevel* Level::canvasLevel() const { return canvasLevel_.get(); }
EndArea* Level::endArea() const { return endArea_.get(); }

// Without a main camera the clip plays at the world origin; an unset clip or a missing app or
// audio manager means no sound.
void Level::PlayEffectAtMainCamera(const engine::AssetRef<engine::AudioClip>& clip) {
  if (!clip || !App::instance) return;
  framework::AudioManager* audio = App::instance->audioManager();
  if (!audio) return;
  engine::Camera* cam = engine::Camera::main();
  if (cam)
    audio->PlayEffect(clip.asset, cam->transform());
  else
    audio->PlayEffect(clip.asset, engine::Vector3(0));
}

void Level::Start() {
  engine::Object* area = engine::Object::Find("Level/EndArea");
  endArea_ = area ? area->GetComponent<EndArea>() : nullptr;
  if (!endArea_) engine::Log::Info("Level: 场景中没有 Level/EndArea (EndArea)，终点区域的检查不进行");
  engine::Object* canvas = engine::Object::Find("CanvasLevel");
  canvasLevel_ = canvas ? canvas->GetComponent<CanvasLevel>() : nullptr;
  if (!canvasLevel_) engine::Log::Info("Level: 场景中没有 CanvasLevel，胜利和失败面板不打开");
  m_game = App::instance ? App::instance->GetGame<Game>() : nullptr;
  if (Game* g = m_game.get()) g->SetCurrentLevel(this);
  InitRenderSettings();
  roseCount_ = 0;
}

void Level::InitRenderSettings() {
  // An unset material leaves the current skybox in place.
  if (m_skyboxMaterial) engine::RenderSettings::setSkybox(m_skyboxMaterial.asset);
  engine::RenderSettings::setAmbientLight(engine::Color(1.0f, 0.9f, 0.9f, 1.0f));
  engine::RenderSettings::setFog(true);
  // Byte colour channels scaled to 0..1: 0x43 is 67, so red is 67 / 255, about 0.26.
  engine::RenderSettings::setFogColor(engine::Color(0x43 / 255.0f, 0xA5 / 255.0f, 0xC3 / 255.0f, 1.0f));
  engine::RenderSettings::setFogDensity(0.008f);
}

void Level::Victory() {
  Game* g = m_game.get();
  // Without a game the level number falls back to 0, and the calls below still run with it.
  int levelNumber = g ? g->levelNumber() : 0;
  AdsBridge::MarkPoint(AdsBridge::LevelVictory, levelNumber);
  PlayEffectAtMainCamera(victoryAudioClip);
  Game::SetLocalVictoryLevelNumber(levelNumber, true);
  if (CanvasLevel* c = canvasLevel_.get())
    if (PanelVictory* p = c->panelVictory.get()) p->gameObject()->SetActive(true);
}

void Level::Failure() {
  Game* g = m_game.get();
  int levelNumber = g ? g->levelNumber() : 0;
  AdsBridge::MarkPoint(AdsBridge::LevelFailure, levelNumber);
  // The ad is requested before the sound and the panel, and does not depend on the canvas being
  // found.
  AdsBridge::ShowInterstitialAd("level 失败插屏");
  PlayEffectAtMainCamera(failureAudioClip);
  if (CanvasLevel* c = canvasLevel_.get())
    if (PanelFailure* p = c->panelFailure.get()) p->gameObject()->SetActive(true);
}

void Level::OnDestroy() {
  // Clears the registration only if it is still this level's, so a level destroyed after its
  // successor has started does not unregister the successor.
  if (App::instance)
    if (Game* g = App::instance->GetGame<Game>())
      if (g->currentLevel() == this) g->SetCurrentLevel(nullptr);
}

}  // namespace game
