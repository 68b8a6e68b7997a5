// The heads-up display of a running level: the start panel (tap to run), the in-play panel with
// the level number, settings button and luxury-car offer, the key bar, the level progress bar and
// the rose counter; and the start panel's shop button.
//
// Sections: PanelStart · ButtonShop · PanelLevel · KeysBar · LevelProgressGroup · ImageRoseCountText.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace engine::ui {
class Button;
class Image;
class RectTransform;
class Text;
}  // namespace engine::ui
namespace framework {
class ImageSwitcher;
class NumberImageText;
}

namespace game {

class Game;
class PanelSettings;

// ---------------------------------------------------------------------------------------------
class PanelStart : public engine::Component {
  ENGINE_COMPONENT(PanelStart)
 public:
  engine::Ref<engine::ui::Button> m_buttonFullScreen;
  engine::Ref<engine::ui::Button> m_buttonShop;

  // Hides the panel and starts the run of the character at "Level/Player".
  void StartLevel();
  void Update() override;
  static void Reflect(engine::TypeBuilder<PanelStart>& t);
};

// ---------------------------------------------------------------------------------------------
class ButtonShop : public engine::Component {
  ENGINE_COMPONENT(ButtonShop)
 public:
  engine::Ref<engine::Object> m_circleSymbol;
  engine::Ref<engine::Object> m_panelShop;  // the shop panel's object

  void OnClick();
  static void Reflect(engine::TypeBuilder<ButtonShop>& t);
};

// ---------------------------------------------------------------------------------------------
class KeysBar : public engine::Component {
  ENGINE_COMPONENT(KeysBar)
 public:
  static constexpr float DurationOnFade = 1;
  engine::Vector2 m_inAnchorPos{27, -93};
  engine::Vector2 m_outAnchorPos{-51, -93};
  std::vector<engine::Ref<framework::ImageSwitcher>> m_imageSwitchers;
  engine::Ref<Game> m_game;
  int m_lastUpdateKeysCount = 0;
  bool m_isComeIn = false;
  bool m_isFadeing = false;
  engine::Ref<engine::ui::RectTransform> m_rectTransform;

  bool isComeIn() const { return m_isComeIn; }
  bool isFadeing() const { return m_isFadeing; }
  // The slot the next key fills (null when the bar has no slots).
  engine::ui::RectTransform* GetNextKeyRectTransform() const;
  void FadeIn();
  void FadeOut();
  void DelayFadeOut(float seconds);
  void CancelDelayFadeOut();
  void SetPositionTo(bool isComeIn);
  void UpdateKeys();

  void Start() override;
  void Update() override;
  void OnDestroy() override;
  static void Reflect(engine::TypeBuilder<KeysBar>& t);
};

// ---------------------------------------------------------------------------------------------
class PanelLevel : public engine::Component {
  ENGINE_COMPONENT(PanelLevel)
 public:
  engine::Ref<engine::ui::Text> m_textLevelNumber;
  // Optional: the level number drawn with digit pictures (the text is then not drawn).
  engine::Ref<framework::NumberImageText> m_levelNumberDigits;
  engine::Ref<PanelSettings> m_panelSettings;
  engine::Ref<KeysBar> m_keysBar;
  engine::Ref<engine::ui::Button> m_buttonLuxuryCar;
  engine::Ref<engine::Object> m_player;  // the character's object, "Level/Player", found lazily
  bool m_isUsedLuxuryCar = false;

  KeysBar* keysBar() const { return m_keysBar.get(); }
  bool isUsedLuxuryCar() const { return m_isUsedLuxuryCar; }
  void OnClickButtonSettings();
  void OnClickButtonLuxuryCar();

  void Start() override;
  void Update() override;
  static void Reflect(engine::TypeBuilder<PanelLevel>& t);
};

// ---------------------------------------------------------------------------------------------
class LevelProgressGroup : public engine::Component {
  ENGINE_COMPONENT(LevelProgressGroup)
 public:
  std::vector<float> m_progressValueList{0.14f, 0.36f, 0.56f, 0.75f, 1.0f};
  engine::Ref<engine::ui::Image> m_imageProgress;
  std::vector<engine::Ref<engine::ui::Text>> m_textLevels;
  engine::Ref<engine::Object> m_player;   // "Level/Player"
  engine::Ref<engine::Object> m_endArea;  // "Level/EndArea"
  float m_initProgressValue = 0;
  float m_targetProgressValue = 0;

  void Start() override;
  void Update() override;
  static void Reflect(engine::TypeBuilder<LevelProgressGroup>& t);
};

// ---------------------------------------------------------------------------------------------
class ImageRoseCountText : public engine::Component {
  ENGINE_COMPONENT(ImageRoseCountText)
 public:
  engine::Ref<engine::ui::Text> m_text;
  // Optional: the count drawn with digit pictures; when set, the text is not drawn and the
  // pictures show what the text holds.
  engine::Ref<framework::NumberImageText> m_digits;
  engine::Ref<Game> m_game;
  std::string m_digitsShown;  // what the pictures show (they change only when the count does)

  // The counter's text for a balance: zero-padded to five characters, longer numbers unchanged.
  static std::string Format(int roseCount);
  void Start() override;
  void Update() override;
  static void Reflect(engine::TypeBuilder<ImageRoseCountText>& t);
};

// ---------------------------------------------------------------------------------------------
// The frame of the start panel's more-games strip: its picture and title show only while at
// least one slot shows a game (offline on a first run the strip has nothing to show).
class MoreGamesStripFrame : public engine::Component {
  ENGINE_COMPONENT(MoreGamesStripFrame)
 public:
  std::vector<engine::Ref<engine::Object>> m_slots;
  engine::Ref<engine::Object> m_title;

  void Update() override;
  static void Reflect(engine::TypeBuilder<MoreGamesStripFrame>& t);
};

}  // namespace game
