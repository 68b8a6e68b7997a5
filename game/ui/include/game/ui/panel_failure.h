// The screen of a lost level (restart, or skip for a rewarded video) and the rose top-up offer
// that the shop shows when a purchase lacks roses.
#pragma once

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace engine::ui {
class RectTransform;
class Text;
}  // namespace engine::ui

namespace game {

class CanvasLevel;

class PanelFailure : public engine::Component {
  ENGINE_COMPONENT(PanelFailure)
 public:
  void OnClickRestart();
  void OnClickButtonSkip();
  void OnEnable() override;
  static void Reflect(engine::TypeBuilder<PanelFailure>& t);

 private:
  bool leaving_ = false;  // a restart or skip is under way: later taps do nothing
};

class NoMoreMoniesGroup : public engine::Component {
  ENGINE_COMPONENT(NoMoreMoniesGroup)
 public:
  static constexpr int AddMoneyCount = 600;
  engine::Ref<CanvasLevel> m_canvasLevel;
  engine::Ref<engine::ui::RectTransform> m_rectTransformIconAd;
  engine::Ref<engine::ui::Text> m_textMonies;

  void OnClickButtonGetMonies();
  void OnClickButtonNoThanks();
  void Start() override;
  void OnEnable() override;
  static void Reflect(engine::TypeBuilder<NoMoreMoniesGroup>& t);

 private:
  bool paying_ = false;  // a burst of this showing is flying
};

}  // namespace game
