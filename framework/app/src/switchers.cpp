/*
 * Swaps sprites, texts and whole objects in response to the app language, a click or the audio
 * volume. The language components follow one pattern: they apply the current language in Awake,
 * apply it again in Start, then subscribe to the app's change event and unsubscribe on
 * destruction; without an App instance they do nothing. Image changes can pass through the fit
 * switcher, which also resizes the image. The button variant builds on the plain image switcher by
 * connecting clicks to its toggle, and the mute component sets that switcher's first picture from
 * the volume.
 */
#include "framework/app/switchers.h"

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/components.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"

namespace framework {

using engine::ui::Image;
using engine::ui::Sprite;

// -- ImageSpriteFitSwitcher ----------------------------------------------------------------------

void ImageSpriteFitSwitcher::Reflect(engine::TypeBuilder<ImageSpriteFitSwitcher>& t) {
  t.Field("m_image", &ImageSpriteFitSwitcher::m_image).Field("m_fitSize", &ImageSpriteFitSwitcher::m_fitSize);
}

// The other overloads end here, after wrapping a bitmap in a new sprite or loading one by path. A
// null sprite or missing image leaves everything as it was.
void ImageSpriteFitSwitcher::SwapTo(const std::shared_ptr<Sprite>& sprite) {
  Image* img = m_image.get();
  if (!img || !sprite) return;
  img->setOverrideSprite(sprite);
  engine::Vector2 s = sprite->size();
  // A sprite without a positive width and height is still shown, but the rectangle keeps its size
  // because the division below would be invalid.
  if (s.x <= 0 || s.y <= 0) return;
  // The smaller ratio makes the sprite fit inside m_fitSize with its proportions kept: 200x100 in
  // a 100x100 box gives min(0.5, 1) = 0.5, so 100x50. Small sprites are enlarged in the same way.
  float k = std::min(m_fitSize.x / s.x, m_fitSize.y / s.y);
  if (auto* rt = img->rectTransform()) rt->setSizeDelta({s.x * k, s.y * k});
}

void ImageSpriteFitSwitcher::SwapTo(const engine::ui::Bitmap& texture) {
  auto sprite = std::make_shared<Sprite>();
  sprite->name = "texture";
  sprite->bitmap = texture;
  SwapTo(sprite);
}

void ImageSpriteFitSwitcher::SwapTo(const std::string& path) {
  std::string error;
  auto sprite = engine::Engine::Get().assets().Load<Sprite>(path, &error);
  if (!sprite) {
    engine::Log::Warning("ImageSpriteFitSwitcher: sprite \"{}\" not found: {}", path, error);
    return;
  }
  SwapTo(sprite);
}

// -- language components ------------------------------------------------------------------------

void LanguageSwapImage::Reflect(engine::TypeBuilder<LanguageSwapImage>& t) {
  t.Field("spriteEN", &LanguageSwapImage::spriteEN)
      .Field("spriteCN", &LanguageSwapImage::spriteCN)
      .Field("m_useFitSwitcher", &LanguageSwapImage::m_useFitSwitcher);
}

void LanguageSwapImage::Awake() {
  if (!App::instance) return;
  m_image = GetComponent<Image>();
  if (m_useFitSwitcher) {
    m_imageSpriteFitSwitcher = GetComponent<ImageSpriteFitSwitcher>();
    if (!m_imageSpriteFitSwitcher) {
      engine::Log::Error("useFitSwitcher 为 true 时，必须给游戏对象添加 ImageSpriteFitSwitcher 组件");
      return;
    }
  }
  SwapImageToLanguage(App::instance->language());
}

void LanguageSwapImage::Start() {
  if (!App::instance) return;
  // The language is read again because it may have changed since Awake, and changes before the
  // subscription on the next line would not be reported.
  SwapImageToLanguage(App::instance->language());
  sub_ = App::instance->onChangeLanguageEvent.Add([this](App::Language l) { SwapImageToLanguage(l); });
}

void LanguageSwapImage::OnDestroy() {
  if (App::instance && sub_) App::instance->onChangeLanguageEvent.Remove(sub_);
}

void LanguageSwapImage::SwapImageToLanguage(App::Language language) {
  // Every language other than CN, AUTO included, takes the English sprite. If the chosen sprite is
  // missing, the present picture stays.
  const auto& sprite = language == App::Language::CN ? spriteCN.asset : spriteEN.asset;
  if (!sprite) return;
  if (m_useFitSwitcher) {
    if (m_imageSpriteFitSwitcher) m_imageSpriteFitSwitcher->SwapTo(sprite);
    return;
  }
  // Awake returns before its lookup when there is no App instance yet, so the image may still have
  // to be found here.
  if (!m_image) m_image = GetComponent<Image>();
  if (m_image) {
    m_image->sprite.asset = sprite;
    m_image->sprite.name = sprite->name;
  }
}

void LanguageSwapTextString::Reflect(engine::TypeBuilder<LanguageSwapTextString>& t) {
  t.Field("stringEN", &LanguageSwapTextString::stringEN)
      .Field("stringCN", &LanguageSwapTextString::stringCN)
      .Field("text", &LanguageSwapTextString::text);
}
void LanguageSwapTextString::Awake() {
  if (App::instance) SwapStringToLanguage(App::instance->language());
}
void LanguageSwapTextString::Start() {
  if (!App::instance) return;
  SwapStringToLanguage(App::instance->language());
  sub_ = App::instance->onChangeLanguageEvent.Add([this](App::Language l) { SwapStringToLanguage(l); });
}
void LanguageSwapTextString::OnDestroy() {
  if (App::instance && sub_) App::instance->onChangeLanguageEvent.Remove(sub_);
}
// Unlike the image version, this one leaves the text alone for a language that is neither CN nor
// EN, such as AUTO.
void LanguageSwapTextString::SwapStringToLanguage(App::Language language) {
  engine::ui::Text* t = text.get();
  if (!t) return;
  if (language == App::Language::CN) t->text = stringCN;
  else if (language == App::Language::EN) t->text = stringEN;
}

void LanguageSwitcher::Reflect(engine::TypeBuilder<LanguageSwitcher>& t) {
  t.Field("enList", &LanguageSwitcher::enList).Field("cnList", &LanguageSwitcher::cnList);
}
void LanguageSwitcher::Awake() {
  if (App::instance) ActiveWithLanguage(App::instance->language());
}
void LanguageSwitcher::Start() {
  if (!App::instance) return;
  ActiveWithLanguage(App::instance->language());
  sub_ = App::instance->onChangeLanguageEvent.Add([this](App::Language l) { ActiveWithLanguage(l); });
}
void LanguageSwitcher::OnDestroy() {
  if (App::instance && sub_) App::instance->onChangeLanguageEvent.Remove(sub_);
}
void LanguageSwitcher::ActiveWithLanguage(App::Language language) {
  // AUTO names no concrete list, so the objects keep their current state.
  if (language == App::Language::AUTO) return;
  auto& show = language == App::Language::CN ? cnList : enList;
  auto& hide = language == App::Language::CN ? enList : cnList;
  // The index is tested before it is decremented, which lets an unsigned counter run down to 0 and
  // skips an empty list. Showing comes before hiding, so an object present in both lists ends up
  // inactive.
  for (size_t i = show.size(); i-- > 0;)
    if (engine::Object* o = show[i].get()) o->SetActive(true);
  for (size_t i = hide.size(); i-- > 0;)
    if (engine::Object* o = hide[i].get()) o->SetActive(false);
}

// -- image switchers ----------------------------------------------------------------------------

void ImageSwitcher::Reflect(engine::TypeBuilder<ImageSwitcher>& t) {
  t.Field("image", &ImageSwitcher::image).Field("sprites", &ImageSwitcher::sprites);
  t.Method("AutoSwap", &ImageSwitcher::AutoSwap);
}
void ImageSwitcher::Awake() {
  if (!image) image = GetComponent<Image>();
}
void ImageSwitcher::SwapTo(int spriteId) {
  Image* img = image.get();
  if (!img) return;
  // A bad index is logged and the current sprite kept. With three sprites the valid ids are 0 to
  // 2; an empty list rejects every id.
  if (spriteId < 0 || spriteId >= static_cast<int>(sprites.size())) {
    engine::Log::Error("ImageSwitcher.SwapTo: sprite {} out of range (0..{})", spriteId,
                       static_cast<int>(sprites.size()) - 1);
    return;
  }
  img->sprite = sprites[spriteId];
}
void ImageSwitcher::AutoSwap() {
  Image* img = image.get();
  if (!img || sprites.empty()) return;
  // The comparison is by shared asset, and an image without one does not count as showing the
  // first sprite. With three sprites, showing number 0 leads to 1, while showing 1 or 2 leads back
  // to 0; a single sprite always gives 0.
  bool showsFirst = img->sprite.asset && img->sprite.asset == sprites[0].asset;
  SwapTo(showsFirst && sprites.size() > 1 ? 1 : 0);
}

void ButtonImageSwitcher::Reflect(engine::TypeBuilder<ButtonImageSwitcher>& t) {
  t.Base<ImageSwitcher>();
  t.Field("isSwapOnClick", &ButtonImageSwitcher::isSwapOnClick);
}
void ButtonImageSwitcher::Awake() {
  // The base step runs first so that the image is resolved before a click can reach AutoSwap.
  ImageSwitcher::Awake();
  m_button = GetComponent<engine::ui::Button>();
  if (isSwapOnClick && m_button) clickId_ = m_button->onClick().Add([this] { AutoSwap(); });
}
void ButtonImageSwitcher::OnDestroy() {
  if (isSwapOnClick && m_button && clickId_) m_button->onClick().Remove(clickId_);
}

void ButtonMute::Start() {
  auto* sw = GetComponent<ButtonImageSwitcher>();
  if (!sw) return;
  // Sprite 1 stands for silence and sprite 0 for an audible volume, so the switcher's list must
  // hold them in that order. This sets only the starting picture; later changes come from the
  // switcher itself.
  sw->SwapTo(engine::AudioListener::volume() <= 0 ? 1 : 0);
}

}  // namespace framework
