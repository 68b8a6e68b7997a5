/*
 * Runs the shop from opening to purchase. Enabling counts the opening and, the first time ever,
 * sets the ad marks; the next Update pauses the game and builds a page by copying the template
 * button for each item. A click previews the item, then wears it, opens the purchase popup or
 * plays a video; a purchase and the last video both end in SetToUnlocked. Each page build reads
 * the saved state, so a change must be saved before the page is swapped. Rewards arrive in lambdas
 * that hold a Ref and test it, since the object may be gone by then.
 */
#include "game/shop/panel_shop.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/render/particles.h"
#include "engine/ui/components.h"
#include "engine/ui/graphics.h"
#include "framework/app/app.h"
#include "framework/app/switchers.h"
#include "game/flow/game.h"
#include "game/flow/game_services.h"
#include "game/shop/player_skin.h"
#include "game/ui/canvas_level.h"
#include "game/ui/panel_failure.h"
#include "ui_util.h"

namespace game {

using engine::Object;
using framework::App;
namespace ui = engine::ui;

namespace {
using ui_util::TheGame;

using ui_util::Show;
}  // namespace

// -- PanelShop ----------------------------------------------------------------------------------

void PanelShop::Reflect(engine::TypeBuilder<PanelShop>& t) {
  t.Field("m_canvasLevel", &PanelShop::m_canvasLevel)
      .Field("m_particleSystemStars", &PanelShop::m_particleSystemStars)
      .Field("m_playerModelPreview", &PanelShop::m_playerModelPreview)
      .Field("m_shopItemPopupGroup", &PanelShop::m_shopItemPopupGroup)
      .Field("m_templateButtonItem", &PanelShop::m_templateButtonItem)
      .Field("m_rectTransformEffectOrigin", &PanelShop::m_rectTransformEffectOrigin)
      .Field("m_textAddMoneys", &PanelShop::m_textAddMoneys)
      .Field("m_spritesHeadWear", &PanelShop::m_spritesHeadWear)
      .Field("m_spritesClothes", &PanelShop::m_spritesClothes)
      .Field("m_spritesShoes", &PanelShop::m_spritesShoes)
      .Field("m_starsEffectAudioClip", &PanelShop::m_starsEffectAudioClip);
  t.Method("OnClickButtonClose", &PanelShop::OnClickButtonClose)
      .Method("OnClickButtonAddMoneys", &PanelShop::OnClickButtonAddMoneys)
      .Method("SwapToPage", &PanelShop::SwapToPage)
      .Method("OnDelayed", &PanelShop::OnDelayed);
}

void PanelShop::Awake() { m_sprites = {&m_spritesHeadWear, &m_spritesClothes, &m_spritesShoes}; }

std::shared_ptr<ui::Sprite> PanelShop::IconOf(int pageIndex, int itemIndex) const {
  if (pageIndex < 0 || pageIndex >= PageTotal) return nullptr;
  const std::vector<SpriteRef>* sprites[] = {&m_spritesHeadWear, &m_spritesClothes, &m_spritesShoes};
  const auto& list = *sprites[pageIndex];
  if (itemIndex < 0 || itemIndex >= static_cast<int>(list.size())) return nullptr;
  return list[itemIndex].asset;
}

// Replaces existing entries only: a null sprite or an index past the list is ignored and the list
// does not grow. The list entry is what later SwapToPage calls read; the loop below covers the
// page on screen.
void PanelShop::SetIcon(int pageIndex, int itemIndex, std::shared_ptr<ui::Sprite> sprite) {
  if (pageIndex < 0 || pageIndex >= PageTotal || !sprite) return;
  std::vector<SpriteRef>* sprites[] = {&m_spritesHeadWear, &m_spritesClothes, &m_spritesShoes};
  auto& list = *sprites[pageIndex];
  if (itemIndex < 0 || itemIndex >= static_cast<int>(list.size())) return;
  list[itemIndex].name = sprite->name;
  list[itemIndex].asset = sprite;
  // Buttons already built show the new icon at once.
  if (pageIndex == m_currentPageIndex)
    for (const auto& b : m_currentPageItems)
      if (ShopButtonItem* button = b.get(); button && button->itemIndex() == itemIndex)
        if (ui::Image* img = button->m_imageIcon.get()) {
          img->sprite = list[itemIndex];
        }
}

// The counter is read before it is raised, so only an opening that finds 0 saved sets the ad
// marks. This must come before the page is built in Update, because each button reads its marks
// from the saved state in Init.
void PanelShop::OnEnable() {
  const int c = GetLocalOpenShopCount();
  SetLocalOpenShopCount(c + 1, true);
  if (c == 0) OnFirstOpenShop();
  if (PlayerModelPreview* p = m_playerModelPreview.get()) p->gameObject()->SetActive(true);
  if (ShopButtonItem* b = m_templateButtonItem.get()) b->gameObject()->SetActive(false);
}

void PanelShop::Update() {
  if (!m_isInited) Init();
}

void PanelShop::Init() {
  m_isInited = true;
  // Paired with the call in OnDisable; the two differ in the first argument only.
  if (App* app = App::instance) app->SetPause(true, true, false);
  if (ui::Text* t = m_textAddMoneys.get()) t->text = "+" + std::to_string(AddMoneysCount);
  if (ShopItemPopupGroup* popup = m_shopItemPopupGroup.get()) popup->gameObject()->SetActive(false);
  // -1 means no page was shown yet and becomes page 0. The page is rebuilt even when its index is
  // unchanged, which picks up items unlocked while the shop was closed.
  SwapToPage(m_currentPageIndex < 0 ? 0 : m_currentPageIndex);
  onInitEvent.Invoke();
}

void PanelShop::OnDisable() {
  m_isInited = false;
  if (App* app = App::instance) app->SetPause(false, true, false);
  if (PlayerModelPreview* p = m_playerModelPreview.get()) p->gameObject()->SetActive(false);
  CancelInvoke("OnDelayed");
  m_onDelayedCallback = nullptr;
  if (m_onCloseCallback) engine::Log::Warning("关闭商店面板时发现 m_onClosedCallback 还未被调用");
}

void PanelShop::OnClickButtonClose() {
  // The slot is emptied before the call, so OnDisable does not warn about a callback that has run.
  // The callback itself runs while the panel is still active.
  Callback cb = std::move(m_onCloseCallback);
  m_onCloseCallback = nullptr;
  if (cb) cb();
  gameObject()->SetActive(false);
}

void PanelShop::OnClose(Callback callback) {
  if (m_onCloseCallback) engine::Log::Warning("激活面板后只能对 m_onCloseCallback 赋值一次");
  m_onCloseCallback = std::move(callback);
}

void PanelShop::Delay(float seconds, Callback onDelayedCallback) {
  if (!isActiveAndEnabled()) engine::Log::Error("isActiveAndEnabled 时，才能调用");
  m_onDelayedCallback = std::move(onDelayedCallback);
  // The string must match the name registered in Reflect and the one cancelled in OnDisable; a
  // rename has to change all of them.
  Invoke("OnDelayed", seconds);
}

void PanelShop::OnDelayed() {
  // Moved out before the call, so the callback can start another Delay without having it wiped
  // afterwards.
  Callback cb = std::move(m_onDelayedCallback);
  m_onDelayedCallback = nullptr;
  if (cb) cb();
}

// Builds a page from scratch: removes the old copies, makes one button per item from the saved
// state, then tells the listeners. Pointers to earlier buttons should not be kept across a call.
void PanelShop::SwapToPage(int pageIndex) {
  // With three pages, -4 becomes 0 and 7 becomes 2.
  pageIndex = std::clamp(pageIndex, 0, PageTotal - 1);
  m_currentPageIndex = pageIndex;
  ShopButtonItem* tmpl = m_templateButtonItem.get();
  if (!tmpl) {
    engine::Log::Error("PanelShop: m_templateButtonItem 为空");
    return;
  }
  engine::Transform* grid = tmpl->transform()->parent();
  // Only active children other than the template are removed; inactive ones stay. Counting upward
  // relies on Destroy not taking the child out of the grid at once.
  for (int i = 0; grid && i < grid->childCount(); ++i) {
    Object* child = grid->GetChild(i)->gameObject();
    if (child != tmpl->gameObject() && child->activeSelf()) Object::Destroy(child);
  }
  m_currentPageItems.clear();
  // -1 when the page's default look is worn, which equals no index below, so no button is
  // highlighted.
  const int used = PlayerSkinManager::GetLocalPageUseItemId(pageIndex);
  // The page's icons (read from the fields, so a page can be built before the panel ever woke).
  const std::vector<SpriteRef>* pages[] = {&m_spritesHeadWear, &m_spritesClothes, &m_spritesShoes};
  const auto& sprites = *pages[pageIndex];
  const auto& prices = s_priceList[pageIndex];
  for (int i = 0; i < static_cast<int>(sprites.size()); ++i) {
    // The price table sets the limit: with 8 prices and 10 icons, items 0 to 7 are built and the
    // loop stops at 8.
    if (i >= static_cast<int>(prices.size())) {
      engine::Log::Warning("PanelShop: 第 {} 页的图标多于商品 ({} > {})，多余的不显示", pageIndex, sprites.size(),
                           prices.size());
      break;
    }
    engine::InstantiateParams p;
    p.parent = grid;
    p.active = false;
    Object* o = Object::Instantiate(*tmpl->gameObject(), p);
    o->setName("Item" + std::to_string(i));
    o->SetActive(true);
    ShopButtonItem* b = o->GetComponent<ShopButtonItem>();
    b->Init(pageIndex, i, prices[i], sprites[i].asset, used == i);
    m_currentPageItems.emplace_back(b);
  }
  // Last, so that listeners find the finished button list and the new page index.
  onSwapToPageEvent.Invoke(pageIndex);
}

// Searches the page on screen only, by stored item index. A page mismatch or an unknown item gives
// nullptr, so callers need SwapToPage first and a null check after.
ShopButtonItem* PanelShop::GetShopButtonItemWith(int pageIndex, int itemIndex) {
  if (pageIndex != m_currentPageIndex) {
    engine::Log::Warning("pageIndex 与当前页索引不一致，必须在 SwapToPage 方法调用之后才能调用该方法");
    return nullptr;
  }
  for (const auto& b : m_currentPageItems)
    if (ShopButtonItem* button = b.get(); button && button->itemIndex() == itemIndex) return button;
  return nullptr;
}

void PanelShop::PlayStarsEffect() {
  ui_util::PlayEffectAtCamera(m_starsEffectAudioClip.asset);
  if (engine::ParticleSystem* ps = m_particleSystemStars.get()) {
    ps->Stop(true, true);
    ps->Play(true);
  }
}

ui::RectTransform* PanelShop::roseCounterIcon() const {
  // Found by object names, so renaming or moving these objects in the scene makes this return
  // nullptr.
  engine::Transform* t = gameObject()->transform().Find("SafeAreaGroup/ImageRoseCountText/Image");
  return t ? t->gameObject()->GetComponent<ui::RectTransform>() : nullptr;
}

void PanelShop::OnClickButtonAddMoneys() {
  AdsBridge::MarkPoint(AdsBridge::OnPanelShopClickButtonAddMoneys, -1);
  engine::Ref<PanelShop> self(this);
  AdsBridge::ShowRewardAd([self] {
    PanelShop* p = self.get();
    // A reward that arrives once the shop is closed or gone is dropped here.
    if (!p || !p->gameObject()->activeInHierarchy()) return;
    CanvasLevel* canvas = p->m_canvasLevel.get();
    if (!canvas) {
      engine::Log::Error("PanelShop: m_canvasLevel 为空，{} 玫瑰直接发放", AddMoneysCount);
      if (Game* g = TheGame()) g->SetRoseCount(g->roseCount() + AddMoneysCount, true);
      return;
    }
    canvas->CreateAddMoneysEffect(ui_util::WorldPos(p->m_rectTransformEffectOrigin.get()), p->roseCounterIcon(), false,
                                  AddMoneysCount, nullptr);
  });
}

// -- ShopButtonItem -----------------------------------------------------------------------------

void ShopButtonItem::Reflect(engine::TypeBuilder<ShopButtonItem>& t) {
  t.Field("m_playerModelPreview", &ShopButtonItem::m_playerModelPreview)
      .Field("m_panelShop", &ShopButtonItem::m_panelShop)
      .Field("m_imageLock", &ShopButtonItem::m_imageLock)
      .Field("m_bottomZone", &ShopButtonItem::m_bottomZone)
      .Field("m_priceGroup", &ShopButtonItem::m_priceGroup)
      .Field("m_adGroup", &ShopButtonItem::m_adGroup)
      .Field("m_textPrice", &ShopButtonItem::m_textPrice)
      .Field("m_textAd", &ShopButtonItem::m_textAd)
      .Field("m_imageIcon", &ShopButtonItem::m_imageIcon)
      .Field("m_imageSelectLight", &ShopButtonItem::m_imageSelectLight)
      .Field("m_shopItemPopupGroup", &ShopButtonItem::m_shopItemPopupGroup);
  t.Method("OnClick", &ShopButtonItem::OnClick);
}

void ShopButtonItem::Awake() {
  // Looked up by scene path. Having no player is a valid case: choosing an item then saves it
  // through SaveShopItem.
  Object* player = Object::Find("Level/Player");
  m_playerSkinManager = player ? player->GetComponentInChildren<PlayerSkinManager>(true) : nullptr;
}

bool ShopButtonItem::highlighted() const {
  const Object* o = m_imageSelectLight.get();
  return o && o->activeSelf();
}

void ShopButtonItem::SetHighlightVisible(bool visible) { Show(m_imageSelectLight, visible); }

// Fills a fresh copy from the saved state and writes nothing back: the calls below pass false for
// the write flag.
void ShopButtonItem::Init(int pageIndex, int itemIndex, int price, std::shared_ptr<ui::Sprite> iconSprite,
                          bool isUsing) {
  m_pageIndex = pageIndex;
  m_itemIndex = itemIndex;
  m_price = price;
  iconSprite_ = std::move(iconSprite);
  if (ui::Image* img = m_imageIcon.get()) {
    img->sprite.asset = iconSprite_;
    img->sprite.name = iconSprite_ ? iconSprite_->name : std::string();
  }
  m_isUnlocked = PanelShop::GetLocalShopItemUnLocked(pageIndex, itemIndex);
  SetHighlightVisible(isUsing);
  m_adCount = PanelShop::GetLocalShopItemAdCount(pageIndex, itemIndex);
  m_adTotal = PanelShop::GetLocalShopItemAdTotal(pageIndex, itemIndex);
  // Must be set before SetToAd below, which refuses a button that is not initialised.
  m_isInited = true;
  if (m_isUnlocked) {
    // Cleared here because SetToUnlocked resets the counts only when it writes.
    m_adCount = m_adTotal = 0;
    SetToUnlocked(false, false, false, false, false);
  } else if (m_adCount > 0 && m_adTotal > 0) {
    SetToAd(m_adCount, m_adTotal, false);
  } else {
    m_adCount = 0;  // a lone count without its total is no ad mark
    if (ui::Text* t = m_textPrice.get()) t->text = std::to_string(price);
    Show(m_bottomZone, true);
    Show(m_priceGroup, true);
    Show(m_adGroup, false);
    Show(m_imageLock, true);
  }
}

// Works in a fixed order: look, save, preview, wear, highlight, stars, and at last the flag. A
// purchase passes (true, false, true, false, true): saved, worn and with stars, while preview and
// highlight were already done by the click.
void ShopButtonItem::SetToUnlocked(bool isWriteToDisk, bool isPreviewModelOnPaneShop, bool isUseOnPlayer,
                                   bool isHighlight, bool isPlayStarsEffect) {
  Show(m_bottomZone, false);
  Show(m_priceGroup, false);
  Show(m_adGroup, false);
  Show(m_imageLock, false);
  // Saved before the item is worn, since a worn item that is not unlocked is read back as the
  // default look.
  if (isWriteToDisk) {
    PanelShop::UnlockForGood(m_pageIndex, m_itemIndex);
    m_adCount = m_adTotal = 0;
  }
  if (isPreviewModelOnPaneShop)
    if (PlayerModelPreview* p = m_playerModelPreview.get()) p->PreviewShopItem(m_pageIndex, m_itemIndex);
  if (isUseOnPlayer) {
    if (PlayerSkinManager* skins = m_playerSkinManager.get()) skins->SetToShopItem(m_pageIndex, m_itemIndex, true);
    else PlayerSkinManager::SaveShopItem(m_pageIndex, m_itemIndex);
  }
  if (isHighlight) Highlight();
  if (isPlayStarsEffect)
    if (PanelShop* shop = m_panelShop.get()) shop->PlayStarsEffect();
  // Read back instead of set to true: called without the write flag on an item still locked, the
  // button changes its look but stays locked.
  m_isUnlocked = PanelShop::GetLocalShopItemUnLocked(m_pageIndex, m_itemIndex);
}

// Turns a priced button into an ad one. Init must have run and the item must be locked; otherwise
// the call is refused and nothing changes, because an item only moves toward unlocked.
void ShopButtonItem::SetToAd(int adCount, int adTotal, bool isWriteToDisk) {
  if (!m_isInited) {
    engine::Log::Warning(
        "警告： 尝试设置一个商品为'Ad'标记商品，因该商品未初始化已被取消，请在 Init（）方法调用后再执行该操作");
    return;
  }
  if (m_isUnlocked) {
    engine::Log::Warning("警告： 尝试设置一个已 解锁的商品为'Ad'标记商品，已被取消");
    return;
  }
  m_adCount = adCount;
  m_adTotal = adTotal;
  if (isWriteToDisk) {
    PanelShop::SetLocalShopItemUnLocked(m_pageIndex, m_itemIndex, false, true);
    PanelShop::SetLocalShopItemAdCount(m_pageIndex, m_itemIndex, adCount, true);
    PanelShop::SetLocalShopItemAdTotal(m_pageIndex, m_itemIndex, adTotal, true);
  }
  UpdateTextAd();
  Show(m_bottomZone, true);
  Show(m_adGroup, true);
  Show(m_priceGroup, false);
  Show(m_imageLock, false);
}

void ShopButtonItem::UpdateTextAd() {
  // Shows videos left over videos needed: 3/3 at first, 2/3 after one video.
  if (ui::Text* t = m_textAd.get()) t->text = std::to_string(m_adCount) + "/" + std::to_string(m_adTotal);
}

void ShopButtonItem::Highlight() {
  PanelShop* shop = m_panelShop.get();
  if (!shop) {
    SetHighlightVisible(true);
    return;
  }
  // One pass lights this button and darkens the rest, so at most one button is lit on a page.
  for (const auto& b : shop->currentPageItems())
    if (ShopButtonItem* button = b.get()) button->SetHighlightVisible(button == this);
}

// Highlights and previews whatever the state, then takes one of three ways: wear an unlocked item,
// open the popup for a priced one, or play a video for an ad item.
void ShopButtonItem::OnClick() {
  Highlight();
  if (PlayerModelPreview* p = m_playerModelPreview.get()) p->PreviewShopItem(m_pageIndex, m_itemIndex);
  const int id = PanelShop::ItemMarkId(m_pageIndex, m_itemIndex);
  if (m_isUnlocked) {
    AdsBridge::MarkPoint(AdsBridge::PreviewOrUseUnlockedGood, id);
    if (PlayerSkinManager* skins = m_playerSkinManager.get()) skins->SetToShopItem(m_pageIndex, m_itemIndex, true);
    else PlayerSkinManager::SaveShopItem(m_pageIndex, m_itemIndex);
    return;
  }
  if (m_adCount < 1) {
    AdsBridge::MarkPoint(AdsBridge::PreviewLockedGood, id);
    if (ShopItemPopupGroup* popup = m_shopItemPopupGroup.get()) {
      popup->gameObject()->SetActive(true);
      popup->Init(this);
    } else {
      engine::Log::Error("ShopButtonItem: m_shopItemPopupGroup 为空");
    }
    return;
  }
  AdsBridge::MarkPoint(AdsBridge::OnClickAdGood, id);
  engine::Ref<ShopButtonItem> self(this);
  AdsBridge::ShowRewardAd([self] {
    ShopButtonItem* b = self.get();
    // A reward for a button that is gone, hidden or already unlocked changes nothing.
    if (!b || !b->isActiveAndEnabled() || b->m_isUnlocked || b->m_adCount < 1) return;
    // One video counts down by one and is saved at once, so progress made over several visits adds
    // up. An item with 1 left reaches 0 here and is unlocked below.
    b->m_adCount -= 1;
    PanelShop::SetLocalShopItemAdCount(b->m_pageIndex, b->m_itemIndex, b->m_adCount, true);
    b->UpdateTextAd();
    if (b->m_adCount == 0) b->SetToUnlocked(true, false, true, false, true);
  });
}

// -- ShopButtonTag ------------------------------------------------------------------------------

void ShopButtonTag::Reflect(engine::TypeBuilder<ShopButtonTag>& t) {
  t.Field("m_pageIndex", &ShopButtonTag::m_pageIndex).Field("m_panelShop", &ShopButtonTag::m_panelShop);
  t.Method("OnClick", &ShopButtonTag::OnClick);
}

void ShopButtonTag::Awake() {
  m_buttonImageSwitcher = GetComponent<framework::ButtonImageSwitcher>();
  if (PanelShop* shop = m_panelShop.get()) {
    subscription_ = shop->onSwapToPageEvent.Subscribe(this, &ShopButtonTag::OnSwapToPage);
    // Page swaps made before this tab woke were not heard, so it catches up by hand; -1 means no
    // page yet.
    if (shop->currentPageIndex() >= 0) OnSwapToPage(shop->currentPageIndex());
  }
}

void ShopButtonTag::OnDestroy() {
  if (PanelShop* shop = m_panelShop.get()) shop->onSwapToPageEvent.Remove(subscription_);
}

void ShopButtonTag::OnSwapToPage(int pageIndex) {
  // Image 0 and scale 1.25 mark the tab of the shown page, image 1 and scale 1 the others.
  const bool own = pageIndex == m_pageIndex;
  if (framework::ButtonImageSwitcher* s = m_buttonImageSwitcher.get()) s->SwapTo(own ? 0 : 1);
  const float scale = own ? SelectedScale : 1.0f;
  transform()->setLocalScale(engine::Vector3(scale, scale, 1));
}

void ShopButtonTag::OnClick() {
  PanelShop* shop = m_panelShop.get();
  // Skipping the current page saves destroying and rebuilding all its buttons.
  if (shop && shop->currentPageIndex() != m_pageIndex) shop->SwapToPage(m_pageIndex);
}

// -- ShopItemPopupGroup -------------------------------------------------------------------------

void ShopItemPopupGroup::Reflect(engine::TypeBuilder<ShopItemPopupGroup>& t) {
  t.Field("m_panelFullScreenText", &ShopItemPopupGroup::m_panelFullScreenText)
      .Field("m_imageIcon", &ShopItemPopupGroup::m_imageIcon)
      .Field("m_textPrice", &ShopItemPopupGroup::m_textPrice)
      .Field("m_noMoreMoniesGroup", &ShopItemPopupGroup::m_noMoreMoniesGroup);
  t.Method("OnClickButtonPay", &ShopItemPopupGroup::OnClickButtonPay)
      .Method("OnClickNoThanks", &ShopItemPopupGroup::OnClickNoThanks);
}

void ShopItemPopupGroup::Init(ShopButtonItem* shopButtonItem) {
  m_shopButtonItem = shopButtonItem;
  if (!shopButtonItem) return;
  if (ui::Image* img = m_imageIcon.get()) {
    img->sprite.asset = shopButtonItem->iconSprite();
    img->sprite.name = shopButtonItem->iconSprite() ? shopButtonItem->iconSprite()->name : std::string();
  }
  if (ui::Text* t = m_textPrice.get()) t->text = std::to_string(shopButtonItem->price());
}

void ShopItemPopupGroup::OnClickButtonPay() {
  ShopButtonItem* button = m_shopButtonItem.get();
  // Nothing to pay for (the button was rebuilt, or the item is unlocked already): pay nothing.
  if (!button || button->isUnlocked()) {
    gameObject()->SetActive(false);
    return;
  }
  Game* game = TheGame();
  if (!game) {
    engine::Log::Error("ShopItemPopupGroup: 找不到 Game，不能购买");
    return;
  }
  // Equal is enough: 300 roses buy an item of 300 and leave 0, and this test keeps the payment
  // from taking the count below zero. When roses are short, the popup stays open while the offer
  // shows.
  if (game->roseCount() < button->price()) {
    if (NoMoreMoniesGroup* offer = m_noMoreMoniesGroup.get()) offer->gameObject()->SetActive(true);
    return;
  }
  game->SetRoseCount(game->roseCount() - button->price(), true);
  const bool en = App::instance && App::instance->language() == App::Language::EN;
  if (PanelFullScreenText* texts = m_panelFullScreenText.get()) texts->DisplayText(en ? "Purchase successful" : "购买成功");
  gameObject()->SetActive(false);
  button->SetToUnlocked(true, false, true, false, true);
  AdsBridge::MarkPoint(AdsBridge::PurchasedGood, PanelShop::ItemMarkId(button->pageIndex(), button->itemIndex()));
}

void ShopItemPopupGroup::OnClickNoThanks() { gameObject()->SetActive(false); }

// -- PanelFullScreenText / FullScreenText --------------------------------------------------------

void PanelFullScreenText::Reflect(engine::TypeBuilder<PanelFullScreenText>& t) {
  t.Field("m_textTemplate", &PanelFullScreenText::m_textTemplate);
}

void PanelFullScreenText::Awake() {
  if (ui::Text* t = m_textTemplate.get()) t->gameObject()->SetActive(false);
}

// Shows each text in its own copy beside the template, so several can be up together. Nothing here
// removes a copy; that is left to FullScreenText on the copied object.
void PanelFullScreenText::DisplayText(const std::string& textString) {
  ui::Text* tmpl = m_textTemplate.get();
  if (!tmpl) {
    engine::Log::Warning("PanelFullScreenText: m_textTemplate 为空，不能显示 \"{}\"", textString);
    return;
  }
  engine::InstantiateParams p;
  p.parent = tmpl->transform()->parent();
  p.active = false;
  Object* o = Object::Instantiate(*tmpl->gameObject(), p);
  o->SetActive(true);
  if (ui::Text* t = o->GetComponent<ui::Text>()) t->text = textString;
}

void FullScreenText::Reflect(engine::TypeBuilder<FullScreenText>&) {}

void FullScreenText::Start() { Object::Destroy(gameObject(), LifeSeconds); }

}  // namespace game
