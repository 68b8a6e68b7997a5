// The settings window of the level canvas: switches for sound effects (A), music (B) and
// vibration (C), each saved at once, and a close button; and the compact two-button variant.
#pragma once

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace engine::ui {
class Image;
}
namespace framework {
class ImageSwitcher;
}

namespace game {

class PanelSettings : public engine::Component {
  ENGINE_COMPONENT(PanelSettings)
 public:
  engine::Ref<engine::ui::Image> m_imageRedLineA, m_imageRedLineB, m_imageRedLineC;
  engine::Ref<framework::ImageSwitcher> m_buttonImageSwitcherA, m_buttonImageSwitcherB, m_buttonImageSwitcherC;

  void OnClickButtonSwitchA();
  void OnClickButtonSwitchB();
  void OnClickButtonSwitchC();
  void OnClickButtonClose();
  void UpdateStatusWithAudioManager();
  void OnEnable() override;
  static void Reflect(engine::TypeBuilder<PanelSettings>& t);
};

class ButtonSettingsPopupGroup : public engine::Component {
  ENGINE_COMPONENT(ButtonSettingsPopupGroup)
 public:
  engine::Ref<engine::Object> m_muteEffectsSymbol, m_muteMusicSymbol;

  void OnClickButtonMuteEffects();
  void OnClickButtonMuteMusic();
  void Awake() override;
  static void Reflect(engine::TypeBuilder<ButtonSettingsPopupGroup>& t);
};

}  // namespace game
