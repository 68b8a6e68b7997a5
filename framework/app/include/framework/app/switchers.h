// Language and picture switchers: components that follow App.language (a picture, a text, two
// sets of objects), show one sprite of a list, toggle on click, fit a sprite into a box, and show
// the mute state of the master volume.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/ui/sprite.h"
#include "framework/app/app.h"

namespace engine::ui {
class Image;
class Text;
class Button;
}  // namespace engine::ui

namespace framework {

class ImageSpriteFitSwitcher : public engine::Component {
  ENGINE_COMPONENT(ImageSpriteFitSwitcher)
 public:
  engine::Ref<engine::ui::Image> m_image;
  engine::Vector2 m_fitSize{100, 100};
  static void Reflect(engine::TypeBuilder<ImageSpriteFitSwitcher>& t);
  void SwapTo(const std::shared_ptr<engine::ui::Sprite>& sprite);
  // A sprite of the whole texture (pivot at the centre).
  void SwapTo(const engine::ui::Bitmap& texture);
  // A sprite loaded by name from the content's sprites.
  void SwapTo(const std::string& resourcesTexture2DPath);
};

// Follows the language: a picture.
class LanguageSwapImage : public engine::Component {
  ENGINE_COMPONENT(LanguageSwapImage)
 public:
  engine::AssetRef<engine::ui::Sprite> spriteEN;
  engine::AssetRef<engine::ui::Sprite> spriteCN;
  bool m_useFitSwitcher = false;
  static void Reflect(engine::TypeBuilder<LanguageSwapImage>& t);
  bool useFitSwitcher() const { return m_useFitSwitcher; }
  void setUseFitSwitcher(bool v) { m_useFitSwitcher = v; }
  void SwapImageToLanguage(App::Language language);
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  engine::ui::Image* m_image = nullptr;
  ImageSpriteFitSwitcher* m_imageSpriteFitSwitcher = nullptr;
  engine::EventId sub_ = 0;
};

// Follows the language: a text.
class LanguageSwapTextString : public engine::Component {
  ENGINE_COMPONENT(LanguageSwapTextString)
 public:
  std::string stringEN, stringCN;
  engine::Ref<engine::ui::Text> text;
  static void Reflect(engine::TypeBuilder<LanguageSwapTextString>& t);
  void SwapStringToLanguage(App::Language language);
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  engine::EventId sub_ = 0;
};

// Follows the language: shows one set of objects and hides the other.
class LanguageSwitcher : public engine::Component {
  ENGINE_COMPONENT(LanguageSwitcher)
 public:
  std::vector<engine::Ref<engine::Object>> enList, cnList;
  static void Reflect(engine::TypeBuilder<LanguageSwitcher>& t);
  void ActiveWithLanguage(App::Language language);
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  engine::EventId sub_ = 0;
};

class ImageSwitcher : public engine::Component {
  ENGINE_COMPONENT(ImageSwitcher)
 public:
  engine::Ref<engine::ui::Image> image;
  std::vector<engine::AssetRef<engine::ui::Sprite>> sprites;
  static void Reflect(engine::TypeBuilder<ImageSwitcher>& t);
  void SwapTo(int spriteId);
  void AutoSwap();
  void Awake() override;
};

class ButtonImageSwitcher : public ImageSwitcher {
  ENGINE_COMPONENT(ButtonImageSwitcher)
 public:
  bool isSwapOnClick = true;
  static void Reflect(engine::TypeBuilder<ButtonImageSwitcher>& t);
  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Ref<engine::ui::Button> m_button;
  engine::EventId clickId_ = 0;
};

class ButtonMute : public engine::Component {
  ENGINE_COMPONENT(ButtonMute)
 public:
  void Start() override;
};

}  // namespace framework
