// The shop screen of the level scene: one page of the catalogue at a time as a grid of item
// buttons, page tabs, a turning preview of the character wearing the selected item, the purchase
// popup, a rewarded-video button that gives roses, and short confirmation texts. The game is
// paused while the shop is open.
//
// Sections: PanelShop · ShopButtonItem · ShopButtonTag · ShopItemPopupGroup · PanelFullScreenText ·
// FullScreenText.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/reflect.h"
#include "game/shop/shop_catalogue.h"

namespace engine {
class ParticleSystem;
namespace ui {
class Image;
class RectTransform;
class Text;
struct Sprite;
}  // namespace ui
}  // namespace engine
namespace framework {
class ButtonImageSwitcher;
}

namespace game {

class CanvasLevel;
class NoMoreMoniesGroup;
class PlayerModelPreview;
class PlayerSkinManager;
class ShopButtonItem;
class ShopItemPopupGroup;
class PanelFullScreenText;

using SpriteRef = engine::AssetRef<engine::ui::Sprite>;

// Enabling the panel handles the opening counter, the ad marks and the preview; the page itself is
// built by Init in the first Update after that. OnDisable clears m_isInited, so the next opening
// builds the page again from the saved state.
class PanelShop : public engine::Component, public ShopCatalogue {
  ENGINE_COMPONENT(PanelShop)
 public:
  using Callback = std::function<void()>;

  // Fired as the last step of SwapToPage with the clamped page index, so listeners can already ask
  // for that page's buttons.
  engine::Event<int> onSwapToPageEvent;
  // Fired on every opening, not just the first, once the pause is set and the page is built.
  engine::Event<> onInitEvent;

  engine::Ref<CanvasLevel> m_canvasLevel;
  engine::Ref<engine::ParticleSystem> m_particleSystemStars;
  engine::Ref<PlayerModelPreview> m_playerModelPreview;
  engine::Ref<ShopItemPopupGroup> m_shopItemPopupGroup;
  engine::Ref<ShopButtonItem> m_templateButtonItem;
  engine::Ref<engine::ui::RectTransform> m_rectTransformEffectOrigin;
  engine::Ref<engine::ui::Text> m_textAddMoneys;
  // A position in a list is the item index, and the page index picks the list: 0, 1, 2 in this
  // order. SwapToPage builds one button per entry up to the number of prices, so a short list
  // leaves out the last items.
  std::vector<SpriteRef> m_spritesHeadWear, m_spritesClothes, m_spritesShoes;
  engine::AssetRef<engine::AudioClip> m_starsEffectAudioClip;

  int currentPageIndex() const { return m_currentPageIndex; }
  const std::vector<engine::Ref<ShopButtonItem>>& currentPageItems() const { return m_currentPageItems; }
  bool isInited() const { return m_isInited; }
  // The icon of an item (empty when the page or item has none).
  std::shared_ptr<engine::ui::Sprite> IconOf(int pageIndex, int itemIndex) const;
  // Replaces an item's icon (the icons rendered from the item models at load time).
  void SetIcon(int pageIndex, int itemIndex, std::shared_ptr<engine::ui::Sprite> sprite);

  void SwapToPage(int pageIndex);
  ShopButtonItem* GetShopButtonItemWith(int pageIndex, int itemIndex);
  // Holds one callback at a time: a second call before the first has run replaces its callback,
  // and closing the panel drops it.
  void Delay(float seconds, Callback onDelayedCallback);
  // The callback runs once, from OnClickButtonClose; deactivating the panel another way does not
  // run it.
  void OnClose(Callback callback);
  void PlayStarsEffect();
  void OnClickButtonClose();
  void OnClickButtonAddMoneys();
  // The shop's own rose counter icon, target of its rose bursts.
  engine::ui::RectTransform* roseCounterIcon() const;

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
  static void Reflect(engine::TypeBuilder<PanelShop>& t);

