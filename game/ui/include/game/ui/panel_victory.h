// The result screen of a won level. It shows the roses picked up times the victory multiplier
// and offers the plain amount, or a larger one for a rewarded video; either way the roses fly
// into the counter as a coin burst and the next level loads. A bar above the buttons advances a
// quarter per victory; a full bar offers a shop item through the got-item panel.
//
// Sections: PanelVictory · ProgressBox · IPanelOnClose.
#pragma once

#include <functional>
#include <utility>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace engine {
class Animator;
namespace ui {
class CanvasGroup;
class Image;
class RectTransform;
class Text;
}  // namespace ui
}  // namespace engine

namespace game {

class CanvasLevel;
class Game;

// A panel that takes a one-time close callback (the got-item panel implements it).
class IPanelOnClose {
 public:
  virtual ~IPanelOnClose() = default;
  virtual void OnClose(std::function<void()> callback) = 0;
};

class PanelVictory : public engine::Component {
  ENGINE_COMPONENT(PanelVictory)
 public:
  static constexpr int PopupGotItemPanelVictoryCount = 4;
  enum Flags : int {
    Inited = 1,
    Entered = 2,
    ProgressAnimationPlaying = 4,
    ProgressAnimationFinish = 8,
    AddMoneysEffectPlaying = 16,
  };

  engine::Ref<CanvasLevel> m_canvasLevel;
  engine::Ref<engine::ui::Text> m_textDoubleMultiplier, m_textDoubleCount;
  engine::Ref<engine::ui::Text> m_textMultiplier, m_textCount;
  engine::Ref<engine::ui::Image> m_imageProgress;
  engine::Ref<engine::ui::Text> m_textProgress;
  engine::Ref<engine::Object> m_panelGotItem;  // its component implements IPanelOnClose
  engine::Ref<engine::Object> m_getCoinsEffectTemplate, m_addMoneysEffectTemplate;  // unused
  engine::Ref<engine::ui::RectTransform> m_rectTransformIconAd;
  engine::Ref<engine::ui::RectTransform> m_rectTransformIcon;
  int m_doubleCount = 0;
  int m_count = 0;
  engine::Ref<Game> m_game;
  engine::Ref<engine::Object> m_level;  // the object "Level"
  float m_initProgressValue = 0;
  float m_targetProgressValue = 0;
  int m_flags = 0;
  engine::Ref<engine::ui::CanvasGroup> m_canvasGroup;

  float progressValue() const { return progressValue_; }
  bool progressAnimationPlaying() const { return (m_flags & ProgressAnimationPlaying) != 0; }
  bool progressAnimationFinish() const { return (m_flags & ProgressAnimationFinish) != 0; }
  bool AllowUserInteractive() const;

  // The rewarded-video multiplier for a victory multiplier: trunc(1.5 m).
  static int DoubleMultiplier(int multiplier);

  static int GetLocalVictoryCount();
  // Not saved at once: reaches the disk with the next save of the store.
  static void SetLocalVictoryCount(int value);

  // Where the got-item offer comes from: a random shop item that is neither unlocked nor
  // ad-marked as (pageIndex, itemIndex), (-1, -1) for none. Set by the shop; none by default.
  using RandomItemSource = std::function<std::pair<int, int>()>;
  static RandomItemSource& randomLockedItemSource();

  void OnClickButtonGot();
  void OnClickButtonMultipleGet();
  void CreateAddMoneysEffect(const engine::Vector3& originPos, int addRoseCount, std::function<void()> onComplete);
  void Init();
  void OnEnter();
  void UpdateProgress(float progressValue);
  void UpdateProgressAnimation();

  void Start() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
  static void Reflect(engine::TypeBuilder<PanelVictory>& t);

 private:
  void TakeReferences();
  float progressValue_ = 0;
};

class ProgressBox : public engine::Component {
  ENGINE_COMPONENT(ProgressBox)
 public:
  engine::Ref<PanelVictory> m_panelVictory;
  engine::Ref<engine::Animator> m_animator;

  void Awake() override;
  void Update() override;
  static void Reflect(engine::TypeBuilder<ProgressBox>& t);
};

}  // namespace game
