// The offers around the shop: the got-item panel that a full victory bar opens (one locked shop
// item for one rewarded video, handed over in the shop) and the simple unlock-skin panel.
//
// Sections: PanelGotItem · PanelUnlockSkin.
#pragma once

#include <functional>

#include "engine/audio/audio.h"
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "game/shop/shop_catalogue.h"
#include "game/ui/panel_victory.h"

namespace engine::ui {
class RawImage;
}

namespace game {

class ItemModelPreview;
class PanelShop;

class PanelGotItem : public engine::Component, public IPanelOnClose {
  ENGINE_COMPONENT(PanelGotItem)
 public:
  engine::Ref<PanelShop> m_panelShop;
  engine::Ref<engine::ui::RawImage> m_rawImageItem;
  engine::Ref<ItemModelPreview> m_itemModelPreview;
  engine::AssetRef<engine::AudioClip> m_onPopupAudioClip;

  ShopItemKey item() const { return m_item; }
  bool isInited() const { return m_isInited; }

  void OnClose(std::function<void()> onCloseCallback) override;
  void OnClickButtonGetItNow();
  void OnClickButtonNoThanks();

  void Update() override;
  void OnDisable() override;
  static void Reflect(engine::TypeBuilder<PanelGotItem>& t);

 private:
  void Init();
  ShopItemKey m_item = NoShopItem;
  bool m_isInited = false;
  std::function<void()> m_onCloseCallback;
  bool accepted_ = false;  // a reward of this showing was already taken
};

class PanelUnlockSkin : public engine::Component {
  ENGINE_COMPONENT(PanelUnlockSkin)
 public:
  void OnClickButtonClose();
  void OnClickButtonReceive();
  void OnClickButtonNoThanks();
  static void Reflect(engine::TypeBuilder<PanelUnlockSkin>& t);
};

}  // namespace game