 private:
  void Init();
  void OnDelayed();
  std::vector<std::vector<SpriteRef>*> m_sprites;
  bool m_isInited = false;
  Callback m_onDelayedCallback;
  // -1 until the first SwapToPage. It is kept when the panel closes, so the shop reopens on the
  // page last shown.
  int m_currentPageIndex = -1;
  std::vector<engine::Ref<ShopButtonItem>> m_currentPageItems;
  Callback m_onCloseCallback;
};

// One item of the page. Its look follows three states: unlocked (no lock, no bottom zone),
// ad-marked (m_adCount above 0, shows the videos left) and priced (lock and price). Init picks the
// state from the saved data.
class ShopButtonItem : public engine::Component {
  ENGINE_COMPONENT(ShopButtonItem)
 public:
  engine::Ref<PlayerModelPreview> m_playerModelPreview;
  engine::Ref<PanelShop> m_panelShop;
  engine::Ref<engine::Object> m_imageLock;
  engine::Ref<engine::Object> m_bottomZone, m_priceGroup, m_adGroup;
  engine::Ref<engine::ui::Text> m_textPrice, m_textAd;
  engine::Ref<engine::ui::Image> m_imageIcon;
  engine::Ref<engine::Object> m_imageSelectLight;
  engine::Ref<ShopItemPopupGroup> m_shopItemPopupGroup;
  int m_pageIndex = -1, m_itemIndex = -1, m_price = 0;
  bool m_isUnlocked = false;
  // Videos still to watch and videos needed at the start. An unlocked item has 0 for both; a
  // priced one has m_adCount 0.
  int m_adCount = 0, m_adTotal = 0;
  bool m_isInited = false;
  // Found by Awake, not set through Reflect. When it is null, the choice is only saved, for a
  // character created later to read.
  engine::Ref<PlayerSkinManager> m_playerSkinManager;

  int pageIndex() const { return m_pageIndex; }
  int itemIndex() const { return m_itemIndex; }
  bool isUnlocked() const { return m_isUnlocked; }
  bool isAdItem() const { return m_adCount > 0; }
  int price() const { return m_price; }
  int adCount() const { return m_adCount; }
  int adTotal() const { return m_adTotal; }
  const std::shared_ptr<engine::ui::Sprite>& iconSprite() const { return iconSprite_; }
  bool highlighted() const;

  void Init(int pageIndex, int itemIndex, int price, std::shared_ptr<engine::ui::Sprite> iconSprite, bool isUsing);
  // Each flag switches one side effect; with all five false only the look changes and m_isUnlocked
  // is read again from the saved state.
  void SetToUnlocked(bool isWriteToDisk, bool isPreviewModelOnPaneShop, bool isUseOnPlayer, bool isHighlight,
                     bool isPlayStarsEffect);
  void SetToAd(int adCount, int adTotal, bool isWriteToDisk);
  void Highlight();
  void UpdateTextAd();
  void OnClick();

  void Awake() override;
  static void Reflect(engine::TypeBuilder<ShopButtonItem>& t);

 private:
  void SetHighlightVisible(bool visible);
  std::shared_ptr<engine::ui::Sprite> iconSprite_;
};

// A page tab. Its look follows onSwapToPageEvent instead of its own click, so it is right also
// when other code changes the page.
class ShopButtonTag : public engine::Component {
  ENGINE_COMPONENT(ShopButtonTag)
 public:
  static constexpr float SelectedScale = 1.25f;
  int m_pageIndex = 0;
  engine::Ref<PanelShop> m_panelShop;
  engine::Ref<framework::ButtonImageSwitcher> m_buttonImageSwitcher;

  void OnClick();
  void OnSwapToPage(int pageIndex);
  void Awake() override;
  void OnDestroy() override;
  static void Reflect(engine::TypeBuilder<ShopButtonTag>& t);

 private:
  engine::EventId subscription_ = 0;
};

class ShopItemPopupGroup : public engine::Component {
  ENGINE_COMPONENT(ShopItemPopupGroup)
 public:
  engine::Ref<PanelFullScreenText> m_panelFullScreenText;
  engine::Ref<engine::ui::Image> m_imageIcon;
  engine::Ref<engine::ui::Text> m_textPrice;
  engine::Ref<NoMoreMoniesGroup> m_noMoreMoniesGroup;
  // The button being bought. The page may be rebuilt while the popup is open, so OnClickButtonPay
  // tests it before taking roses.
  engine::Ref<ShopButtonItem> m_shopButtonItem;

  void Init(ShopButtonItem* shopButtonItem);
  void OnClickButtonPay();
  void OnClickNoThanks();
  static void Reflect(engine::TypeBuilder<ShopItemPopupGroup>& t);
};

class PanelFullScreenText : public engine::Component {
  ENGINE_COMPONENT(PanelFullScreenText)
 public:
  engine::Ref<engine::ui::Text> m_textTemplate;
  void DisplayText(const std::string& textString);
  void Awake() override;
  static void Reflect(engine::TypeBuilder<PanelFullScreenText>& t);
};

// A confirmation text that removes itself one second after it appears.
class FullScreenText : public engine::Component {
  ENGINE_COMPONENT(FullScreenText)
 public:
  static constexpr float LifeSeconds = 1.0f;
  void Start() override;
  static void Reflect(engine::TypeBuilder<FullScreenText>& t);
};

}  // namespace game
