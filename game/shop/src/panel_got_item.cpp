/*
 * Offers one random locked item that has no ad mark, and hands it over after a rewarded video. The
 * first Update after the panel is enabled draws the item and shows its model; OnDisable clears
 * m_isInited, so each showing draws again. Accepting and declining both take the close callback
 * out of its slot, so it is run or passed on once. The small second panel keeps no state.
 */
#include "game/shop/panel_got_item.h"

#include "engine/core/log.h"
#include "engine/ui/graphics.h"
#include "game/flow/game_services.h"
#include "game/shop/panel_shop.h"
#include "game/shop/player_skin.h"
#include "shop_hand_over.h"
#include "ui_util.h"

namespace game {

using engine::Object;

// -- PanelGotItem -------------------------------------------------------------------------------

void PanelGotItem::Reflect(engine::TypeBuilder<PanelGotItem>& t) {
  t.Field("m_panelShop", &PanelGotItem::m_panelShop)
      .Field("m_rawImageItem", &PanelGotItem::m_rawImageItem)
      .Field("m_itemModelPreview", &PanelGotItem::m_itemModelPreview)
      .Field("m_onPopupAudioClip", &PanelGotItem::m_onPopupAudioClip);
  t.Method("OnClickButtonGetItNow", &PanelGotItem::OnClickButtonGetItNow)
      .Method("OnClickButtonNoThanks", &PanelGotItem::OnClickButtonNoThanks);
}

void PanelGotItem::Update() {
  if (!m_isInited) Init();
}

void PanelGotItem::Init() {
  m_isInited = true;
  // A new showing may give a reward again; OnClickButtonGetItNow sets this when it takes one.
  accepted_ = false;
  ItemModelPreview* preview = m_itemModelPreview.get();
  if (preview) preview->gameObject()->SetActive(true);
  m_item = PanelShop::GetLocalRandomLockedAndNoneAdShopItem();
  if (m_item == NoShopItem) {
    engine::Log::Error("错误：商店没有‘未解锁’且‘无Ad标记’的商品，不应该弹出‘获得道具’面板");
    if (engine::ui::RawImage* raw = m_rawImageItem.get()) raw->setExternalTexture(0);
  } else if (preview) {
    preview->PreviewItem(m_item.first, m_item.second, m_rawImageItem.get());
  }
  ui_util::PlayEffectAtCamera(m_onPopupAudioClip.asset);
  ui_util::VibratePop();
}

void PanelGotItem::OnDisable() {
  if (ItemModelPreview* preview = m_itemModelPreview.get()) preview->gameObject()->SetActive(false);
  m_isInited = false;
}

// Meant to be called once per showing: a callback already waiting is kept and the new one refused,
// unlike PanelShop::OnClose, which replaces it.
void PanelGotItem::OnClose(std::function<void()> onCloseCallback) {
  if (m_onCloseCallback) {
    engine::Log::Warning("m_onCloseCallback 不为 null，不能赋值");
    return;
  }
  m_onCloseCallback = std::move(onCloseCallback);
}

void PanelGotItem::OnClickButtonNoThanks() {
  // Emptying the slot before the call lets the callback register a new one and keeps this one from
  // running twice.
  std::function<void()> cb = std::move(m_onCloseCallback);
  m_onCloseCallback = nullptr;
  if (cb) cb();
  gameObject()->SetActive(false);
}

void PanelGotItem::OnClickButtonGetItNow() {
  AdsBridge::MarkPoint(AdsBridge::OnPanelGotItemClickButtonGetItNow, -1);
  // The video may end after the panel is gone, so the lambda holds a Ref and tests it instead of
  // using this.
  engine::Ref<PanelGotItem> self(this);
  AdsBridge::ShowRewardAd([self] {
    PanelGotItem* p = self.get();
    // One reward per showing: a second one (or one after the offer closed) gives nothing more.
    if (!p || p->accepted_ || !p->gameObject()->activeInHierarchy()) return;
    p->accepted_ = true;
    std::function<void()> cb = std::move(p->m_onCloseCallback);
    p->m_onCloseCallback = nullptr;
    PanelShop* shop = p->m_panelShop.get();
    // Without a shop or an item nothing is handed over, but the flow waiting on the callback still
    // goes on.
    if (!shop || p->m_item == NoShopItem) {
      if (!shop) engine::Log::Error("PanelGotItem: m_panelShop 为空，不能交付道具商品");
      p->gameObject()->SetActive(false);
      if (cb) cb();
      return;
    }
    HandOverInShop(shop, p->m_item, "获取道具面板不应该出现已解锁或有 Ad 标记的道具商品", [cb = std::move(cb)] {
      if (cb) cb();
    });
    p->gameObject()->SetActive(false);
  });
}

// -- PanelUnlockSkin ----------------------------------------------------------------------------

void PanelUnlockSkin::Reflect(engine::TypeBuilder<PanelUnlockSkin>& t) {
  t.Method("OnClickButtonClose", &PanelUnlockSkin::OnClickButtonClose)
      .Method("OnClickButtonReceive", &PanelUnlockSkin::OnClickButtonReceive)
      .Method("OnClickButtonNoThanks", &PanelUnlockSkin::OnClickButtonNoThanks);
}

void PanelUnlockSkin::OnClickButtonClose() { gameObject()->SetActive(false); }
void PanelUnlockSkin::OnClickButtonReceive() {}
void PanelUnlockSkin::OnClickButtonNoThanks() { gameObject()->SetActive(false); }

}  // namespace game
