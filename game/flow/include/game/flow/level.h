// The controller of one loaded level scene, on its root object "Level": registers the level with
// the game root, sets the scene's lighting, counts the roses picked up in this level, holds the
// victory multiplier that the end area decides, performs the two endings (Victory, Failure) and
// holds the level's shared sound clips.
#pragma once

#include <memory>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/reflect.h"

namespace engine {
class AudioClip;
class Material;
}  // namespace engine

namespace game {

class Game;
class CanvasLevel;
class EndArea;

class Level : public engine::Component {
  ENGINE_COMPONENT(Level)
 public:
  engine::AssetRef<engine::AudioClip> failureAudioClip;
  engine::AssetRef<engine::AudioClip> victoryAudioClip;
  engine::AssetRef<engine::AudioClip> itemWomanDropAudioClip;
  engine::AssetRef<engine::AudioClip> getItemAudioClip;
  engine::AssetRef<engine::AudioClip> breakAudioClip;
  engine::AssetRef<engine::AudioClip> tweenToChairAudioClip;
  engine::AssetRef<engine::Material> m_skyboxMaterial;
  engine::Ref<Game> m_game;

  static void Reflect(engine::TypeBuilder<Level>& t);

  CanvasLevel* canvasLevel() const;
  EndArea* endArea() const;
  int victoryMultiplier() const { return victoryMultiplier_; }
  int roseCount() const { return roseCount_; }

  void SetRoseCount(int value) { roseCount_ = value; }
  void SetVictoryMultiplider(int value) { victoryMultiplier_ = value; }
  void Victory();
  void Failure();
  void InitRenderSettings();

  // Plays one of the level's clips as a sound effect at the main camera (nothing without an
  // audio manager or a clip).
  static void PlayEffectAtMainCamera(const engine::AssetRef<engine::AudioClip>& clip);

  void Start() override;
  void OnDestroy() override;

 private:
  engine::Ref<CanvasLevel> canvasLevel_;
  engine::Ref<EndArea> endArea_;
  int victoryMultiplier_ = 0;
  int roseCount_ = 0;
};

}  // namespace game
