// The level scene's interface root ("CanvasLevel"): it holds the level's panels, plays the click
// sound for button presses, pauses the game while the window is out of focus, and is the factory
// of the reward fly-ins. Every burst it creates pays its coins' shares into Game.roseCount as they
// land and saves the balance once, with the last coin; shares that land after the canvas or the
// game root are gone are dropped.
#pragma once

#include <functional>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/reflect.h"

namespace engine {
namespace ui {
class RectTransform;
}
}  // namespace engine
namespace framework {
class DirectionInput;
class KeyInput;
}  // namespace framework

namespace game {

class Game;
class PanelLevel;
class PanelVictory;
class PanelFailure;
class AddMoneysEffect;
class GetCoinsEffect;
class CoinImage;
class FadeToTarget;

class CanvasLevel : public engine::Component {
  ENGINE_COMPONENT(CanvasLevel)
 public:
  // Minimum seconds between two coin sounds however many coins land.
  static constexpr float GetRoseAudioInterval = 0.05f;

  engine::Ref<framework::DirectionInput> directionInput;
  engine::Ref<framework::KeyInput> keyInput;
  engine::Ref<PanelLevel> panelLevel;
  engine::Ref<PanelVictory> panelVictory;
  engine::Ref<PanelFailure> panelFailure;
  // The treasure-chest panel's object (its component lives with the shop and chests).
  engine::Ref<engine::Object> panelTreasureChest;
  engine::AssetRef<engine::AudioClip> m_clickAudioClip;
  engine::AssetRef<engine::AudioClip> m_getRoseAudioClip;
  engine::Ref<AddMoneysEffect> m_addMoneysEffectTemplate;
  engine::Ref<GetCoinsEffect> m_getCoinsEffectTemplate;
  engine::Ref<FadeToTarget> m_fadeOutRoseTemplate;
  engine::Ref<FadeToTarget> m_fadeOutTreasureChestKeyTemplate;
  engine::Ref<Game> m_game;
  float m_lastPlayGetRoseAudioTime = -1000;

  using Callback = std::function<void()>;

  // A burst of coins from `originPos` (canvas world space) to `targetPointRectTransform`, paying
  // `addRoseCount` in total; `onComplete` runs after the last coin (and the save).
  AddMoneysEffect* CreateAddMoneysEffect(const engine::Vector3& originPos,
                                         engine::ui::RectTransform* targetPointRectTransform, bool allowRaycast,
                                         int addRoseCount, Callback onComplete);
  // The spread-then-fly burst; `onInitCoinImage` (may be empty) sees the coin template first.
  GetCoinsEffect* CreateGetCoinsEffect(const engine::Vector3& originPos,
                                       engine::ui::RectTransform* targetPointRectTransform, bool allowRaycast,
                                       int addRoseCount, std::function<void(CoinImage*)> onInitCoinImage,
                                       Callback onComplete);
  // A rose (key) icon from the 3D point `originWorld` to the screen rectangle `target`.
  FadeToTarget* CreateFadeDiamondsToTargetEffect(const engine::Vector3& originWorld, engine::ui::RectTransform* target,
                                                 Callback onComplete);
  FadeToTarget* CreateFadeTreasureChestKeyToTargetEffect(const engine::Vector3& originWorld,
                                                         engine::ui::RectTransform* target, Callback onComplete);
  // The click sound when the press landed on a button.
  void OnClick(const engine::Vector3& screenPoint);

  // The canvas's rose counter icon, target of rose and coin fly-ins (null when missing).
  engine::ui::RectTransform* roseCounterIcon() const;

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationPause(bool paused) override;
  static void Reflect(engine::TypeBuilder<CanvasLevel>& t);

  // Focus handling: pauses on losing focus (or going to the background) when nothing else has
  // paused the game, and resumes only a pause it made itself.
  void OnFocusChanged(bool focused);

 private:
  void OpenPanelForReview(const std::string& which);
  FadeToTarget* CreateFade(FadeToTarget* tmpl, const engine::Vector3& originWorld, engine::ui::RectTransform* target,
                           Callback onComplete);
  void Pay(float progress, int addCount, bool playSound, const Callback& onComplete);
  engine::EventId focusId_ = 0;
  bool pausedByFocus_ = false;
  bool unsavedShares_ = false;  // shares added to the balance since its last save by a burst
};

}  // namespace game
